#include "platform/hotkey/XcbConnection.h"

namespace platform::hotkey {

XcbDisplay connectToDisplay() {
  XcbDisplay display;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    display.error = QStringLiteral("No X display is set (DISPLAY is empty).");
    return display;
  }
  int screenNumber = 0;
  XcbConnectionPtr connection(xcb_connect(nullptr, &screenNumber));
  if (!connection || xcb_connection_has_error(connection.get()) != 0) {
    display.error = QStringLiteral("The X display could not be opened.");
    return display;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
    xcb_screen_next(&screens);
  }
  if (screens.rem == 0) {
    display.error = QStringLiteral("The X display has no such screen.");
    return display;
  }
  display.root = screens.data->root;
  display.connection = std::move(connection);
  return display;
}

}  // namespace platform::hotkey
