#include "platform/layers/TextGlyphs.h"

#include <QGlyphRun>
#include <QImage>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <unordered_map>

namespace platform::layers {

namespace {

// Lays text out at 72 dots per inch, where a point is one unit, so fractional point sizes keep their
// exact size in layer units whatever the screen reports.
QPaintDevice* unitDevice() {
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMeter = qRound(72.0 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
  }();
  return &device;
}

constexpr double kReferenceSize = 400.0;

// Lays the text out and, with `outlines`, turns each glyph into its path. The size alone needs no
// outlines, and a run fetches the outline of a glyph from the font once however often it occurs.
TextGlyphs layOutText(const QString& text, const TextAttributes& attributes, bool outlines) {
  TextGlyphs glyphs;
  if (text.isEmpty() || fontSizeInUnits(attributes.font) <= 0.0) {
    return glyphs;
  }
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QChar::LineSeparator);

  // Laid out at a large reference size and scaled, so metrics rounded to whole units by the font
  // engine cost nothing noticeable and a font of twice the size is exactly twice as large.
  const double size = fontSizeInUnits(attributes.font);
  QFont font = attributes.font;
  font.setPointSizeF(kReferenceSize);
  font.setHintingPreference(QFont::PreferNoHinting);
  const double scale = size / kReferenceSize;
  const QTransform toUnits = QTransform::fromScale(scale, scale);

  QTextLayout layout(lines, font, unitDevice());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  double y = 0.0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(1.0e6);
    line.setPosition(QPointF(0.0, y));
    y += line.height();
  }
  layout.endLayout();

  double width = 0.0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    TextGlyphs::Line out;
    out.top = line.y() * scale;
    out.width = line.naturalTextWidth() * scale;
    width = std::max(width, out.width);
    if (outlines) {
      QPainterPath whole;  // the line as one path, for its exact bounds
      for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont runFont = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        std::unordered_map<quint32, QPainterPath> outlineOf;
        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
          const auto [known, added] = outlineOf.try_emplace(indexes[g]);
          if (added) {
            known->second = runFont.pathForGlyph(indexes[g]);
          }
          QPainterPath glyph = known->second;
          glyph.translate(positions[g]);
          glyph = toUnits.map(glyph);
          if (glyph.isEmpty()) {
            continue;
          }
          whole.addPath(glyph);
          out.glyphs.push_back({glyph, glyph.controlPointRect()});
        }
      }
      out.bounds = whole.boundingRect();
    }
    glyphs.lines.push_back(std::move(out));
  }
  glyphs.size = QSizeF(width, y * scale);
  return glyphs;
}

}  // namespace

double fontSizeInUnits(const QFont& font) {
  return font.pointSizeF() > 0.0 ? font.pointSizeF() : std::max(0, font.pixelSize());
}

TextGlyphs TextGlyphs::layOut(const QString& text, const TextAttributes& attributes) {
  return layOutText(text, attributes, true);
}

QSizeF measureText(const QString& text, const TextAttributes& attributes) {
  return layOutText(text, attributes, false).size;
}

}  // namespace platform::layers
