#pragma once

#include "platform/layers/Layer.h"
#include "platform/layers/TextAttributes.h"
#include "platform/layers/TextGlyphs.h"

#include <QPainterPath>

#include <memory>
#include <optional>

namespace platform::layers {

// Draws a string in one set of attributes, from the top of its bounds, each line aligned horizontally
// by the alignment mode. Lines break only at '\n'; text wider than the bounds spills over them unless
// the layer masks to bounds.
class TextLayer : public Layer {
 public:
  enum class Alignment { Natural, Left, Right, Center };

  static std::shared_ptr<TextLayer> create() { return std::make_shared<TextLayer>(); }

  const QString& string() const { return m_string; }
  void setString(const QString& text);
  const TextAttributes& attributes() const { return m_attributes; }
  void setAttributes(const TextAttributes& attributes);
  Alignment alignmentMode() const { return m_alignment; }
  void setAlignmentMode(Alignment alignment) { m_alignment = alignment; }

  // Size of the string drawn with the attributes (measureText).
  QSizeF preferredSize() const;

  void display() override;
  void drawContents(QPainter& painter) const override;
  bool drawsContents() const override { return Layer::drawsContents() || !m_string.isEmpty(); }
  QRectF contentsExtent() const override;

 private:
  double strokePenWidth() const;
  double lineOffset(double lineWidth) const;
  // The outlines placed in the layer; only the glyphs that reach into `area` (own coordinates) when
  // one is given.
  QPainterPath placedPath(const TextGlyphs& glyphs, const std::optional<QRectF>& area) const;

  QString m_string;
  TextAttributes m_attributes;
  Alignment m_alignment = Alignment::Natural;
  std::shared_ptr<const TextGlyphs> m_glyphs;  // from display(); cleared by changes
};

}  // namespace platform::layers
