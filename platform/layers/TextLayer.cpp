#include "platform/layers/TextLayer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace platform::layers {

namespace {

// What the painter can still paint, in its current coordinates (a rectangle around it): its device,
// within its clip if it has one, with a device pixel more all round for antialiasing. Generous where
// the device has several pixels to a unit. None where that cannot be told (anything may show).
std::optional<QRectF> paintableArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  const QTransform toDevice = painter.combinedTransform();
  if (!device || device->width() <= 0 || device->height() <= 0 || toDevice.type() >= QTransform::TxProject) {
    return std::nullopt;
  }
  bool invertible = false;
  const QTransform fromDevice = toDevice.inverted(&invertible);
  if (!invertible) {
    return std::nullopt;
  }
  QRectF area(0.0, 0.0, device->width(), device->height());
  if (painter.hasClipping()) {
    area = area.intersected(toDevice.mapRect(painter.clipBoundingRect()));
  }
  return fromDevice.mapRect(area.adjusted(-1.0, -1.0, 1.0, 1.0));
}

}  // namespace

void TextLayer::setString(const QString& text) {
  m_string = text;
  m_glyphs.reset();
}

void TextLayer::setAttributes(const TextAttributes& attributes) {
  m_attributes = attributes;
  m_glyphs.reset();
}

QSizeF TextLayer::preferredSize() const {
  return m_glyphs ? m_glyphs->size : measureText(m_string, m_attributes);
}

void TextLayer::display() {
  m_glyphs = std::make_shared<TextGlyphs>(TextGlyphs::layOut(m_string, m_attributes));
}

double TextLayer::strokePenWidth() const {
  return std::abs(m_attributes.strokeWidth) / 100.0 * fontSizeInUnits(m_attributes.font);
}

double TextLayer::lineOffset(double lineWidth) const {
  switch (m_alignment) {
    case Alignment::Center:
      return (bounds().width() - lineWidth) / 2.0;
    case Alignment::Right:
      return bounds().width() - lineWidth;
    case Alignment::Natural:
    case Alignment::Left:
      return 0.0;
  }
  return 0.0;
}

QPainterPath TextLayer::placedPath(const TextGlyphs& glyphs, const std::optional<QRectF>& area) const {
  QPainterPath path;
  for (const auto& line : glyphs.lines) {
    const QPointF offset(bounds().x() + lineOffset(line.width), bounds().y());
    for (const auto& glyph : line.glyphs) {
      if (area && !glyph.extent.translated(offset).intersects(*area)) {
        continue;
      }
      QPainterPath placed = glyph.path;
      placed.translate(offset);
      path.addPath(placed);
    }
  }
  return path;
}

void TextLayer::drawContents(QPainter& painter) const {
  Layer::drawContents(painter);
  if (m_string.isEmpty()) {
    return;
  }
  std::shared_ptr<const TextGlyphs> glyphs = m_glyphs;
  if (!glyphs) {
    glyphs = std::make_shared<TextGlyphs>(TextGlyphs::layOut(m_string, m_attributes));
  }
  // A long text may reach far beyond what the painter can paint: only the glyphs whose outline (with
  // the half of the outline's width that lies outside the glyph) reaches into that are drawn.
  std::optional<QRectF> area = paintableArea(painter);
  if (area && m_attributes.strokeWidth != 0.0) {
    const double half = strokePenWidth() / 2.0;
    area = area->adjusted(-half, -half, half, half);
  }
  const QPainterPath path = placedPath(*glyphs, area);
  if (path.isEmpty()) {
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (m_attributes.strokeWidth <= 0.0) {
    painter.fillPath(path, m_attributes.foregroundColor);
  }
  if (m_attributes.strokeWidth != 0.0) {
    QPen pen(m_attributes.strokeColor, strokePenWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.strokePath(path, pen);
  }
  painter.restore();
}

QRectF TextLayer::contentsExtent() const {
  if (m_string.isEmpty()) {
    return bounds();
  }
  std::shared_ptr<const TextGlyphs> glyphs = m_glyphs;
  if (!glyphs) {
    glyphs = std::make_shared<TextGlyphs>(TextGlyphs::layOut(m_string, m_attributes));
  }
  QRectF outlines;
  for (const auto& line : glyphs->lines) {
    if (!line.glyphs.empty()) {
      outlines = outlines.united(line.bounds.translated(bounds().x() + lineOffset(line.width), bounds().y()));
    }
  }
  if (outlines.isNull()) {
    return bounds();
  }
  const double pen = strokePenWidth();
  return bounds().united(outlines.adjusted(-pen, -pen, pen, pen));
}

}  // namespace platform::layers
