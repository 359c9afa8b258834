#pragma once

#include "platform/capture/ScreenBackend.h"

#include <mutex>

namespace platform::capture {

// Records the monitors of an X server: each RandR monitor of each X screen is one display (the
// whole screen when RandR names none). Where the program's windows are scaled (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, the desktop's font resolution), a display's frame is in the windows'
// points and its scale factor turns them into the screen's pixels; the scale is read from the
// application's screens on the main thread and remembered for streams made on other threads.
class X11ScreenBackend final : public ScreenBackend {
 public:
  // `displayName` as in DISPLAY; empty uses DISPLAY.
  explicit X11ScreenBackend(QString displayName);
  QString name() const override;
  QString unavailableReason() const override;
  QList<Display> displays() override;
  std::unique_ptr<ScreenStream> makeStream(uint32_t displayId) override;

 private:
  QString m_displayName;
  QString m_reason;
  std::mutex m_mutex;
  QList<Display> m_lastDisplays;   // guarded by m_mutex
  QList<int> m_lastScreenNumbers;  // the X screen of each of m_lastDisplays
};

}  // namespace platform::capture
