#include "ui/fields/VQSecureTextFieldCell.h"

VQSecureTextFieldCell::VQSecureTextFieldCell(QWidget* parent) : QLineEdit(parent) {
  setEchoMode(QLineEdit::Password);
  setTextMargins(kHorizontalInset, 0, kHorizontalInset, 0);
}

QRectF VQSecureTextFieldCell::drawingRectForBounds(const QRectF& bounds) {
  return QRectF(bounds.x() + kHorizontalInset, bounds.y(), bounds.width() - 2 * kHorizontalInset,
                bounds.height());
}

#include "moc_VQSecureTextFieldCell.cpp"
