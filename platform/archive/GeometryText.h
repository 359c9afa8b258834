#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace platform::archive {

// The text forms geometry is archived in: "{w, h}", "{x, y}" and "{{x, y}, {w, h}}". Numbers are
// written in their shortest form that reads back to the same double.
QString sizeToText(QSizeF size);
QString pointToText(QPointF point);
QString rectToText(QRectF rect);

// Texts longer than kMaxGeometryTextLength are not geometry: four numbers in their longest form take
// about a hundred characters. Many objects may share one text, and each reads it.
constexpr qsizetype kMaxGeometryTextLength = 256;
std::optional<QSizeF> sizeFromText(const QString& text);
std::optional<QPointF> pointFromText(const QString& text);
std::optional<QRectF> rectFromText(const QString& text);

// A real number written so that it reads back exactly.
QString realToText(double value);
std::optional<double> realFromText(QStringView text);

}  // namespace platform::archive
