#pragma once

class QMouseEvent;
class QWidget;

// The press, release-inside and hover bookkeeping the self-drawn buttons share. A click is a
// left-button press followed by its release inside the widget; the second press of a double click
// is a press of its own. Every mouse event handed here is taken (accepted), so pressing or dragging
// on a button never reaches the window beneath and never moves it. The widget forwards its event
// handlers and reads the state back when it paints; each change repaints the widget. Both looks
// also end when the pointer goes without the widget hearing of it (see PointerWatch).
class PressTracker {
 public:
  enum class AfterClick {
    KeepHover,
    // The hovered look goes away after every click until the pointer leaves and enters again.
    EndHover,
  };

  explicit PressTracker(QWidget* widget, AfterClick afterClick = AfterClick::KeepHover);

  AfterClick afterClick() const { return m_afterClick; }
  void setAfterClick(AfterClick afterClick) { m_afterClick = afterClick; }

  bool isPressed() const { return m_pressed; }
  bool isHovered() const { return m_hovered; }

  // From mousePressEvent (and mouseDoubleClickEvent).
  void press(QMouseEvent* event);
  // From mouseReleaseEvent: true when the left button comes up inside the widget, i.e. a click.
  [[nodiscard]] bool release(QMouseEvent* event);
  // From mouseMoveEvent, and for presses of a control that takes no clicks: taken, not tracked.
  static void swallow(QMouseEvent* event);
  // From enterEvent / leaveEvent.
  void enter();
  void leave();
  // The pointer went without a leave (a menu or window took it): neither pressed nor hovered.
  void pointerGone();

 private:
  void setHovered(bool hovered);

  QWidget* m_widget;
  AfterClick m_afterClick;
  bool m_pressed = false;
  bool m_hovered = false;
};
