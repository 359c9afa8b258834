#include "ui/views/VQAspectFillImageView.h"

#include <QPainter>

VQAspectFillImageView::VQAspectFillImageView(QWidget* parent) : QWidget(parent) {}

QRectF VQAspectFillImageView::fillSourceRect(const QSizeF& imageSize, const QSizeF& viewSize) {
  const qreal wi = imageSize.width();
  const qreal hi = imageSize.height();
  const qreal wb = viewSize.width();
  const qreal hb = viewSize.height();
  if (wi <= 0 || hi <= 0 || wb <= 0 || hb <= 0) {
    return QRectF(0, 0, wi, hi);
  }
  const qreal ri = hi / wi;
  const qreal rb = hb / wb;
  QSizeF size;
  if (rb > ri) {
    size = QSizeF(hi / rb, hi);  // the view is relatively taller: crop left and right
  } else {
    size = QSizeF(wi, wi * rb);  // crop top and bottom
  }
  return QRectF(QPointF((wi - size.width()) / 2.0, (hi - size.height()) / 2.0), size);
}

QImage VQAspectFillImageView::scaleImageToFill(const QImage& image) const {
  if (image.isNull() || width() <= 0 || height() <= 0) {
    return QImage();
  }
  QImage result(size(), QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QRectF(result.rect()), image, fillSourceRect(image.size(), size()));
  return result;
}

void VQAspectFillImageView::setImage(const QImage& image) {
  m_originalImage = image;
  if (image.isNull()) {
    m_image = QImage();
  } else if (width() > 0 && height() > 0 &&
             static_cast<double>(image.height()) / image.width() == static_cast<double>(height()) / width()) {
    m_image = image;
  } else {
    m_image = scaleImageToFill(image);
  }
  update();
}

void VQAspectFillImageView::adjustImageSize() { setImage(m_originalImage); }

void VQAspectFillImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  adjustImageSize();
}

void VQAspectFillImageView::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(QRectF(rect()), m_image);
}

#include "moc_VQAspectFillImageView.cpp"
