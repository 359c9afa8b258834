#pragma once

#include <QImage>
#include <QSize>

// A resized copy of an image, drawn with high-quality interpolation. Proportions are not kept:
// the caller asks for the size it wants.
struct ImageResize {
  static QImage imageResizedTo(const QImage& image, const QSize& size);
};
