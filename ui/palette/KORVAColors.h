#pragma once

#include <QColor>

// The interface's palette: each operation returns one named colour (alpha 1.0).
struct KORVAColors {
  static QColor KORVAPurpleColor();
  static QColor KORVAPurpleHoveredColor();
  static QColor KORVADarkPurpleColor();
  static QColor KORVADarkPurpleHoveredColor();
  static QColor KORVARedColor();
  static QColor KORVARedHoveredColor();
  static QColor KORVAGreenColor();
  static QColor KORVAGreenHoveredColor();
  static QColor KORVABlueColor();
  static QColor KORVABlueHoveredColor();
  static QColor KORVALightGrayColor();
  static QColor KORVAGrayColor();
  static QColor KORVADarkGrayColor();
  static QColor KORVADarkGrayHoveredColor();
  static QColor facebookBlueColor();
  static QColor facebookBlueHoveredColor();
  static QColor KORVAYellowColor();
  static QColor KORVAYellowHoveredColor();
  static QColor KORVANotificationPurpleColor();
};
