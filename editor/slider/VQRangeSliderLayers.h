#pragma once

// The painting parts of VQRangeSlider, stacked bottom to top: track, playback marker, upper knob,
// lower knob (so the lower knob lies on top). Each part keeps its frame in the slider's coordinates
// (top-left origin) and paints itself there. Knob pictures are cached per size, style and device
// pixel ratio, so dragging only blits them; the track's pattern tile is rendered once per ratio.

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <cstdint>

class QPainter;

enum VQRangeSliderKnobStyle : std::int32_t {
  VQRangeSliderKnobStylePlain = 0,
  VQRangeSliderKnobStyleLeft = 1,
  VQRangeSliderKnobStyleRight = 2,
};

class VQRangeSliderTrackLayer {
 public:
  VQRangeSliderTrackLayer();

  QRectF frame;
  // Ends of the highlighted part, as fractions of the track's width.
  float highlightStart = 0.0f;
  float highlightEnd = 0.0f;
  QColor trackColour;
  QColor trackHighlightColour;
  // When set, the highlighted part is filled with the repeating "trimbar_lines" picture instead of
  // trackHighlightColour.
  bool highlightPattern = false;

  void paint(QPainter& painter) const;
};

class VQRangeSliderKnobLayer {
 public:
  VQRangeSliderKnobLayer();

  QRectF frame;
  // The knob is being dragged (the drawing does not show it).
  bool highlighted = false;

  std::int32_t knobStyle() const { return m_knobStyle; }
  // Left and right handles are white with grey grips; every other style is a dark purple knob.
  void setKnobStyle(std::int32_t style);
  QColor knobFillColor() const { return m_knobFillColor; }
  QColor knobTextureColor() const { return m_knobTextureColor; }

  void paint(QPainter& painter) const;

 private:
  std::int32_t m_knobStyle = -1;
  QColor m_knobFillColor;
  QColor m_knobTextureColor;
  mutable QPixmap m_cache;
  mutable QSizeF m_cacheSize;
  mutable qreal m_cacheRatio = 0.0;
  mutable std::int32_t m_cacheStyle = -1;
};

class VQRangeSliderPlaybackMarkerLayer {
 public:
  QRectF frame;
  bool hidden = false;
  QColor color = Qt::red;

  void paint(QPainter& painter) const;
};
