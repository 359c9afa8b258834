#pragma once

#include <QLineEdit>

// A password field whose text starts 8 points in from the left edge and ends 8 before the right.
class VQSecureTextFieldCell : public QLineEdit {
  Q_OBJECT

 public:
  explicit VQSecureTextFieldCell(QWidget* parent = nullptr);

  static constexpr int kHorizontalInset = 8;
  static QRectF drawingRectForBounds(const QRectF& bounds);
};
