#include "platform/layers/TextLayer.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace platform::layers {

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

QPainterPath TextLayer::placedPath(const TextGlyphs& glyphs) const {
  QPainterPath path;
  for (const auto& line : glyphs.lines) {
    QPainterPath placed = line.path;
    placed.translate(bounds().x() + lineOffset(line.width), bounds().y());
    path.addPath(placed);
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
  const QPainterPath path = placedPath(*glyphs);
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
  const double pen = strokePenWidth();
  return bounds().united(placedPath(*glyphs).boundingRect().adjusted(-pen, -pen, pen, pen));
}

}  // namespace platform::layers
