#include "platform/capture/X11ScreenBackend.h"

#include "platform/capture/X11ScreenStream.h"
#include "platform/capture/XcbHandles.h"

namespace platform::capture {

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
  QList<Display> result;
  int preferred = 0;
  XcbConnectionPtr connection = connectToDisplay(m_displayName, &preferred, nullptr);
  if (!connection) {
    return result;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (uint32_t number = 0; it.rem; ++number, xcb_screen_next(&it)) {
    Display display;
    display.id = number + 1;
    display.frame = QRect(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
    display.scaleFactor = 1.0;
    result.append(display);
  }
  return result;
}

std::unique_ptr<ScreenStream> X11ScreenBackend::makeStream(uint32_t displayId) {
  for (const Display& display : displays()) {
    if (display.id == displayId) {
      return std::make_unique<X11ScreenStream>(m_displayName, static_cast<int>(displayId - 1));
    }
  }
  return nullptr;
}

} // namespace platform::capture
