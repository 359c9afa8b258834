#include "ui/titlebar/VQTitleBarButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
QColor rgb(double r, double g, double b) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
}
}  // namespace

VQTitleBarButton::VQTitleBarButton(QWidget* parent) : QWidget(parent) {
  m_inactiveBackgroundColor = rgb(0.55, 0.55, 0.57);
  m_inactiveStrokeColor = rgb(0.44, 0.44, 0.46);
  m_activeBackgroundColor = m_inactiveBackgroundColor;
  m_activeStrokeColor = m_inactiveStrokeColor;
  m_iconColor = rgb(0.15, 0.15, 0.17);
  setFocusPolicy(Qt::NoFocus);
}

void VQTitleBarButton::setIcon(std::int32_t icon) {
  m_icon = icon;
  update();
}

void VQTitleBarButton::setIsActive(bool active) {
  m_isActive = active;
  update();
}

void VQTitleBarButton::setClicksEnabled(bool enabled) {
  m_clicksEnabled = enabled;
  update();
}

void VQTitleBarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QColor ring = m_inactiveStrokeColor;
  QColor disc = m_inactiveBackgroundColor;
  if (m_clicksEnabled && m_isActive) {
    ring = m_activeStrokeColor;
    disc = isClicked() ? m_activeStrokeColor : m_activeBackgroundColor;
  }
  const QRectF bounds(rect());
  painter.setPen(Qt::NoPen);
  painter.setBrush(ring);
  painter.drawEllipse(bounds);
  painter.setBrush(disc);
  painter.drawEllipse(bounds.adjusted(1.0, 1.0, -1.0, -1.0));

  if (!m_clicksEnabled || !m_isActive) {
    return;
  }
  QPen pen(m_iconColor, 2.0);
  pen.setCapStyle(Qt::FlatCap);
  switch (m_icon) {
    case VQTitleBarButtonIconClose: {
      const QRectF r = bounds.adjusted(4.0, 4.0, -4.0, -4.0);
      painter.setPen(pen);
      painter.drawLine(r.topLeft(), r.bottomRight());
      painter.drawLine(r.bottomLeft(), r.topRight());
      break;
    }
    case VQTitleBarButtonIconMinimize: {
      const QRectF r = bounds.adjusted(3.0, 3.0, -3.0, -3.0);
      painter.setPen(pen);
      painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
      break;
    }
    case VQTitleBarButtonIconMaximize: {
      // The two halves of the inner square on either side of its top-left to bottom-right diagonal,
      // pushed apart by a point each (y grows downwards here).
      const QRectF r = bounds.adjusted(4.0, 4.0, -4.0, -4.0);
      painter.setPen(Qt::NoPen);
      painter.setBrush(m_iconColor);
      QPainterPath upper;
      upper.moveTo(r.topLeft() + QPointF(1, -1));
      upper.lineTo(r.bottomRight() + QPointF(1, -1));
      upper.lineTo(r.topRight() + QPointF(1, -1));
      upper.closeSubpath();
      QPainterPath lower;
      lower.moveTo(r.topLeft() + QPointF(-1, 1));
      lower.lineTo(r.bottomRight() + QPointF(-1, 1));
      lower.lineTo(r.bottomLeft() + QPointF(-1, 1));
      lower.closeSubpath();
      painter.drawPath(upper);
      painter.drawPath(lower);
      break;
    }
    default:
      break;
  }
}

void VQTitleBarButton::mousePressEvent(QMouseEvent* event) {
  if (!m_clicksEnabled) {
    PressTracker::swallow(event);  // never starts a window drag
    return;
  }
  m_press.press(event);
}

void VQTitleBarButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_clicksEnabled) {
    PressTracker::swallow(event);
    return;
  }
  if (m_press.release(event) && m_delegate != nullptr) {
    m_delegate->titleBarButtonClicked(this);
  }
}

void VQTitleBarButton::mouseMoveEvent(QMouseEvent* event) { PressTracker::swallow(event); }

#include "moc_VQTitleBarButton.cpp"
