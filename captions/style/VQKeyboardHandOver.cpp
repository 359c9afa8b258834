/*
 * Sends keyboard events meant for the program's other windows to one widget while that widget's
 * window waits to become the focus window. begin() installs an application-wide event filter and
 * follows focusWindowChanged. eventFilter passes key, shortcut and input method events to
 * forward(), which sends a copy to the target. A press in another window, or the target's window
 * hiding, calls end(). end() removes the filter, drops the connection and clears both pointers; it
 * may be called any number of times.
 */
#include "captions/style/VQKeyboardHandOver.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <memory>

namespace {

// The top-level window an event's receiver belongs to: a window itself (which gets the display's
// keys first), or a widget's window.
QWindow* windowOf(QObject* receiver) {
  if (receiver->isWindowType()) {
    return static_cast<QWindow*>(receiver);
  }
  if (receiver->isWidgetType()) {
    return static_cast<QWidget*>(receiver)->window()->windowHandle();
  }
  return nullptr;
}

}  // namespace

VQKeyboardHandOver::VQKeyboardHandOver(QObject* parent) : QObject(parent) {}

VQKeyboardHandOver::~VQKeyboardHandOver() { end(); }

void VQKeyboardHandOver::begin(QWidget* target) {
  // A second begin replaces the first, leaving one filter and one connection.
  end();
  if (target == nullptr || target->window()->windowHandle() == nullptr ||
      QGuiApplication::focusWindow() == target->window()->windowHandle()) {
    return;
  }
  m_target = target;
  m_source = QGuiApplication::focusWindow();
  QCoreApplication::instance()->installEventFilter(this);
  m_focusConnection =
      connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &VQKeyboardHandOver::focusWindowChanged);
}

void VQKeyboardHandOver::end() {
  // The application may already be gone when the destructor runs.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeEventFilter(this);
  }
  disconnect(m_focusConnection);
  m_target = nullptr;
  m_source = nullptr;
}

QWindow* VQKeyboardHandOver::targetWindow() const {
  return m_target ? m_target->window()->windowHandle() : nullptr;
}

void VQKeyboardHandOver::focusWindowChanged(QWindow* now) {
  if (now == nullptr) {
    // The keyboard is between two windows.
    return;
  }
  if (now == targetWindow()) {
    end();
  } else if (!m_source) {
    m_source = now;
  } else if (now != m_source) {
    end();
  }
}

bool VQKeyboardHandOver::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
      return forward(watched, event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
      // Presses in the target's own window keep the hand-over going.
      if (QWindow* window = windowOf(watched); window != nullptr && window != targetWindow()) {
        end();
      }
      break;
    case QEvent::Hide:
      if (m_target && watched == m_target->window()) {
        end();
      }
      break;
    default:
      break;
  }
  // The event itself goes on to its receiver.
  return false;
}

bool VQKeyboardHandOver::forward(QObject* receiver, QEvent* event) {
  QWindow* target = targetWindow();
  // The target was deleted or lost its native window.
  if (target == nullptr) {
    end();
    return false;
  }
  QWindow* window = windowOf(receiver);
  // Events to the target's own window (the forwarded copies among them) go their way.
  if (window == nullptr || window == target || QApplication::activePopupWidget() != nullptr) {
    return false;
  }
  // Returning true stops the original; its accepted flag is copied back so the sender sees whether
  // the target took it.
  const std::unique_ptr<QEvent> copy(event->clone());
  QCoreApplication::sendEvent(m_target, copy.get());
  event->setAccepted(copy->isAccepted());
  return true;
}

#include "moc_VQKeyboardHandOver.cpp"
