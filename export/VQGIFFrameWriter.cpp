#include "export/VQGIFFrameWriter.h"

#include "export/VQWriteAll.h"
#include "platform/gif/GifImageDestination.h"
#include "platform/media/export/AssetReader.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cmath>

using platform::media::AssetReader;
using platform::media::MediaTime;
using platform::media::MediaTimeRange;
using platform::media::VideoFrame;

namespace {

// Frame times are computed in single precision; a picture that begins within this much after the
// requested time counts as on screen then, so rounding never picks the frame before.
const MediaTime kTimeTolerance = MediaTime::make(1, 1000000);

}  // namespace

platform::Result<void> VQGIFFrameWriter::write(const QString& moviePath, const QString& gifPath,
                                               std::optional<double> fps, double maximumRate,
                                               const std::function<void(float)>& progress,
                                               const std::function<bool()>& isCancelled) {
  auto reader = AssetReader::open(moviePath);
  if (!reader) {
    return platform::Error{QStringLiteral("The GIF could not be made: %1").arg(reader.error().message)};
  }
  AssetReader& input = **reader;
  double rate = fps.value_or(input.track().nominalFrameRate);
  rate = std::min(rate, maximumRate);
  const double seconds = input.track().timeRange.duration.seconds();
  const auto count = (rate > 0 && seconds > 0) ? static_cast<uint64_t>(rate * seconds) : 0;
  if (count == 0) {
    return platform::Error{
        QStringLiteral("The GIF could not be made: the clip has no frames at %1 frames per second.")
            .arg(rate)};
  }

  // The writer's defaults are the settings measured for exports (bench/export).
  platform::gif::GifImageDestination destination(gifPath, count, platform::gif::GifOptions{});
  destination.setProperties(platform::gif::GifFileProperties{0});
  platform::gif::GifFrameProperties frameProperties;
  frameProperties.delayTime = 1.0 / rate;

  std::optional<VideoFrame> current;
  std::optional<VideoFrame> next = input.copyNextFrame();
  const auto rateF = static_cast<float>(rate);
  int lastPercent = -1;
  for (uint64_t i = 0; i < count; ++i) {
    if (isCancelled && isCancelled()) {
      // The destination goes without finalize: its workers stop and its partial file is removed.
      return platform::Error{QStringLiteral("The export was cancelled.")};
    }
    const float t = static_cast<float>(static_cast<int32_t>(i)) / rateF;
    const MediaTime time = MediaTime::fromSeconds(t, 1000000000) + kTimeTolerance;
    while (next && (!current || next->presentationTime <= time)) {
      current = std::move(next);
      next = input.copyNextFrame();
    }
    if (input.error()) {
      return platform::Error{QStringLiteral("The GIF could not be made: %1").arg(input.error()->message)};
    }
    if (!current) {
      return platform::Error{QStringLiteral("The GIF could not be made: the clip has no frames.")};
    }
    const QImage image = current->toImage();
    if (image.isNull()) {
      return platform::Error{QStringLiteral("The GIF could not be made: a frame could not be converted.")};
    }
    if (!destination.addImage(image, frameProperties)) {
      // The GIF failed on the way (a full disk, most often): its own reason.
      const platform::Result<std::size_t> failed = destination.finalize();
      return platform::Error{
          QStringLiteral("The GIF “%1” could not be written: %2")
              .arg(QFileInfo(gifPath).fileName(), failed ? QString() : failed.error().message)};
    }
    const int percent = static_cast<int>(100 * (i + 1) / count);
    if (percent != lastPercent && progress) {
      lastPercent = percent;
      progress(float(i + 1) / float(count));
    }
  }
  const platform::Result<std::size_t> result = destination.finalize();
  if (!result) {
    return platform::Error{QStringLiteral("The GIF “%1” could not be written: %2")
                               .arg(QFileInfo(gifPath).fileName(), result.error().message)};
  }
  return {};
}

platform::Result<void> VQGIFFrameWriter::writeJPEG(const QString& moviePath, const QString& jpegPath,
                                                   const MediaTime& time, const QSizeF& size) {
  auto reader = AssetReader::open(moviePath);
  if (!reader) {
    return platform::Error{QStringLiteral("The picture could not be made: %1").arg(reader.error().message)};
  }
  AssetReader& input = **reader;
  const MediaTime at = time.isNumeric() ? MediaTime::maximum(time, MediaTime::zero()) : MediaTime::zero();
  // A range that cannot be read leaves no frame, which is reported below.
  (void)input.resetForReadingTimeRanges({MediaTimeRange{at, MediaTime::make(1, 1000000)}});
  const std::optional<VideoFrame> frame = input.copyNextFrame();
  if (!frame) {
    return platform::Error{
        QStringLiteral("The picture could not be made: the movie has no frame at %1 s.").arg(at.seconds())};
  }
  // Fitted inside the maximum size when larger; never scaled up.
  QSizeF fitted = QSizeF(frame->size());
  if (size.width() > 0 && size.height() > 0 &&
      (fitted.width() > size.width() || fitted.height() > size.height())) {
    fitted = fitted.scaled(size, Qt::KeepAspectRatio);
  }
  const QSize pixels(std::max(1, int(std::lround(fitted.width()))),
                     std::max(1, int(std::lround(fitted.height()))));
  const QImage image = frame->toImage(pixels);
  if (image.isNull()) {
    return platform::Error{QStringLiteral("The picture could not be made: out of memory.")};
  }
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(100);
    if (!writer.write(image)) {
      return platform::Error{QStringLiteral("The picture could not be made: %1").arg(writer.errorString())};
    }
  }
  // Written beside the destination and moved over it, so a failure leaves any old file intact. Unbuffered:
  // a write that fails is then seen by commit, which would otherwise move a short file into place.
  QSaveFile file(jpegPath);
  const QString name = QFileInfo(jpegPath).fileName();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return platform::Error{
        QStringLiteral("The picture could not be saved as “%1”: %2").arg(name, file.errorString())};
  }
  if (!writeAll(file, jpeg.constData(), jpeg.size())) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return platform::Error{QStringLiteral("The picture could not be saved as “%1”: %2").arg(name, reason)};
  }
  if (!file.commit()) {
    return platform::Error{
        QStringLiteral("The picture could not be saved as “%1”: %2").arg(name, file.errorString())};
  }
  return {};
}
