#pragma once

#include <QImage>
#include <QPoint>

namespace platform::capture {

// Draws the pointer and click highlights into captured frames.
class PointerOverlay {
 public:
  static constexpr double kClickHighlightSeconds = 0.5;
  static constexpr int kClickRingRadius = 18;

  // `cursor` is premultiplied ARGB; `topLeft` is where its hot spot puts it, in frame coordinates.
  static void drawCursor(QImage& frame, const QImage& cursor, const QPoint& topLeft);
  // A ring around `centre` that fades out over kClickHighlightSeconds; nothing once `age` passed it.
  static void drawClick(QImage& frame, const QPoint& centre, double age);
};

}  // namespace platform::capture
