#pragma once

#include "platform/capture/ScreenBackend.h"
#include "platform/capture/ScreenInput.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/PixelBuffer.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform::capture {

// Runs one screen input and hands its frames, converted to NV12, to a handler on an output queue. Frames
// the stream lets us hold are converted on a thread of their own, so grabbing the next frame and
// converting this one overlap.
// A frame that arrives while one frame is running in the handler and another is waiting for it is
// dropped, so the output never queues up behind a slow consumer.
class ScreenCaptureSession {
 public:
  using SampleHandler = std::function<void(std::shared_ptr<const media::PixelBuffer>, media::MediaTime)>;

  explicit ScreenCaptureSession(std::shared_ptr<ScreenBackend> backend);
  ~ScreenCaptureSession();
  ScreenCaptureSession(const ScreenCaptureSession&) = delete;
  ScreenCaptureSession& operator=(const ScreenCaptureSession&) = delete;

  std::shared_ptr<ScreenBackend> backend() const;

  // The handler runs on `queue` (a serial queue), one frame at a time.
  void setSampleHandler(SampleHandler handler, std::shared_ptr<dispatch::Queue> queue);

  // One input at a time; false when another input is in the session.
  bool addInput(std::shared_ptr<ScreenInput> input);
  void removeInput(const std::shared_ptr<ScreenInput>& input);
  std::shared_ptr<ScreenInput> input() const;

  // Blocking. Fails when there is no input or the display cannot be recorded.
  Result<void> startRunning();
  // Blocking. When it returns no frame is being handled and none will be; never call it on the output queue.
  void stopRunning();
  bool isRunning() const;

  // Counts since the last start. Dropped frames include frame times the input missed when it fell behind.
  uint64_t deliveredFrameCount() const;
  uint64_t droppedFrameCount() const;

  // Where the dropped frames were lost: frame times the input missed (it ran late, or the consumer still
  // held every frame it had), frames the converter had no room for or could not convert, and frames that
  // came while the output already had a frame in the handler and one waiting.
  struct DroppedFrames {
    uint64_t missedByInput = 0;
    uint64_t notConverted = 0;
    uint64_t outputBusy = 0;
    uint64_t total() const { return missedByInput + notConverted + outputBusy; }
  };
  DroppedFrames droppedFramesByStage() const;

 private:
  struct Private;
  std::shared_ptr<Private> d;
};

}  // namespace platform::capture
