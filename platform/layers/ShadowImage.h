#pragma once

#include <QColor>
#include <QImage>

namespace platform::layers {

// The shadow of `source` (ARGB32 premultiplied): its alpha blurred with a Gaussian of standard deviation
// `sigma` pixels, painted in `color`. The result is larger than the source by `margin` on every side.
QImage makeShadowImage(const QImage& source, const QColor& color, double sigma, int margin);

// The margin a blur of `sigma` needs.
int shadowMargin(double sigma);

}  // namespace platform::layers
