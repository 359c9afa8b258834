#pragma once

#include "platform/media/core/MediaTime.h"

#include <QRect>

#include <cstdint>
#include <mutex>

namespace platform::capture {

// What to record of one display: the crop, the pace and whether pointer and clicks are drawn.
// Settings may be changed from any thread; a running session reads them when it starts.
class ScreenInput {
 public:
  explicit ScreenInput(uint32_t displayId);

  uint32_t displayId() const { return m_displayId; }

  QRect cropRect() const;  // relative to the display's top-left corner
  void setCropRect(const QRect& rect);
  media::MediaTime minFrameDuration() const;  // 1/60 s unless set
  void setMinFrameDuration(media::MediaTime duration);
  double scaleFactor() const;
  void setScaleFactor(double factor);
  bool capturesCursor() const;
  void setCapturesCursor(bool captures);
  bool capturesMouseClicks() const;
  void setCapturesMouseClicks(bool captures);

 private:
  const uint32_t m_displayId;
  mutable std::mutex m_mutex;
  QRect m_cropRect;
  media::MediaTime m_minFrameDuration{1, 60};
  double m_scaleFactor = 1.0;
  bool m_capturesCursor = false;
  bool m_capturesMouseClicks = false;
};

}  // namespace platform::capture
