#include "ui/views/ImageResize.h"

#include <QPainter>

QImage ImageResize::imageResizedTo(const QImage& image, const QSize& size) {
  if (size.isEmpty()) {
    return QImage();
  }
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  if (image.isNull()) {
    return result;
  }
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(0, 0, size.width(), size.height()), image, QRectF(image.rect()));
  return result;
}
