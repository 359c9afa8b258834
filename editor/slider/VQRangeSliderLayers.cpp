#include "editor/slider/VQRangeSliderLayers.h"

#include "ui/palette/KORVAColors.h"
#include "ui/views/QuartzUtilities.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <cmath>
#include <map>

namespace {
constexpr qreal kCornerRadius = 2.0;
constexpr qreal kGripWidth = 1.0;
constexpr qreal kMarkerLineWidth = 2.0;
constexpr const char* kTrimbarLines = ":/images/trimbar_lines.svg";

qreal deviceRatio(const QPainter& painter) {
  return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

// The pattern tile at the device's pixel ratio; the slider lives on the interface thread only.
const QPixmap& trimbarLinesTile(qreal ratio) {
  static std::map<qreal, QPixmap> tiles;
  auto found = tiles.find(ratio);
  if (found != tiles.end()) {
    return found->second;
  }
  QSvgRenderer renderer{QString::fromLatin1(kTrimbarLines)};
  const QSize points = renderer.isValid() ? renderer.defaultSize() : QSize(1, 1);
  QImage image(points * ratio, QImage::Format_ARGB32_Premultiplied);
  image.fill(KORVAColors::KORVADarkPurpleColor());
  if (renderer.isValid()) {
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())));
  }
  image.setDevicePixelRatio(ratio);
  return tiles.emplace(ratio, QPixmap::fromImage(image)).first->second;
}

// The knob in its own coordinates (0, 0, w, h), top-left origin: the handles' slanted corner is the
// bottom outer one, and their grips sit in the upper half, above the track.
void drawKnob(QPainter& painter, QSizeF size, std::int32_t style, const QColor& fill, const QColor& texture) {
  const qreal w = size.width();
  const qreal h = size.height();
  QPainterPath bounds;
  bounds.addRoundedRect(QRectF(0, 0, w, h), kCornerRadius, kCornerRadius);

  QPainterPath outline;
  qreal gripTop = 0.3 * h;
  qreal gripBottom = 0.7 * h;
  if (style == VQRangeSliderKnobStyleLeft) {
    outline.moveTo(0, 0);
    outline.lineTo(w, 0);
    outline.lineTo(w, h);
    outline.lineTo(0, 0.7 * h);
  } else if (style == VQRangeSliderKnobStyleRight) {
    outline.moveTo(0, 0);
    outline.lineTo(0, h);
    outline.lineTo(w, 0.7 * h);
    outline.lineTo(w, 0);
  }
  if (style == VQRangeSliderKnobStyleLeft || style == VQRangeSliderKnobStyleRight) {
    gripTop = 0.2 * h;
    gripBottom = 0.5 * h;
    const auto closed = QuartzUtilities::createQuartzPath(outline);
    outline = closed ? bounds.intersected(*closed) : QPainterPath();
  } else {
    outline = bounds;
  }

  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillPath(outline, fill);
  const qreal gripHeight = gripBottom - gripTop;
  painter.fillRect(QRectF(0.3 * w, gripTop, kGripWidth, gripHeight), texture);
  painter.fillRect(QRectF(0.7 * w - kGripWidth, gripTop, kGripWidth, gripHeight), texture);
}
}  // namespace

VQRangeSliderTrackLayer::VQRangeSliderTrackLayer()
    : trackColour(KORVAColors::KORVADarkGrayColor()),
      trackHighlightColour(KORVAColors::KORVADarkPurpleColor()) {}

void VQRangeSliderTrackLayer::paint(QPainter& painter) const {
  if (frame.isEmpty()) {
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(frame.topLeft());
  const qreal w = frame.width();
  const qreal h = frame.height();
  QPainterPath bounds;
  bounds.addRoundedRect(QRectF(0, 0, w, h), kCornerRadius, kCornerRadius);
  painter.fillPath(bounds, trackColour);

  // Knobs set out of order by a caller still get the part between them highlighted.
  QPainterPath highlight;
  highlight.addRect(QRectF(highlightStart * w, 0, (highlightEnd - highlightStart) * w, h).normalized());
  highlight = bounds.intersected(highlight);
  if (highlightPattern) {
    // The tile carries the device ratio, so the pattern keeps its size in points on any screen; it is
    // anchored at the track's origin and stays put while the knobs move.
    painter.fillPath(highlight, QBrush(trimbarLinesTile(deviceRatio(painter))));
  } else {
    painter.fillPath(highlight, trackHighlightColour);
  }
  painter.restore();
}

VQRangeSliderKnobLayer::VQRangeSliderKnobLayer() { setKnobStyle(VQRangeSliderKnobStylePlain); }

void VQRangeSliderKnobLayer::setKnobStyle(std::int32_t style) {
  m_knobStyle = style;
  if (style == VQRangeSliderKnobStyleLeft || style == VQRangeSliderKnobStyleRight) {
    const float grey = 155.0f / 255.0f;
    m_knobFillColor = Qt::white;
    m_knobTextureColor = QColor::fromRgbF(grey, grey, grey, 1.0f);
  } else {
    m_knobFillColor = KORVAColors::KORVADarkPurpleColor();
    m_knobTextureColor = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.8f);
  }
}

void VQRangeSliderKnobLayer::paint(QPainter& painter) const {
  if (frame.isEmpty()) {
    return;
  }
  const qreal ratio = deviceRatio(painter);
  if (m_cache.isNull() || m_cacheSize != frame.size() || m_cacheRatio != ratio ||
      m_cacheStyle != m_knobStyle) {
    const QSize pixels(static_cast<int>(std::ceil(frame.width() * ratio)),
                       static_cast<int>(std::ceil(frame.height() * ratio)));
    QPixmap picture(pixels);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter knobPainter(&picture);
    drawKnob(knobPainter, frame.size(), m_knobStyle, m_knobFillColor, m_knobTextureColor);
    knobPainter.end();
    m_cache = picture;
    m_cacheSize = frame.size();
    m_cacheRatio = ratio;
    m_cacheStyle = m_knobStyle;
  }
  painter.drawPixmap(frame.topLeft(), m_cache);
}

void VQRangeSliderPlaybackMarkerLayer::paint(QPainter& painter) const {
  if (hidden || frame.isEmpty()) {
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(color, kMarkerLineWidth);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  const qreal x = frame.x() + 0.5 * frame.width();
  painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
  painter.restore();
}
