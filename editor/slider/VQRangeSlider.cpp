#include "editor/slider/VQRangeSlider.h"

#include "ui/palette/KORVAColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr float kPlainKnobWidth = 10.0f;
constexpr float kTrimKnobWidth = 15.0f;
// Share of the control's height the Trim track fills, at its bottom.
constexpr float kTrimTrackShare = 0.65f;

// A frame contains a point on its left and top edges but not on its right and bottom ones, so
// touching knobs never both claim a point.
bool contains(const QRectF& frame, QPointF point) {
  return point.x() >= frame.left() && point.x() < frame.right() && point.y() >= frame.top() &&
         point.y() < frame.bottom();
}
}  // namespace

VQRangeSlider::VQRangeSlider(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);  // the knobs' resize cursor follows the pointer
  setFocusPolicy(Qt::NoFocus);
  m_playbackMarker.color = KORVAColors::KORVARedColor();
  m_playbackMarker.hidden = true;
  updateLayerFrames();
}

VQRangeSlider::~VQRangeSlider() = default;

QSize VQRangeSlider::sizeHint() const { return QSize(200, 30); }

void VQRangeSlider::setKnobValues(float minimum, float maximum, float lower, float upper) {
  m_minimumValue = minimum;
  m_maximumValue = maximum;
  m_lowerKnobValue = lower;
  m_upperKnobValue = upper;
  updateLayerFrames();
}

void VQRangeSlider::setKnobValues(float lower, float upper) {
  m_lowerKnobValue = lower;
  m_upperKnobValue = upper;
  updateLayerFrames();
}

void VQRangeSlider::setMinimumValue(float value) {
  m_minimumValue = value;
  updateLayerFrames();
}

void VQRangeSlider::setMaximumValue(float value) {
  m_maximumValue = value;
  updateLayerFrames();
}

void VQRangeSlider::setMinimumGapValue(float value) { m_minimumGapValue = value; }

void VQRangeSlider::setLowerKnobValue(float value) {
  m_lowerKnobValue = value;
  updateLayerFrames();
}

void VQRangeSlider::setUpperKnobValue(float value) {
  m_upperKnobValue = value;
  updateLayerFrames();
}

void VQRangeSlider::setShowPlaybackMarker(bool show) {
  m_showPlaybackMarker = show;
  m_playbackMarker.hidden = !show;
  update();
}

void VQRangeSlider::setPlaybackMarkerValue(float value) {
  m_playbackMarkerValue = value;
  updateLayerFrames();
}

void VQRangeSlider::setStyle(std::int32_t style) {
  m_style = style;
  const bool trim = style == VQRangeSliderStyleTrim;
  m_track.highlightPattern = trim;
  m_track.trackHighlightColour = KORVAColors::KORVADarkPurpleColor();
  m_upperKnob.setKnobStyle(trim ? VQRangeSliderKnobStyleRight : VQRangeSliderKnobStylePlain);
  m_lowerKnob.setKnobStyle(trim ? VQRangeSliderKnobStyleLeft : VQRangeSliderKnobStylePlain);
  updateLayerFrames();
}

float VQRangeSlider::fraction(float value) const {
  const float range = m_maximumValue - m_minimumValue;
  // Undefined for an empty range; 0 keeps every frame finite.
  return range != 0.0f ? (value - m_minimumValue) / range : 0.0f;
}

float VQRangeSlider::knobPositionForValue(float value) const {
  return fraction(value) * m_useableTrackLength + m_knobWidth * 0.5f;
}

float VQRangeSlider::playbackMarkerPositionForValue(float value) const {
  return fraction(value) * m_useableTrackLength;
}

QRectF VQRangeSlider::getHighlightedTrackRect() const {
  const qreal start = m_lowerKnob.frame.x() + m_lowerKnob.frame.width();
  return QRectF(start, m_track.frame.y(), m_upperKnob.frame.x() - start, m_track.frame.height());
}

// The layout, in top-left coordinates: a part whose bottom edge lies at b above the control's bottom
// and which is h high has its top at H - b - h.
void VQRangeSlider::updateLayerFrames() {
  const auto W = static_cast<float>(width());
  const auto H = static_cast<float>(height());
  const bool trim = m_style == VQRangeSliderStyleTrim;

  m_knobWidth = trim ? kTrimKnobWidth : kPlainKnobWidth;
  m_useableTrackLength = trim ? W - 2.0f * m_knobWidth : W - m_knobWidth;
  m_trackHeight = trim ? kTrimTrackShare * H : H;
  m_knobHeight = trim ? H - m_trackHeight * 0.5f : m_trackHeight;
  m_playbackMarkerWidth = m_knobWidth * 0.5f;

  const float kw = m_knobWidth;
  const float upper = knobPositionForValue(m_upperKnobValue);
  const float lower = knobPositionForValue(m_lowerKnobValue);
  const float marker = playbackMarkerPositionForValue(m_playbackMarkerValue);
  if (trim) {
    // The handles stand on the upper half of the track and rise to the top of the control.
    const float knobTop = H - m_trackHeight * 0.5f - m_knobHeight;
    m_upperKnob.frame = QRectF(upper + kw * 0.5f, knobTop, kw, m_knobHeight);
    m_lowerKnob.frame = QRectF(lower - kw * 0.5f, knobTop, kw, m_knobHeight);
    m_playbackMarker.frame = QRectF(marker - m_playbackMarkerWidth * 0.5f + kw, H - m_trackHeight,
                                    m_playbackMarkerWidth, m_trackHeight);
    m_track.frame = QRectF(kw, H - m_trackHeight, W - 2.0f * kw, m_trackHeight);
  } else {
    m_upperKnob.frame = QRectF(upper - kw, H - m_knobHeight, kw, m_knobHeight);
    m_lowerKnob.frame = QRectF(lower, H - m_knobHeight, kw, m_knobHeight);
    m_playbackMarker.frame = QRectF(marker - m_playbackMarkerWidth * 0.5f + kw * 0.5f, H - m_trackHeight,
                                    m_playbackMarkerWidth, m_trackHeight);
    m_track.frame = QRectF(0, H - m_trackHeight, W, m_trackHeight);
  }
  m_track.highlightStart = fraction(m_lowerKnobValue);
  m_track.highlightEnd = fraction(m_upperKnobValue);
  update();
  updateHoverCursor();
  emit layoutChanged();
}

