#pragma once

#include <QLineEdit>

// A field that selects its whole text when it gets the focus, also when a click lands mid-text.
class VQAutoSelectTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit VQAutoSelectTextField(QWidget* parent = nullptr);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};
