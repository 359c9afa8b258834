#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/ImageView.h"

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform::capture {

struct StreamSettings {
  QRect crop;  // relative to the display's top-left corner, in the display's points
  media::MediaTime minFrameDuration = media::MediaTime(1, 60);
  bool capturesCursor = false;
  bool capturesMouseClicks = false;
};

// Receives each frame on the stream's own thread. The pixels are valid only during the call, unless the
// frame has an owner: then they stay valid while a copy of it is held, and the stream takes no new frame
// into that memory meanwhile.
// The time is the capture time on the monotonic clock (see captureClockNow()).
using FrameHandler = std::function<void(const media::ImageView& frame, media::MediaTime captureTime)>;

// Pictures of one display, pushed by the backend at up to 1 / minFrameDuration per second, each the
// size of the crop in points.
class ScreenStream {
 public:
  virtual ~ScreenStream() = default;
  // Returns once the first frame can be taken; fails when the display cannot be recorded.
  virtual Result<void> start(const StreamSettings& settings, FrameHandler handler) = 0;
  // Returns once no handler call runs any more and none will follow.
  virtual void stop() = 0;
  // Frame times that passed without a frame because the stream fell behind, since the last start.
  virtual uint64_t missedFrameCount() const = 0;
};

// The clock frame times are taken on: nanoseconds since an arbitrary start, never going back.
media::MediaTime captureClockNow();

}  // namespace platform::capture
