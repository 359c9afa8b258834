#include "platform/capture/ScreenBackend.h"

#include "platform/capture/NullScreenBackend.h"
#include "platform/capture/X11ScreenBackend.h"

#include <chrono>

namespace platform::capture {

media::MediaTime captureClockNow() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return media::MediaTime(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), 1000000000);
}

std::shared_ptr<ScreenBackend> makeScreenBackend() {
  const QString wanted = qEnvironmentVariable("KORVA_SCREEN_BACKEND").trimmed().toLower();
  if (wanted == QLatin1String("null")) {
    return std::make_shared<NullScreenBackend>(
        QStringLiteral("Screen recording was turned off for this session."));
  }
  const QString display = qEnvironmentVariable("DISPLAY");
  if (wanted.isEmpty() && display.isEmpty()) {
    return std::make_shared<NullScreenBackend>(
        QStringLiteral("No X display is available, so the screen cannot be recorded."));
  }
  if (!wanted.isEmpty() && wanted != QLatin1String("x11")) {
    return std::make_shared<NullScreenBackend>(
        QStringLiteral("The screen backend \"%1\" is not known.").arg(wanted));
  }
  auto backend = std::make_shared<X11ScreenBackend>(display);
  if (!backend->unavailableReason().isEmpty()) {
    return std::make_shared<NullScreenBackend>(backend->unavailableReason());
  }
  return backend;
}

}  // namespace platform::capture
