#include "capture/window/VQCaptureView.h"

#include "capture/window/InnerShadow.h"

#include <QPainter>

VQCaptureView::VQCaptureView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAutoFillBackground(false);
}

void VQCaptureView::setAlphaValue(qreal alpha) {
  m_alphaValue = qBound<qreal>(0.0, alpha, 1.0);
  repaint();
}

void VQCaptureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  if (m_alphaValue <= 0.0) {
    return;
  }
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(m_alphaValue);
  const QRectF bounds = rect();
  painter.fillRect(bounds, QColor::fromRgbF(0.0f, 1.0f, 0.6f, 0.3f));
  painter.setPen(QPen(QColor::fromRgbF(0.0f, 1.0f, 0.6f, 0.4f), 1.0));
  painter.drawRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
  QPainterPath path;
  path.addRect(bounds);
  paintInnerShadow(painter, path, 5.0);
}

#include "moc_VQCaptureView.cpp"
