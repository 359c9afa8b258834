#pragma once

#include <QFont>

// The interface's named fonts at a size in device-independent pixels (platform/fonts). When a face
// cannot be loaded the application's default family is returned at that size, so text still shows.
struct KORVAFonts {
  static QFont openSansBoldItalicFontWithSize(qreal size);
  static QFont nexaRegularFontWithSize(qreal size);
  static QFont nexaBlackFontWithSize(qreal size);
  static QFont SSStandardFontWithSize(qreal size);
  static QFont openSansRegularFontWithSize(qreal size);
  static QFont openSansBoldFontWithSize(qreal size);
  static QFont interfaceRegularFontWithSize(qreal size);
  static QFont interfaceBoldFontWithSize(qreal size);
  static QFont interfaceXBoldFontWithSize(qreal size);
};
