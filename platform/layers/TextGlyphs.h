#pragma once

#include "platform/layers/TextAttributes.h"

#include <QPainterPath>
#include <QString>

#include <vector>

namespace platform::layers {

// Text turned into outlines, one path per line, each laid out from x = 0 with its top at `top`.
struct TextGlyphs {
  struct Line {
    QPainterPath path;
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
