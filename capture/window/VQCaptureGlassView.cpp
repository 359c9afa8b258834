#include "capture/window/VQCaptureGlassView.h"

#include <QPainter>
#include <QPainterPath>

VQCaptureGlassView::VQCaptureGlassView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAutoFillBackground(false);
}

void VQCaptureGlassView::setTransparentFrame(const QRectF& frame) {
  m_transparentFrame = frame;
  update();
}

void VQCaptureGlassView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(rect(), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath glass;
  glass.setFillRule(Qt::OddEvenFill);
  glass.addRect(rect());
  glass.addRoundedRect(m_transparentFrame, kHoleCornerRadius, kHoleCornerRadius);
  painter.fillPath(glass, QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f));
}

#include "moc_VQCaptureGlassView.cpp"
