#include "ui/fields/VQTextFieldCell.h"

#include <QEvent>
#include <QFontMetricsF>

#include <cmath>

VQTextFieldCell::VQTextFieldCell(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  updateMargins();
}

QRectF VQTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame, qreal fontHeight) {
  const float h = static_cast<float>(fontHeight);
  const qreal dy = std::floor((frame.height() - std::ceil(h)) / 2.0);
  return frame.adjusted(0, dy, 0, -dy);
}

QRectF VQTextFieldCell::adjustedFrameToVerticallyCenterText(const QRectF& frame) const {
  return adjustedFrameToVerticallyCenterText(frame, QFontMetricsF(font()).height());
}

void VQTextFieldCell::updateMargins() {
  const QRectF band = adjustedFrameToVerticallyCenterText(QRectF(rect()));
  const int dy = std::max(0, static_cast<int>(band.top()));
  setTextMargins(0, dy, 0, dy);
}

void VQTextFieldCell::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  updateMargins();
}

void VQTextFieldCell::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateMargins();
  }
}

#include "moc_VQTextFieldCell.cpp"
