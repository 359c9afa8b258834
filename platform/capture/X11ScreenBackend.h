#pragma once

#include "platform/capture/ScreenBackend.h"

namespace platform::capture {

// Records the screens of an X server: each X screen is one display (id = screen number + 1).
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
};

} // namespace platform::capture
