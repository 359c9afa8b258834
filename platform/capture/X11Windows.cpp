#include "platform/capture/X11Windows.h"

#include "platform/capture/XcbHandles.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace platform::capture {
namespace {

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The ancestor of `window` that is a child of the root window: the window manager's frame, or the
// window itself when it is not reparented.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_window_t current = window;
  for (int depth = 0; depth < 16; ++depth) {
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
    if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
      return current;
    }
    current = tree->parent;
  }
  return current;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

void stackBelow(QWindow* window, QWindow* above) {
  xcb_connection_t* c = connection();
  if (c == nullptr || window == nullptr || above == nullptr || window->winId() == 0 || above->winId() == 0) {
    return;
  }
  const auto own = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t sibling = topLevelOf(c, static_cast<xcb_window_t>(above->winId()));
  if (sibling == own) {
    return;
  }
  const uint32_t values[] = {sibling, XCB_STACK_MODE_BELOW};
  xcb_configure_window(c, own, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(c);
}

void setOnAllWorkspacesAndSkipped(QWindow* window) {
  xcb_connection_t* c = connection();
  if (c == nullptr || window == nullptr || window->winId() == 0) {
    return;
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t wmState = atom(c, "_NET_WM_STATE");
  const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                               atom(c, "_NET_WM_STATE_SKIP_PAGER")};
  // The manager reads the properties of a window that is not mapped yet, and takes requests for one
  // that is: both are made, so it works before and after the window is shown.
  xcb_change_property(c, XCB_PROP_MODE_APPEND, id, wmState, XCB_ATOM_ATOM, 32, 3, states);
  const uint32_t everyDesktop = 0xFFFFFFFFu;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                      &everyDesktop);
  for (xcb_atom_t state : states) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = wmState;
    message.data.data32[0] = 1;  // add
    message.data.data32[1] = state;
    message.data.data32[3] = 1;  // from an application
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
  }
  xcb_client_message_event_t desktop{};
  desktop.response_type = XCB_CLIENT_MESSAGE;
  desktop.format = 32;
  desktop.window = id;
  desktop.type = atom(c, "_NET_WM_DESKTOP");
  desktop.data.data32[0] = everyDesktop;
  desktop.data.data32[1] = 1;
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&desktop));
  xcb_flush(c);
}

}  // namespace platform::capture
