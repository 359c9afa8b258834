#include "capture/engine/VQH264Encoder.h"

#include "capture/engine/CaptureEngineLogging.h"

using platform::media::EncodedSample;
using platform::media::H264CompressionSession;
using platform::media::H264SessionSettings;
using platform::media::MediaTime;
using platform::media::PixelFormat;

VQH264Encoder::VQH264Encoder(double width, double height, const QVariantMap& options) {
  H264SessionSettings settings;
  settings.width = static_cast<int>(width);
  settings.height = static_cast<int>(height);
  if (options.contains(kMaxKeyFrameInterval)) {
    settings.maxKeyFrameInterval = options.value(kMaxKeyFrameInterval).toInt();
  }
  if (options.contains(kMaxKeyFrameIntervalDuration)) {
    settings.maxKeyFrameIntervalDuration = options.value(kMaxKeyFrameIntervalDuration).toDouble();
  }
  if (options.contains(kPixelBufferAttributes)) {
    const QVariantMap attributes = options.value(kPixelBufferAttributes).toMap();
    if (attributes.contains(kPixelFormatType)) {
      settings.inputPixelFormat = static_cast<PixelFormat>(attributes.value(kPixelFormatType).toInt());
    }
  }
  if (options.contains(kAverageBitRate)) {
    settings.averageBitRate = options.value(kAverageBitRate).toInt();
  }
  auto session = H264CompressionSession::create(settings, [this](const EncodedSample& sample) {
    if (VQH264EncoderDelegate* delegate = m_delegate.load()) {
      delegate->encoderDidOutputSampleBuffer(this, sample);
    }
  });
  if (session) {
    m_encoderSession = std::move(session).value();
  } else {
    qCWarning(lcCaptureEngine) << "No frame will be recorded:" << session.error().message;
  }
}

VQH264Encoder::~VQH264Encoder() { m_encoderSession.reset(); }

void VQH264Encoder::encodeFrameWithPixelBuffer(
    std::shared_ptr<const platform::media::PixelBuffer> pixelBuffer, MediaTime presentationTime) {
  if (m_encoderSession) {
    m_encoderSession->encodeFrame(std::move(pixelBuffer), presentationTime, MediaTime(1, 60),
                                  /*forceKeyFrame=*/true);
  }
}

void VQH264Encoder::completeFrames() {
  if (m_encoderSession) {
    m_encoderSession->completeFrames();
  }
}
