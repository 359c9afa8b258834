/*
 * Formats a byte count in decimal units. It tries KB, MB, GB and TB in turn and keeps the first
 * whose rounded value stays under 1000. Numbers use the default locale's digits and decimal point,
 * and trailing fraction zeros are dropped.
 */
#include "editor/options/ByteCountFormat.h"

#include <QLocale>

#include <cmath>

QString formattedFileByteCount(qint64 bytes) {
  if (bytes == 1) {
    return QStringLiteral("1 byte");
  }
  // Zero and negative counts land here too, for example "0 bytes".
  if (bytes < 1000) {
    return QStringLiteral("%1 bytes").arg(bytes);
  }
  struct Unit {
    const char* name;
    double size;
    int decimals;
  };
  static constexpr Unit kUnits[] = {{"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}};
  const QLocale locale;
  for (size_t i = 0; i < std::size(kUnits); ++i) {
    const Unit& unit = kUnits[i];
    const double scale = std::pow(10.0, unit.decimals);
    // For example, 999,600 bytes round to 1000 KB and are skipped. In MB they give 0.9996, which
    // rounds to 1.0 and trims to "1 MB".
    const double value = std::round(static_cast<double>(bytes) / unit.size * scale) / scale;
    // A value that rounds up to the next unit is shown in that unit ("1 MB", not "1000 KB").
    if (value >= 1000.0 && i + 1 < std::size(kUnits)) {
      continue;
    }
    QString number = locale.toString(value, 'f', unit.decimals);
    if (unit.decimals > 0) {
      // "2 MB" rather than "2.0 MB".
      const QString point = locale.decimalPoint();
      // The decimal-point check keeps zeros of the integer part, so "10" stays "10".
      while (number.endsWith(QLatin1Char('0')) && number.contains(point)) {
        number.chop(1);
      }
      if (number.endsWith(point)) {
        number.chop(point.size());
      }
    }
    return QStringLiteral("%1 %2").arg(number, QString::fromLatin1(unit.name));
  }
  // The loop always returns at the last unit, so this line is not reached.
  return QString();
}
