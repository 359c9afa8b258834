#pragma once

#include "capture/window/VQCaptureGlassWindow.h"

#include <QPointer>
#include <QRectF>

class QScreen;

// Darkens one screen around the area being recorded, from the start of a capture to its stop.
// One controller per capture; closing its window removes the glass.
class VQCaptureGlassWindowController {
 public:
  VQCaptureGlassWindowController();
  ~VQCaptureGlassWindowController();
  VQCaptureGlassWindowController(const VQCaptureGlassWindowController&) = delete;
  VQCaptureGlassWindowController& operator=(const VQCaptureGlassWindowController&) = delete;

  VQCaptureGlassWindow* window() const { return m_window; }

  // Covers `screen` and leaves `transparentFrame` (global coordinates) clear, then shows the glass.
  void dimScreen(QScreen* screen, const QRectF& transparentFrame);
  void close();

 private:
  QPointer<VQCaptureGlassWindow> m_window;
};
