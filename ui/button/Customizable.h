#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;

// Restyles the title and background of Qt's own buttons where a window keeps one.
struct Customizable {
  // Ignored for an invalid (none) or fully transparent colour.
  static void setBackgroundColor(QAbstractButton* button, const QColor& color);
  // Changes only the title's colour; font and alignment stay.
  static void setTitleColor(QAbstractButton* button, const QColor& color);
  // Qt fonts carry one underline style: any non-zero style underlines, zero removes it.
  static void setUnderlineStyle(QAbstractButton* button, int underlineStyle);
  // Replaces the title's text and keeps its look.
  static void updateTitleString(QAbstractButton* button, const QString& title);
};
