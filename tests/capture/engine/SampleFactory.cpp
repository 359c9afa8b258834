#include "tests/capture/engine/SampleFactory.h"

#include "platform/media/encode/H264CompressionSession.h"
#include "platform/media/encode/PixelConverter.h"

#include <QColor>
#include <QImage>

#include <mutex>

using namespace platform::media;

namespace korva::test {

std::vector<EncodedSample> makeEncodedSamples(int count, double fps, double startSeconds) {
  static const QColor colors[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
  // Encode the four pictures once and reuse their data: a frame's content does not matter to timing.
  static std::once_flag once;
  static std::vector<EncodedSample> pictures;
  std::call_once(once, [] {
    std::mutex mutex;
    H264SessionSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.maxKeyFrameInterval = 1;
    auto session = H264CompressionSession::create(settings, [&](const EncodedSample& s) {
                     std::lock_guard lock(mutex);
                     pictures.push_back(s);
                   }).value();
    PixelConverter converter;
    for (int i = 0; i < 4; ++i) {
      QImage image(64, 48, QImage::Format_RGB32);
      image.fill(colors[i]);
      auto buffer = PixelBuffer::create(PixelFormat::Nv12, 64, 48);
      converter.convert(
          ImageView{image.constBits(), static_cast<int>(image.bytesPerLine()), 64, 48, PixelFormat::Bgra32},
          *buffer);
      session->encodeFrame(buffer, MediaTime(i, 60), MediaTime(1, 60), true);
      session->completeFrames();
    }
  });
  std::vector<EncodedSample> samples;
  samples.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    EncodedSample sample = pictures[static_cast<size_t>(i % 4)];
    sample.presentationTime = MediaTime::fromSeconds(startSeconds + i / fps, 1000000000);
    samples.push_back(sample);
  }
  return samples;
}

}  // namespace korva::test
