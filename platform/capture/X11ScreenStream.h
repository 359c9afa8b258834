#pragma once

#include "platform/capture/ScreenStream.h"

#include <memory>

namespace platform::capture {

// Grabs a rectangle of one monitor of an X screen through shared memory on a thread of its own,
// paced to the minimum frame duration; draws the pointer (XFixes) and click rings (XInput 2 raw
// button events) when asked. A frame that falls behind its time is skipped rather than caught up.
// The crop is in points of the monitor; the pixels under it are grabbed and, on a scaled monitor,
// brought to the crop's size in points.
class X11ScreenStream final : public ScreenStream {
 public:
  // `pixelFrame`: the monitor in the screen's pixels (empty: the whole screen); `scaleFactor`: its
  // pixels per point.
  X11ScreenStream(QString displayName, int screenNumber, QRect pixelFrame = QRect(),
                  double scaleFactor = 1.0);
  ~X11ScreenStream() override;

  Result<void> start(const StreamSettings& settings, FrameHandler handler) override;
  void stop() override;
  uint64_t missedFrameCount() const override;

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace platform::capture
