#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/EncodedSample.h"
#include "platform/media/encode/PixelBuffer.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform::media {

// Settings of an H.264 compression session; an unset value keeps the encoder's default.
struct H264SessionSettings {
  int width = 0;
  int height = 0;
  std::optional<int> averageBitRate;                  // bits per second
  std::optional<int> maxKeyFrameInterval;             // frames
  std::optional<double> maxKeyFrameIntervalDuration;  // seconds
  std::optional<PixelFormat> inputPixelFormat;        // NV12 is the only input taken
};

// An x264 encoder running on a thread of its own. Frames go in with their presentation times and
// come out, on that thread and in order, as encoded samples. A frame that fails to encode, or that
// arrives while the encoder is still kMaxWaitingFrames behind, produces no output.
class H264CompressionSession {
 public:
  using OutputHandler = std::function<void(const EncodedSample&)>;
  static constexpr int kMaxWaitingFrames = 3;

  // Fails when the settings are unusable or x264 refuses them.
  static platform::Result<std::unique_ptr<H264CompressionSession>> create(const H264SessionSettings& settings,
                                                                          OutputHandler handler);
  // Completes the frames already submitted, then stops the thread.
  ~H264CompressionSession();
  H264CompressionSession(const H264CompressionSession&) = delete;
  H264CompressionSession& operator=(const H264CompressionSession&) = delete;

  // Returns at once. `duration` is the frame's nominal duration.
  void encodeFrame(std::shared_ptr<const PixelBuffer> frame, MediaTime presentationTime, MediaTime duration,
                   bool forceKeyFrame);
  // Blocks until every frame submitted so far has been encoded (or dropped) and delivered, including
  // frames the encoder held back. Not to be called on the main thread.
  void completeFrames();

  const H264SessionSettings& settings() const;
  std::shared_ptr<const VideoFormatDescription> formatDescription() const;
  uint64_t encodedFrameCount() const;
  uint64_t droppedFrameCount() const;

 private:
  struct Private;
  explicit H264CompressionSession(std::unique_ptr<Private> d);
  std::unique_ptr<Private> d;
};

}  // namespace platform::media
