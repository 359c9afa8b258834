#pragma once

#include <QLineEdit>

// A field with a thin blue border of rounded corners.
class VQRoundedTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit VQRoundedTextField(QWidget* parent = nullptr);
  static QColor borderColor();

 protected:
  void paintEvent(QPaintEvent* event) override;
};