// Uses the pointer's last reported place rather than asking the display: the marker moves this
// control's layout at every frame of playback.
void VQRangeSlider::updateHoverCursor() {
  if (m_drag != Drag::None || !m_hoverPoint || !underMouse()) {
    return;
  }
  const QPointF point = *m_hoverPoint;
  if (contains(m_lowerKnob.frame, point) || contains(m_upperKnob.frame, point)) {
    setCursor(Qt::SizeHorCursor);
  } else {
    unsetCursor();
  }
}

bool VQRangeSlider::startTracking(QPointF point) {
  VQRangeSliderKnobLayer* knob = nullptr;
  // The lower knob lies on top, so it wins where the two overlap.
  if (contains(m_lowerKnob.frame, point)) {
    knob = &m_lowerKnob;
  } else if (contains(m_upperKnob.frame, point)) {
    knob = &m_upperKnob;
  }
  if (knob != nullptr) {
    knob->highlighted = true;
    m_drag = Drag::Knob;
    setCursor(Qt::SizeHorCursor);
  } else if (contains(getHighlightedTrackRect(), point)) {
    m_drag = Drag::Range;
    setCursor(Qt::ClosedHandCursor);
  } else {
    if (m_showPlaybackMarker) {
      m_playbackMarker.hidden = false;
      update();
    }
    return false;
  }
  if (m_showPlaybackMarker) {
    m_playbackMarker.hidden = true;
  }
  update();
  return true;
}

void VQRangeSlider::continueTracking(QPointF previous, QPointF current) {
  const float U = m_useableTrackLength;
  const float range = m_maximumValue - m_minimumValue;
  // Positions are undefined here; a drag must not write infinities or NaN into the values.
  if (!(U > 0.0f) || range == 0.0f) {
    return;
  }
  // Steps are incremental: a knob held at a limit does not remember how far the mouse went beyond it.
  const float d = static_cast<float>(current.x() - previous.x()) / U * range;
  const float gap = m_style == VQRangeSliderStyleTrim ? m_minimumGapValue : m_knobWidth / U;
  // The gap holds the knobs apart, the ends hold them in: where the gap is wider than the whole
  // range (a clip shorter than the least trim), the ends win and the knob stays where it is.
  if (m_lowerKnob.highlighted) {
    setLowerKnobValue(std::max(m_minimumValue, std::min(m_lowerKnobValue + d, m_upperKnobValue - gap)));
  } else if (m_upperKnob.highlighted) {
    setUpperKnobValue(std::min(m_maximumValue, std::max(m_upperKnobValue + d, m_lowerKnobValue + gap)));
  } else if (m_lowerKnobValue + d > m_minimumValue && m_upperKnobValue + d < m_maximumValue) {
    // The range stops short of the ends rather than being squeezed against them.
    setLowerKnobValue(m_lowerKnobValue + d);
    setUpperKnobValue(m_upperKnobValue + d);
  }
  updateLayerFrames();
}

void VQRangeSlider::stopTracking() {
  m_lowerKnob.highlighted = false;
  m_upperKnob.highlighted = false;
  m_drag = Drag::None;
  if (m_showPlaybackMarker) {
    m_playbackMarker.hidden = false;
  }
  setCursor(Qt::ArrowCursor);
  update();
}

void VQRangeSlider::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  m_track.paint(painter);
  m_playbackMarker.paint(painter);
  m_upperKnob.paint(painter);
  m_lowerKnob.paint(painter);
}

void VQRangeSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateLayerFrames();
}

void VQRangeSlider::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden control gets no mouse-up: end the drag so no knob stays selected. Nothing is emitted,
  // since hiding also happens while the control and its owner are being destroyed.
  if (m_drag != Drag::None) {
    stopTracking();
  }
}

void VQRangeSlider::mousePressEvent(QMouseEvent* event) {
  // Every press is taken, so none reaches a window that moves by presses its children leave.
  event->accept();
  if (event->button() != Qt::LeftButton || m_drag != Drag::None) {
    return;
  }
  m_lastPoint = event->position();
  startTracking(m_lastPoint);
}

void VQRangeSlider::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  m_hoverPoint = event->position();
  updateHoverCursor();
}

void VQRangeSlider::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_hoverPoint.reset();
}

void VQRangeSlider::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = event->position();
  m_hoverPoint = point;
  if (m_drag == Drag::None) {
    updateHoverCursor();
    return;
  }
  continueTracking(m_lastPoint, point);
  m_lastPoint = point;
  emit sliderChanged(false);
}

void VQRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || m_drag == Drag::None) {
    return;
  }
  // The release may come at a point the last move did not report.
  const QPointF point = event->position();
  m_hoverPoint = point;
  if (point.x() != m_lastPoint.x()) {
    continueTracking(m_lastPoint, point);
  }
  stopTracking();
  emit sliderChanged(true);
}

#include "moc_VQRangeSlider.cpp"
