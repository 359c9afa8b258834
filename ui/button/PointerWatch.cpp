/*
 * A single application-wide Watcher, made on first use as a child of the application object, sees
 * every event through an application event filter. Mouse events record the last global pointer
 * position. Button releases, top-level show and hide, activation changes and application state
 * changes each schedule a check for the next turn of the event loop, and several triggers in one
 * turn share one check. The check drops entries whose widget is gone, finds the pointer and the
 * widget under it, and calls pointerGone for each watched widget the pointer is not over.
 * PointerWatch::watch is the only way in.
 */
#include "ui/button/PointerWatch.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

class Watcher : public QObject {
 public:
  static Watcher& shared() {
    // A QPointer, so after the application deletes the Watcher, a later call makes a new one
    // instead of using a dangling pointer.
    static QPointer<Watcher> watcher;
    if (!watcher) watcher = new Watcher(QCoreApplication::instance());
    return *watcher;
  }

  void watch(QWidget* widget, std::function<void()> pointerGone) {
    // Nothing checks for duplicates: a widget watched twice gets both callbacks.
    m_watched.push_back({widget, std::move(pointerGone)});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
        // Kept for platforms where QCursor::pos cannot be asked.
        m_lastEventPosition = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        break;
      case QEvent::MouseButtonRelease:
        m_lastEventPosition = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        scheduleCheck();
        break;
      case QEvent::Show:
      case QEvent::Hide:
        // Child widgets showing or hiding are ignored; only a window changes what lies under the
        // pointer.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
          scheduleCheck();
        }
        break;
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::ApplicationStateChange:
        scheduleCheck();
        break;
      default:
        break;
    }
    // The filter only observes, so every event still reaches its target.
    return false;
  }

 private:
  struct Entry {
    QPointer<QWidget> widget;
    std::function<void()> pointerGone;
  };

  explicit Watcher(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

  void scheduleCheck() {
    // For example, a release and a window hide in the same turn lead to one check, not two.
    if (m_checkScheduled) return;
    m_checkScheduled = true;
    // After the change has been handled: a window shown has been laid out, a release delivered.
    QTimer::singleShot(0, this, [this] { check(); });
  }

  void check() {
    // Cleared first so a trigger raised during the callbacks schedules a fresh check.
    m_checkScheduled = false;
    m_watched.erase(
        std::remove_if(m_watched.begin(), m_watched.end(), [](const Entry& e) { return !e.widget; }),
        m_watched.end());
    if (m_watched.empty()) return;
    // Where the pointer really is; a platform without a pointer of its own (offscreen) knows only
    // what the last mouse event said.
    const bool asked = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                       QGuiApplication::platformName() != QLatin1String("minimal");
    const QPoint pointer = asked ? QCursor::pos() : m_lastEventPosition;
    // The deepest visible application widget at that point, across all windows, or null when none
    // is there.
    QWidget* top = QApplication::widgetAt(pointer);
    // A callback may watch more widgets: go over those watched now.
    const std::vector<Entry> watched = m_watched;
    for (const Entry& entry : watched) {
      QWidget* widget = entry.widget;
      if (widget == nullptr) continue;
      // Inside the widget's rect is not enough: if a popup menu covers that point, top is the menu
      // and pointerGone runs.
      const bool over = widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(pointer)) &&
                        top != nullptr && (top == widget || widget->isAncestorOf(top));
      // Runs on every check while the pointer stays away, not just once, so the callback must
      // allow repeats.
      if (!over) entry.pointerGone();
    }
  }

  std::vector<Entry> m_watched;
  bool m_checkScheduled = false;
  QPoint m_lastEventPosition;
};

}  // namespace

namespace PointerWatch {

void watch(QWidget* widget, std::function<void()> pointerGone) {
  // Without an application object no event filter can be installed, so the call does nothing.
  if (widget == nullptr || QCoreApplication::instance() == nullptr) return;
  Watcher::shared().watch(widget, std::move(pointerGone));
}

}  // namespace PointerWatch
