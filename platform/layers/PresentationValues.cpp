#include "platform/layers/PresentationValues.h"

#include <cmath>

namespace platform::layers {

PresentationValues PresentationValues::fromTransform(const QTransform& transform, double opacity) {
  PresentationValues values;
  values.opacity = opacity;
  values.translationX = transform.dx();
  values.translationY = transform.dy();
  // QTransform maps row vectors: (x, y) -> (m11 x + m21 y, m12 x + m22 y). For R(θ)·S(sx, sy) the first
  // row is (sx cos θ, sx sin θ).
  const double sx = std::hypot(transform.m11(), transform.m12());
  values.scaleX = sx;
  values.rotation = sx > 0.0 ? std::atan2(transform.m12(), transform.m11()) : 0.0;
  const double det = transform.m11() * transform.m22() - transform.m12() * transform.m21();
  values.scaleY = sx > 0.0 ? det / sx : transform.m22();
  return values;
}

QTransform PresentationValues::transform() const {
  QTransform t;
  t.translate(translationX, translationY);
  t.rotateRadians(rotation);
  t.scale(scaleX, scaleY);
  return t;
}

}  // namespace platform::layers
