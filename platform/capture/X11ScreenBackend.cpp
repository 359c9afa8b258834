#include "platform/capture/X11ScreenBackend.h"

#include "platform/capture/X11ScreenStream.h"
#include "platform/capture/XcbHandles.h"

#include <xcb/randr.h>

#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace platform::capture {
namespace {

struct Monitor {
  int screenNumber = 0;
  QRect pixels;
  QString name;
};

QString atomName(xcb_connection_t* c, xcb_atom_t atom) {
  XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!reply) {
    return {};
  }
  return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// The active RandR monitors of every X screen; a screen without any is one monitor.
QList<Monitor> monitorsOf(xcb_connection_t* c) {
  QList<Monitor> monitors;
  bool randr = false;
  if (const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id)) {
    if (extension->present) {
      XcbReply<xcb_randr_query_version_reply_t> version(
          xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
      randr = version && (version->major_version > 1 || version->minor_version >= 5);
    }
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int number = 0; it.rem; ++number, xcb_screen_next(&it)) {
    const QRect whole(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
    qsizetype found = 0;
    if (randr) {
      XcbReply<xcb_randr_get_monitors_reply_t> reply(
          xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, it.data->root, 1), nullptr));
      if (reply) {
        for (auto m = xcb_randr_get_monitors_monitors_iterator(reply.get()); m.rem;
             xcb_randr_monitor_info_next(&m)) {
          const QRect pixels = QRect(m.data->x, m.data->y, m.data->width, m.data->height).intersected(whole);
          if (pixels.width() > 0 && pixels.height() > 0) {
            monitors.append(Monitor{number, pixels, atomName(c, m.data->name)});
            ++found;
          }
        }
      }
    }
    if (found == 0) {
      monitors.append(Monitor{number, whole, QString()});
    }
  }
  return monitors;
}

// The application's screen showing `monitor`: Qt names its screens after the RandR monitors and
// keeps each screen's top-left corner where the monitor's is, whatever the scale.
QScreen* screenFor(const Monitor& monitor) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (!monitor.name.isEmpty() && screen->name() == monitor.name) {
      return screen;
    }
  }
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().topLeft() == monitor.pixels.topLeft()) {
      return screen;
    }
  }
  return nullptr;
}

bool onTheApplicationsThread() {
  return qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread() &&
         QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

X11ScreenBackend::X11ScreenBackend(QString displayName) : m_displayName(std::move(displayName)) {
  if (m_displayName.isEmpty()) {
    m_displayName = qEnvironmentVariable("DISPLAY");
  }
  int screen = 0;
  if (!connectToDisplay(m_displayName, &screen, &m_reason)) {
    m_reason += QStringLiteral(" The screen cannot be recorded.");
  }
}

QString X11ScreenBackend::name() const { return QStringLiteral("x11"); }
QString X11ScreenBackend::unavailableReason() const { return m_reason; }

QList<Display> X11ScreenBackend::displays() {
  int preferred = 0;
  XcbConnectionPtr connection = connectToDisplay(m_displayName, &preferred, nullptr);
  if (!connection) {
    return {};
  }
  const QList<Monitor> monitors = monitorsOf(connection.get());
  const bool scaled = onTheApplicationsThread();
  std::lock_guard lock(m_mutex);
  QList<Display> result;
  QList<int> screenNumbers;
  for (const Monitor& monitor : monitors) {
    Display display;
    display.id = static_cast<uint32_t>(result.size() + 1);
    display.frame = monitor.pixels;
    display.pixelFrame = monitor.pixels;
    if (scaled) {
      if (QScreen* screen = screenFor(monitor)) {
        display.frame = screen->geometry();
        display.scaleFactor = screen->devicePixelRatio();
      }
    } else {
      // Off the application's thread: the scale last seen for this monitor.
      for (const Display& last : m_lastDisplays) {
        if (last.pixelFrame == monitor.pixels) {
          display.frame = last.frame;
          display.scaleFactor = last.scaleFactor;
        }
      }
    }
    result.append(display);
    screenNumbers.append(monitor.screenNumber);
  }
  m_lastDisplays = result;
  m_lastScreenNumbers = screenNumbers;
  return result;
}

std::unique_ptr<ScreenStream> X11ScreenBackend::makeStream(uint32_t displayId) {
  const QList<Display> current = displays();
  std::lock_guard lock(m_mutex);
  for (qsizetype i = 0; i < current.size(); ++i) {
    if (current[i].id == displayId) {
      return std::make_unique<X11ScreenStream>(m_displayName, m_lastScreenNumbers.value(i),
                                               current[i].pixelFrame, current[i].scaleFactor);
    }
  }
  return nullptr;
}

}  // namespace platform::capture
