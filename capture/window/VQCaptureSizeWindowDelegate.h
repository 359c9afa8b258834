#pragma once

#include <QSizeF>

class VQCaptureSizeWindowController;

// Receives the size chosen in the capture-size dialog.
class VQCaptureSizeWindowDelegate {
 public:
  virtual ~VQCaptureSizeWindowDelegate() = default;
  virtual void captureSizeWindowDidSetSize(VQCaptureSizeWindowController* controller, const QSizeF& size) = 0;
};
