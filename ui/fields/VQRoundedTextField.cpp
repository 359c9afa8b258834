#include "ui/fields/VQRoundedTextField.h"

#include <QPainter>

VQRoundedTextField::VQRoundedTextField(QWidget* parent) : QLineEdit(parent) {}

QColor VQRoundedTextField::borderColor() {
  return QColor::fromRgbF(47 / 255.0f, 146 / 255.0f, 204 / 255.0f, 1.0f);
}

void VQRoundedTextField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(borderColor(), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2.0, 2.0);
}

#include "moc_VQRoundedTextField.cpp"
