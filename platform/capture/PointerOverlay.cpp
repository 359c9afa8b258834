#include "platform/capture/PointerOverlay.h"

#include <QPainter>

namespace platform::capture {

void PointerOverlay::drawCursor(QImage& frame, const QImage& cursor, const QPoint& topLeft) {
  if (cursor.isNull()) {
    return;
  }
  QPainter painter(&frame);
  painter.drawImage(topLeft, cursor);
}

void PointerOverlay::drawClick(QImage& frame, const QPoint& centre, double age) {
  if (age < 0 || age >= kClickHighlightSeconds) {
    return;
  }
  const double fade = 1.0 - age / kClickHighlightSeconds;
  QPainter painter(&frame);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  // A dark rim under a bright ring stays visible on light and dark pictures alike.
  painter.setPen(QPen(QColor(0, 0, 0, static_cast<int>(160 * fade)), 6));
  painter.drawEllipse(QPointF(centre), kClickRingRadius, kClickRingRadius);
  painter.setPen(QPen(QColor(255, 214, 0, static_cast<int>(255 * fade)), 3));
  painter.drawEllipse(QPointF(centre), kClickRingRadius, kClickRingRadius);
}

}  // namespace platform::capture
