#include "platform/layers/ShapeLayer.h"

#include <QPainter>
#include <QPen>

namespace platform::layers {

void ShapeLayer::drawContents(QPainter& painter) const {
  Layer::drawContents(painter);
  if (m_path.isEmpty()) {
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (m_fillColor.alpha() > 0) {
    painter.fillPath(m_path, m_fillColor);
  }
  if (m_strokeColor.alpha() > 0 && m_lineWidth > 0.0) {
    QPen pen(m_strokeColor, m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (!m_dashPattern.empty()) {
      // Qt measures dashes in pen widths; ours are in layer units. An odd pattern repeats to pair up.
      QList<qreal> dashes;
      const std::size_t count = m_dashPattern.size() % 2 ? m_dashPattern.size() * 2 : m_dashPattern.size();
      for (std::size_t i = 0; i < count; ++i) {
        dashes.append(std::max(m_dashPattern[i % m_dashPattern.size()], 0.0) / m_lineWidth);
      }
      pen.setDashPattern(dashes);
      pen.setDashOffset(m_dashPhase / m_lineWidth);
    }
    painter.strokePath(m_path, pen);
  }
  painter.restore();
}

QRectF ShapeLayer::contentsExtent() const {
  if (m_path.isEmpty()) {
    return bounds();
  }
  const double half = m_lineWidth;  // generous: miter joins reach beyond half the line width
  return bounds().united(m_path.boundingRect().adjusted(-half, -half, half, half));
}

}  // namespace platform::layers
