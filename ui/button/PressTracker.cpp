/*
 * Keeps the pressed and hovered flags for one widget. The widget's event handlers call press,
 * release, enter and leave, and PointerWatch calls pointerGone. Each change calls update so the
 * widget repaints from the new state.
 */
#include "ui/button/PressTracker.h"

#include "ui/button/PointerWatch.h"

#include <QMouseEvent>
#include <QWidget>

PressTracker::PressTracker(QWidget* widget, AfterClick afterClick)
    : m_widget(widget), m_afterClick(afterClick) {
  PointerWatch::watch(widget, [this] { pointerGone(); });
}

void PressTracker::pointerGone() {
  // Repeated checks while the pointer stays away then cost no repaint.
  if (!m_pressed && !m_hovered) {
    return;
  }
  m_pressed = false;
  m_hovered = false;
  m_widget->update();
}

void PressTracker::press(QMouseEvent* event) {
  // Accepted even for other buttons so no press reaches the window beneath.
  event->accept();
  if (event->button() != Qt::LeftButton) {
    return;
  }
  m_pressed = true;
  m_widget->update();
}

bool PressTracker::release(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) {
    return false;
  }
  m_pressed = false;
  if (m_afterClick == AfterClick::EndHover) {
    m_hovered = false;
  }
  m_widget->update();
  // The position is widget-local: on an 80-wide button, a release at x 95 after dragging out
  // returns false, so there is no click.
  return m_widget->rect().contains(event->position().toPoint());
}

void PressTracker::swallow(QMouseEvent* event) { event->accept(); }

void PressTracker::enter() { setHovered(true); }

void PressTracker::leave() { setHovered(false); }

void PressTracker::setHovered(bool hovered) {
  m_hovered = hovered;
  m_widget->update();
}
