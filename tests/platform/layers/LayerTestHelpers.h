#pragma once

#include "platform/layers/Layer.h"
#include "platform/layers/LayerRenderer.h"

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QRect>

#include <memory>

namespace layers_test {

using namespace platform::layers;

inline std::shared_ptr<Layer> solid(const QRectF& frame, const QColor& color) {
  auto layer = Layer::create();
  layer->setFrame(frame);
  layer->setBackgroundColor(color);
  return layer;
}

inline std::shared_ptr<Layer> canvas(int w = 200, int h = 200) {
  auto root = Layer::create();
  root->setFrame(QRectF(0, 0, w, h));
  return root;
}

// The bold face of the bundled DejaVu Sans, so text draws the same on every machine.
inline QFont testFont(double size) {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString("DejaVu Sans");
  }();
  QFont font(family);
  font.setBold(true);
  font.setPointSizeF(size);
  return font;
}

inline QColor pixel(const QImage& image, int x, int y) {
  return QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(x, y));
}

// The smallest rectangle holding every pixel with alpha above `threshold`.
inline QRect opaqueBox(const QImage& image, int threshold = 127) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  QRect box;
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(argb.pixel(x, y)) > threshold) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

}  // namespace layers_test
