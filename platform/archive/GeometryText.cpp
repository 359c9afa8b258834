/*
 * Converts sizes, points and rectangles to and from their brace forms. Writers format each number
 * with realToText and nest the pairs. Readers first refuse overlong text, then match an anchored,
 * case-insensitive pattern and parse each captured number with realFromText, so nan and inf
 * written out read back.
 */
#include "platform/archive/GeometryText.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace platform::archive {

namespace {

// Two or four numbers inside the braces of the geometry forms.
const QString kNumber =
    QStringLiteral(R"(\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?(?:nan|inf))\s*)");

const QRegularExpression& pairPattern() {
  // Built once on first use and then reused; arg() puts kNumber in place of both %1 markers.
  static const QRegularExpression kPattern(QStringLiteral("^\\s*\\{%1,%1\\}\\s*$").arg(kNumber),
                                           QRegularExpression::CaseInsensitiveOption);
  return kPattern;
}

const QRegularExpression& rectPattern() {
  static const QRegularExpression kPattern(
      QStringLiteral("^\\s*\\{\\s*\\{%1,%1\\}\\s*,\\s*\\{%1,%1\\}\\s*\\}\\s*$").arg(kNumber),
      QRegularExpression::CaseInsensitiveOption);
  return kPattern;
}

std::optional<std::pair<double, double>> pairFromText(const QString& text) {
  // The length check comes before matching, so a long text shared by many objects costs no pattern
  // run for each reader.
  if (text.size() > kMaxGeometryTextLength) return std::nullopt;
  const auto match = pairPattern().match(text);
  if (!match.hasMatch()) return std::nullopt;
  const auto a = realFromText(match.capturedView(1));
  const auto b = realFromText(match.capturedView(2));
  // If either number fails to parse, the whole pair is refused rather than half filled.
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

}  // namespace

QString realToText(double value) {
  if (std::isnan(value)) return QStringLiteral("nan");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
  // FloatingPointShortest gives the fewest digits that read back to the same double, so 0.1 prints
  // as "0.1".
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> realFromText(QStringView text) {
  // Lower-casing lets "NaN", "INF" and "-Inf" match; a sign on nan is accepted, but the result is
  // always a plain quiet NaN.
  const QString lowered = text.trimmed().toString().toLower();
  if (lowered == u"nan" || lowered == u"+nan" || lowered == u"-nan")
    return std::numeric_limits<double>::quiet_NaN();
  if (lowered == u"inf" || lowered == u"+inf") return std::numeric_limits<double>::infinity();
  if (lowered == u"-inf") return -std::numeric_limits<double>::infinity();
  bool ok = false;
  // The C locale fixes '.' as the decimal point whatever the user's locale.
  const double value = QLocale::c().toDouble(lowered, &ok);
  if (!ok) return std::nullopt;
  return value;
}

QString sizeToText(QSizeF size) {
  return QStringLiteral("{%1, %2}").arg(realToText(size.width()), realToText(size.height()));
}

QString pointToText(QPointF point) {
  return QStringLiteral("{%1, %2}").arg(realToText(point.x()), realToText(point.y()));
}

QString rectToText(QRectF rect) {
  // Nests the two pair forms: a rect at (1, 2) sized 3 by 4 gives "{{1, 2}, {3, 4}}".
  return QStringLiteral("{%1, %2}").arg(pointToText(rect.topLeft()), sizeToText(rect.size()));
}

std::optional<QSizeF> sizeFromText(const QString& text) {
  const auto pair = pairFromText(text);
  if (!pair) return std::nullopt;
  return QSizeF(pair->first, pair->second);
}

std::optional<QPointF> pointFromText(const QString& text) {
  const auto pair = pairFromText(text);
  if (!pair) return std::nullopt;
  return QPointF(pair->first, pair->second);
}

std::optional<QRectF> rectFromText(const QString& text) {
  if (text.size() > kMaxGeometryTextLength) return std::nullopt;
  const auto match = rectPattern().match(text);
  if (!match.hasMatch()) return std::nullopt;
  // Groups 1 to 4 are x, y, width and height, in the order the text gives them.
  double values[4];
  for (int i = 0; i < 4; ++i) {
    const auto value = realFromText(match.capturedView(i + 1));
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return QRectF(values[0], values[1], values[2], values[3]);
}

}  // namespace platform::archive
