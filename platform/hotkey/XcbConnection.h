#pragma once

// Private to platform/hotkey: owns a connection to the X display named by $DISPLAY.

#include <xcb/xcb.h>

#include <QString>

#include <memory>

namespace platform::hotkey {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct XcbFree {
  void operator()(void* pointer) const { free(pointer); }
};
template <typename T>
using XcbReplyPtr = std::unique_ptr<T, XcbFree>;

struct XcbDisplay {
  XcbConnectionPtr connection;
  xcb_window_t root = 0;
  QString error;  // why there is no connection
};

// Connects to $DISPLAY; no connection (and a reason) when there is no display or it refuses.
XcbDisplay connectToDisplay();

}  // namespace platform::hotkey
