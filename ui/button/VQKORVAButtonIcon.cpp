#include "ui/button/VQKORVAButtonIcon.h"

#include <array>

QString VQKORVAButtonIconString(std::int32_t icon) {
  // Code points, or ligature words the icon font turns into one glyph. 10 repeats 5 on purpose.
  static const std::array<QString, kVQKORVAButtonIconCount> kTable = {
      QString(),
      QString(QChar(0xEB01)),
      QString(QChar(0x270E)),
      QString::fromUcs4(U"\U0001F4DD"),
      QString(QChar(0x2713)),
      QString::fromUcs4(U"\U0001F517"),
      QString::fromUcs4(U"\U0001F464"),
      QString(QChar(0xE202)),
      QString(QChar(0xF501)),
      QString(QChar(0xF500)),
      QString::fromUcs4(U"\U0001F517"),
      QString(QChar(0xEE00)),
      QString(QChar(0x2421)),
      QString(QChar(0xE100)),
      QStringLiteral("+"),
      QStringLiteral("pause"),
      QStringLiteral("play"),
  };
  if (icon < 0 || icon >= kVQKORVAButtonIconCount) {
    return QString();
  }
  return kTable[static_cast<std::size_t>(icon)];
}
