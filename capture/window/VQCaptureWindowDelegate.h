#pragma once

#include <QSizeF>

class VQCaptureWindow;

// The capture window's owner decides the size a user's resize ends at, follows its changes and
// answers requests to close it.
class VQCaptureWindowDelegate {
 public:
  virtual ~VQCaptureWindowDelegate() = default;
  // The size the window takes when the user drags it to `proposed` (window size, points).
  virtual QSizeF windowWillResize(VQCaptureWindow* window, const QSizeF& proposed) = 0;
  virtual void windowDidResize(VQCaptureWindow* window) = 0;
  virtual void windowDidMove(VQCaptureWindow* window) = 0;
  // The window manager (or the user through it) asked to close the window; it stays open.
  virtual void windowShouldClose(VQCaptureWindow* window) = 0;
};
