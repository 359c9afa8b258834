#pragma once

class VQEditorWindowControlling;

// Told by an editor when its window closes.
class VQEditorWindowControllerDelegate {
 public:
  virtual ~VQEditorWindowControllerDelegate() = default;
  virtual void editorWindowControllerWillClose(VQEditorWindowControlling* editor) = 0;
};
