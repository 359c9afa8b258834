#include "ui/palette/KORVAFonts.h"

#include "platform/fonts/FontRegistry.h"

#include <algorithm>
#include <cmath>

namespace {
QFont named(const char* name, qreal size) {
  if (auto font = platform::fonts::fontNamed(QString::fromLatin1(name), size)) {
    return *font;
  }
  QFont fallback;
  fallback.setPixelSize(std::max(1, static_cast<int>(std::lround(std::isfinite(size) ? size : 1.0))));
  return fallback;
}
}  // namespace

QFont KORVAFonts::openSansBoldItalicFontWithSize(qreal size) { return named("OpenSans-BoldItalic", size); }
QFont KORVAFonts::nexaRegularFontWithSize(qreal size) { return named("NexaRegular", size); }
QFont KORVAFonts::nexaBlackFontWithSize(qreal size) { return named("NexaBlack", size); }
QFont KORVAFonts::SSStandardFontWithSize(qreal size) { return named("SS Standard", size); }
QFont KORVAFonts::openSansRegularFontWithSize(qreal size) { return named("OpenSans", size); }
QFont KORVAFonts::openSansBoldFontWithSize(qreal size) { return named("OpenSans-Bold", size); }
QFont KORVAFonts::interfaceRegularFontWithSize(qreal size) { return named("InterFace-Regular", size); }
QFont KORVAFonts::interfaceBoldFontWithSize(qreal size) { return named("InterFace-Bold", size); }
QFont KORVAFonts::interfaceXBoldFontWithSize(qreal size) { return named("InterFace-XBold", size); }
