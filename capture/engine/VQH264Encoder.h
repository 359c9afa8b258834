#pragma once

#include "capture/engine/VQH264EncoderDelegate.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/H264CompressionSession.h"
#include "platform/media/encode/PixelBuffer.h"

#include <QVariantMap>

#include <atomic>
#include <memory>

// Compresses captured frames to H.264, every frame a key frame, on the compression session's own
// thread; each encoded frame goes to the delegate there. Frames that fail to encode are left out.
class VQH264Encoder {
 public:
  // Option keys; each is optional and an absent key keeps the session's default.
  static constexpr const char* kMaxKeyFrameInterval = "maxKeyFrameInterval";                  // int
  static constexpr const char* kMaxKeyFrameIntervalDuration = "maxKeyFrameIntervalDuration";  // seconds
  static constexpr const char* kPixelBufferAttributes = "pixelBufferAttributes";              // QVariantMap
  static constexpr const char* kPixelFormatType =
      "pixelFormatType";                                            // in the attributes: a PixelFormat as int
  static constexpr const char* kAverageBitRate = "averageBitRate";  // bits per second

  VQH264Encoder(double width, double height, const QVariantMap& options);
  // Completes the frames already submitted; the delegate may still be called until this returns.
  ~VQH264Encoder();

  void encodeFrameWithPixelBuffer(std::shared_ptr<const platform::media::PixelBuffer> pixelBuffer,
                                  platform::media::MediaTime presentationTime);
  // Blocks until every frame submitted so far has reached the delegate or was given up.
  void completeFrames();

  VQH264EncoderDelegate* delegate() const { return m_delegate.load(); }
  void setDelegate(VQH264EncoderDelegate* delegate) { m_delegate = delegate; }
  // Null when the session could not be made (the encoder then outputs nothing).
  platform::media::H264CompressionSession* encoderSession() const { return m_encoderSession.get(); }

 private:
  std::atomic<VQH264EncoderDelegate*> m_delegate{nullptr};
  std::unique_ptr<platform::media::H264CompressionSession> m_encoderSession;
};
