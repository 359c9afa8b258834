/*
 * Static helpers that change a QAbstractButton's palette, font or text in place; each does nothing
 * for a null button.
 */
#include "ui/button/Customizable.h"

#include <QAbstractButton>

void Customizable::setBackgroundColor(QAbstractButton* button, const QColor& color) {
  if (button == nullptr || !color.isValid() || color.alpha() == 0) {
    return;
  }
  QPalette palette = button->palette();
  // The Button and Window roles are both set so the colour shows whichever role the style paints
  // the background from.
  palette.setColor(QPalette::Button, color);
  palette.setColor(QPalette::Window, color);
  button->setPalette(palette);
  // Without autoFillBackground the widget would not fill its Window role before painting.
  button->setAutoFillBackground(true);
}

void Customizable::setTitleColor(QAbstractButton* button, const QColor& color) {
  if (button == nullptr) {
    return;
  }
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::WindowText, color);
  button->setPalette(palette);
}

void Customizable::setUnderlineStyle(QAbstractButton* button, int underlineStyle) {
  if (button == nullptr) {
    return;
  }
  QFont font = button->font();
  // Any non-zero value underlines, so styles 1 and 2 look the same.
  font.setUnderline(underlineStyle != 0);
  button->setFont(font);
}

void Customizable::updateTitleString(QAbstractButton* button, const QString& title) {
  if (button != nullptr) {
    button->setText(title);
  }
}
