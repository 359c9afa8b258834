#pragma once

#include "platform/layers/Layer.h"

#include <vector>

namespace platform::layers {

// A linear gradient over the bounds, from startPoint to endPoint given in unit coordinates of the bounds
// (the default runs from the top centre to the bottom centre).
class GradientLayer : public Layer {
 public:
  static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

  const std::vector<QColor>& colors() const { return m_colors; }
  void setColors(const std::vector<QColor>& colors) { m_colors = colors; }
  // Stops in [0, 1], one per colour; empty spreads the colours evenly.
  const std::vector<double>& locations() const { return m_locations; }
  void setLocations(const std::vector<double>& locations) { m_locations = locations; }
  QPointF startPoint() const { return m_startPoint; }
  void setStartPoint(const QPointF& point) { m_startPoint = point; }
  QPointF endPoint() const { return m_endPoint; }
  void setEndPoint(const QPointF& point) { m_endPoint = point; }

  void drawContents(QPainter& painter) const override;
  bool drawsContents() const override { return Layer::drawsContents() || !m_colors.empty(); }

 private:
  std::vector<QColor> m_colors;
  std::vector<double> m_locations;
  QPointF m_startPoint{0.5, 0.0};
  QPointF m_endPoint{0.5, 1.0};
};

}  // namespace platform::layers
