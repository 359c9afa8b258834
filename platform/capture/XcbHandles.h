#pragma once

// Owning wrappers for XCB connections and replies; only the X11 backend includes this.

#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>

namespace platform::capture {

struct XcbConnectionDeleter {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbConnectionDeleter>;

struct XcbFreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFreeDeleter>;

// Connects to `displayName` (DISPLAY when empty); null with `error` set on failure.
inline XcbConnectionPtr connectToDisplay(const QString& displayName, int* preferredScreen, QString* error) {
  const QByteArray name = displayName.toLocal8Bit();
  XcbConnectionPtr connection(xcb_connect(name.isEmpty() ? nullptr : name.constData(), preferredScreen));
  if (!connection || xcb_connection_has_error(connection.get())) {
    if (error) {
      *error = QStringLiteral("The X display \"%1\" cannot be reached.").arg(displayName);
    }
    return nullptr;
  }
  return connection;
}

inline xcb_screen_t* screenAt(xcb_connection_t* connection, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
    if (i == number) {
      return it.data;
    }
  }
  return nullptr;
}

}  // namespace platform::capture
