#include "ui/fields/VQAutoSelectTextField.h"

#include <QTimer>

VQAutoSelectTextField::VQAutoSelectTextField(QWidget* parent) : QLineEdit(parent) {}

void VQAutoSelectTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // At the next pass of the event loop, after the click that gave the focus has placed the cursor.
  QTimer::singleShot(0, this, [this] { selectAll(); });
}

#include "moc_VQAutoSelectTextField.cpp"
