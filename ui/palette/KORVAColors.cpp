#include "ui/palette/KORVAColors.h"

namespace {
QColor rgb(double r, double g, double b) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
}
constexpr double k255 = 255.0;
}  // namespace

QColor KORVAColors::KORVAPurpleColor() { return rgb(153 / k255, 51 / k255, 1.0); }
QColor KORVAColors::KORVAPurpleHoveredColor() { return rgb(137 / k255, 45 / k255, 229 / k255); }
QColor KORVAColors::KORVADarkPurpleColor() { return rgb(97 / k255, 87 / k255, 1.0); }
QColor KORVAColors::KORVADarkPurpleHoveredColor() { return rgb(87 / k255, 78 / k255, 229 / k255); }
QColor KORVAColors::KORVARedColor() { return rgb(1.0, 102 / k255, 102 / k255); }
QColor KORVAColors::KORVARedHoveredColor() { return rgb(187 / k255, 72 / k255, 72 / k255); }
QColor KORVAColors::KORVAGreenColor() { return rgb(0.0, 1.0, 153 / k255); }
QColor KORVAColors::KORVAGreenHoveredColor() { return rgb(0.0, 186 / k255, 112 / k255); }
QColor KORVAColors::KORVABlueColor() { return rgb(0.0, 204 / k255, 1.0); }
QColor KORVAColors::KORVABlueHoveredColor() { return rgb(0.0, 193 / k255, 242 / k255); }
QColor KORVAColors::KORVALightGrayColor() { return rgb(0.29, 0.29, 0.29); }
QColor KORVAColors::KORVAGrayColor() { return rgb(128 / k255, 128 / k255, 128 / k255); }
QColor KORVAColors::KORVADarkGrayColor() { return rgb(46 / k255, 46 / k255, 46 / k255); }
QColor KORVAColors::KORVADarkGrayHoveredColor() { return rgb(0.1352941, 0.1352941, 0.1352941); }
QColor KORVAColors::facebookBlueColor() { return rgb(74 / k255, 144 / k255, 226 / k255); }
QColor KORVAColors::facebookBlueHoveredColor() { return rgb(70 / k255, 136 / k255, 214 / k255); }
QColor KORVAColors::KORVAYellowColor() { return rgb(1.0, 243 / k255, 92 / k255); }
QColor KORVAColors::KORVAYellowHoveredColor() { return rgb(191 / k255, 182 / k255, 67 / k255); }
QColor KORVAColors::KORVANotificationPurpleColor() { return rgb(132 / k255, 123 / k255, 244 / k255); }
