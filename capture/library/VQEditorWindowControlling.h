#pragma once

#include <memory>

class QWidget;
class VQEditorWindowControllerDelegate;
class VQRecording;

// What the library strip needs of an editor window's controller. The editor implements it.
class VQEditorWindowControlling {
 public:
  virtual ~VQEditorWindowControlling() = default;

  virtual std::shared_ptr<VQRecording> recording() const = 0;
  // The editor's window (made when first asked for).
  virtual QWidget* window() = 0;
  // Shows the window.
  virtual void showWindow() = 0;
  // Closes the editor; its closing reaches the delegate's editorWindowControllerWillClose.
  virtual void close() = 0;
  virtual void setDelegate(VQEditorWindowControllerDelegate* delegate) = 0;
};
