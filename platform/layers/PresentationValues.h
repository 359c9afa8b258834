#pragma once

#include <QTransform>

namespace platform::layers {

// The animatable values of a layer, split into the parts the transform key paths address.
// The transform is rebuilt as translate · rotate · scale (scale applied first).
struct PresentationValues {
  double opacity = 1.0;
  double scaleX = 1.0;
  double scaleY = 1.0;
  double rotation = 0.0;  // radians; positive turns +x towards +y (clockwise on screen, y pointing down)
  double translationX = 0.0;
  double translationY = 0.0;
  bool transformAnimated = false;  // set by animations that touch a transform part

  // Splits an affine transform into the parts above (any shear is lost when recomposed).
  static PresentationValues fromTransform(const QTransform& transform, double opacity);
  QTransform transform() const;
};

}  // namespace platform::layers
