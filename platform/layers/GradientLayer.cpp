#include "platform/layers/GradientLayer.h"

#include <QLinearGradient>
#include <QPainter>

namespace platform::layers {

void GradientLayer::drawContents(QPainter& painter) const {
  Layer::drawContents(painter);
  const QRectF box = bounds();
  if (m_colors.empty() || box.isEmpty()) {
    return;
  }
  const auto unitToBox = [&box](const QPointF& p) {
    return QPointF(box.x() + p.x() * box.width(), box.y() + p.y() * box.height());
  };
  QLinearGradient gradient(unitToBox(m_startPoint), unitToBox(m_endPoint));
  const std::size_t n = m_colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    double at = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
    if (m_locations.size() == n) {
      at = std::clamp(m_locations[i], 0.0, 1.0);
    }
    gradient.setColorAt(at, m_colors[i]);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(boundsPath(), gradient);
  painter.restore();
}

}  // namespace platform::layers
