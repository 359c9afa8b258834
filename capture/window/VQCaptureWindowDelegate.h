#pragma once

#include <QSizeF>

class VQCaptureWindow;

// The capture window's owner decides the size a user's resize ends at and follows its changes.
class VQCaptureWindowDelegate {
 public:
  virtual ~VQCaptureWindowDelegate() = default;
  // The size the window takes when the user drags it to `proposed` (window size, points).
  virtual QSizeF windowWillResize(VQCaptureWindow* window, const QSizeF& proposed) = 0;
  virtual void windowDidResize(VQCaptureWindow* window) = 0;
  virtual void windowDidMove(VQCaptureWindow* window) = 0;
};
