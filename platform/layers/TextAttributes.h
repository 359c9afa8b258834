#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>
#include <QString>

namespace platform::layers {

// How a run of text is drawn. Font sizes are in layer units: a font with point size 67.2 (or pixel size
// 67) draws glyphs 67.2 (67) units high on its em square, whatever the screen.
struct TextAttributes {
  QFont font;
  QColor foregroundColor = Qt::black;
  // Outline width in percent of the font size. Zero: filled only; negative: filled and outlined;
  // positive: outlined only (the fill is left out). The outline is centred on the glyph edges.
  double strokeWidth = 0.0;
  QColor strokeColor = Qt::black;
};

// Size the text takes when drawn with the attributes: the advance width of its widest line by the
// line height times the number of lines (the outline is not added).
QSizeF measureText(const QString& text, const TextAttributes& attributes);

}  // namespace platform::layers
