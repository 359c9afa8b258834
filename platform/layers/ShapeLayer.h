#pragma once

#include "platform/layers/Layer.h"

#include <QPainterPath>

#include <vector>

namespace platform::layers {

// Fills and strokes a path given in the layer's own coordinates (drawn above the background).
class ShapeLayer : public Layer {
 public:
  static std::shared_ptr<ShapeLayer> create() { return std::make_shared<ShapeLayer>(); }

  const QPainterPath& path() const { return m_path; }
  void setPath(const QPainterPath& path) { m_path = path; }
  // Opaque black unless set; transparent for no fill.
  QColor fillColor() const { return m_fillColor; }
  void setFillColor(const QColor& color) { m_fillColor = color; }
  // Transparent (no stroke) unless set.
  QColor strokeColor() const { return m_strokeColor; }
  void setStrokeColor(const QColor& color) { m_strokeColor = color; }
  double lineWidth() const { return m_lineWidth; }
  void setLineWidth(double width) { m_lineWidth = width; }
  // Lengths of painted and unpainted stretches in layer units, alternating; empty for a solid line.
  const std::vector<double>& lineDashPattern() const { return m_dashPattern; }
  void setLineDashPattern(const std::vector<double>& pattern) { m_dashPattern = pattern; }
  double lineDashPhase() const { return m_dashPhase; }
  void setLineDashPhase(double phase) { m_dashPhase = phase; }

  void drawContents(QPainter& painter) const override;
  bool drawsContents() const override { return Layer::drawsContents() || !m_path.isEmpty(); }
  QRectF contentsExtent() const override;

 private:
  QPainterPath m_path;
  QColor m_fillColor = Qt::black;
  QColor m_strokeColor = Qt::transparent;
  double m_lineWidth = 1.0;
  std::vector<double> m_dashPattern;
  double m_dashPhase = 0.0;
};

}  // namespace platform::layers
