#pragma once

// A horizontal control with two knobs that select a sub-range (lower, upper) of a value range
// (minimum, maximum), with an optional playback marker: a thin red line at a current position.
//
// Two looks: Plain (dark purple knobs on a full-height track; the caption rows' time slider) and
// Trim (white handles outside the selected range standing above a track that fills the lower 65 %,
// the selected part filled with the "trimbar_lines" pattern; the Options tab's trim slider).
//
// Setters store what they are given: nothing is clamped or ordered there. Only dragging keeps the
// knobs inside the range and apart by the least gap. While a knob or the range is dragged the
// control emits sliderChanged(false) at every step, and sliderChanged(true) once when the mouse
// goes up; owners read the values and isLowerKnobSelected()/isUpperKnobSelected() in their slot.
//
// Positions are defined only when the maximum is greater than the minimum and the control is wider
// than its knobs; otherwise a drag changes nothing.

#include "editor/slider/VQRangeSliderLayers.h"

#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

enum VQRangeSliderStyle : std::int32_t {
  VQRangeSliderStylePlain = 0,
  VQRangeSliderStyleTrim = 1,
};

class VQRangeSlider : public QWidget {
  Q_OBJECT

 public:
  explicit VQRangeSlider(QWidget* parent = nullptr);
  ~VQRangeSlider() override;

  void setKnobValues(float minimum, float maximum, float lower, float upper);
  void setKnobValues(float lower, float upper);

  float minimumValue() const { return m_minimumValue; }
  void setMinimumValue(float value);
  float maximumValue() const { return m_maximumValue; }
  void setMaximumValue(float value);
  // Least distance between the knobs in the Trim style, in the caller's units.
  float minimumGapValue() const { return m_minimumGapValue; }
  void setMinimumGapValue(float value);
  float lowerKnobValue() const { return m_lowerKnobValue; }
  void setLowerKnobValue(float value);
  float upperKnobValue() const { return m_upperKnobValue; }
  void setUpperKnobValue(float value);

  bool showPlaybackMarker() const { return m_showPlaybackMarker; }
  void setShowPlaybackMarker(bool show);
  float playbackMarkerValue() const { return m_playbackMarkerValue; }
  void setPlaybackMarkerValue(float value);

  // A VQRangeSliderStyle raw value; any value other than Trim looks and behaves as Plain.
  using QWidget::setStyle;
  void setStyle(std::int32_t style);
  std::int32_t getStyle() const { return m_style; }

  // True only while that knob is being dragged.
  bool isLowerKnobSelected() const { return m_lowerKnob.highlighted; }
  bool isUpperKnobSelected() const { return m_upperKnob.highlighted; }

  // Horizontal positions in the control, in device-independent pixels.
  float knobPositionForValue(float value) const;
  float playbackMarkerPositionForValue(float value) const;
  // The track between the lower knob's right edge and the upper knob's left edge: a press there
  // drags the whole range.
  QRectF getHighlightedTrackRect() const;

  // Where the parts lie now, in the control's coordinates.
  QRectF trackRect() const { return m_track.frame; }
  QRectF lowerKnobRect() const { return m_lowerKnob.frame; }
  QRectF upperKnobRect() const { return m_upperKnob.frame; }
  QRectF playbackMarkerRect() const { return m_playbackMarker.frame; }
  bool isPlaybackMarkerVisible() const { return !m_playbackMarker.hidden; }

  QSize sizeHint() const override;

 signals:
  void sliderChanged(bool mouseUp);
  // The parts moved or changed size (after every layout).
  void layoutChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Drag { None, Knob, Range };

  float fraction(float value) const;
  void updateLayerFrames();
  void updateHoverCursor();
  bool startTracking(QPointF point);
  void continueTracking(QPointF previous, QPointF current);
  void stopTracking();

  float m_minimumValue = 0.0f;
  float m_maximumValue = 1.0f;
  float m_minimumGapValue = 0.0f;
  float m_lowerKnobValue = 0.0f;
  float m_upperKnobValue = 1.0f;
  float m_playbackMarkerValue = 0.0f;
  bool m_showPlaybackMarker = false;
  std::int32_t m_style = VQRangeSliderStylePlain;

  // Derived by every layout.
  float m_trackHeight = 0.0f;
  float m_knobHeight = 0.0f;
  float m_knobWidth = 0.0f;
  float m_useableTrackLength = 0.0f;
  float m_playbackMarkerWidth = 0.0f;

  VQRangeSliderTrackLayer m_track;
  VQRangeSliderPlaybackMarkerLayer m_playbackMarker;
  VQRangeSliderKnobLayer m_upperKnob;
  VQRangeSliderKnobLayer m_lowerKnob;

  Drag m_drag = Drag::None;
  QPointF m_lastPoint;
  std::optional<QPointF> m_hoverPoint;
};
