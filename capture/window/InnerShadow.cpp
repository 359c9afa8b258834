#include "capture/window/InnerShadow.h"

#include <QPainter>

void paintInnerShadow(QPainter& painter, const QPainterPath& path, qreal blurRadius) {
  painter.save();
  painter.setClipPath(path, Qt::IntersectClip);
  painter.setBrush(Qt::NoBrush);
  // Concentric strokes, darkest at the edge, fading over the blur radius.
  const int steps = qMax(1, qRound(blurRadius));
  for (int i = 0; i < steps; ++i) {
    const qreal strength = 1.0 - static_cast<qreal>(i) / steps;
    painter.setPen(QPen(QColor(0, 0, 0, qRound(110 * strength * strength)), 2.0 * (i + 1)));
    painter.drawPath(path);
  }
  painter.restore();
}
