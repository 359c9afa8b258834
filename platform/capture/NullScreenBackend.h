#pragma once

#include "platform/capture/ScreenBackend.h"

namespace platform::capture {

// Stands in when no screen can be recorded; lists no display and carries the reason.
class NullScreenBackend final : public ScreenBackend {
 public:
  explicit NullScreenBackend(QString reason);
  QString name() const override;
  QString unavailableReason() const override;
  QList<Display> displays() override;
  std::unique_ptr<ScreenStream> makeStream(uint32_t displayId) override;

 private:
  QString m_reason;
};

}  // namespace platform::capture
