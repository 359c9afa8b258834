#pragma once

#include "platform/layers/TextAttributes.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <vector>

namespace platform::layers {

// Text turned into outlines, one path per glyph, each line laid out from x = 0 with its top at `top`.
// Glyphs keep paths of their own so that a drawing can leave out those that cannot show.
struct TextGlyphs {
  struct Glyph {
    QPainterPath path;  // in the line's coordinates
    QRectF extent;      // the bounds of its control points: everything the outline covers
  };
  struct Line {
    std::vector<Glyph> glyphs;  // in order, glyphs without an outline (spaces) left out
    QRectF bounds;              // of the outlines of all its glyphs
    double top = 0.0;
    double width = 0.0;  // advance width
  };
  std::vector<Line> lines;
  QSizeF size{0.0, 0.0};  // widest advance by the total line height

  static TextGlyphs layOut(const QString& text, const TextAttributes& attributes);
};

// The font size in layer units (point size if set, else pixel size).
double fontSizeInUnits(const QFont& font);

}  // namespace platform::layers
