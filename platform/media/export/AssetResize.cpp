#include "platform/media/export/AssetResize.h"

#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetWriter.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

QSize AssetResize::wholeSize(const QSizeF& requested, bool evenCounts) {
  auto whole = [evenCounts](double value) {
    if (!std::isfinite(value) || value <= 0) {
      return 0;
    }
    if (evenCounts) {
      return std::max(2, static_cast<int>(std::lround(value / 2.0)) * 2);
    }
    return std::max(1, static_cast<int>(std::lround(value)));
  };
  return QSize(whole(requested.width()), whole(requested.height()));
}

Result<void> AssetResize::resize(const QString& sourcePath, const QString& outputPath, const QSizeF& size,
                                 bool intermediate, const std::function<bool()>& isCancelled) {
  const QSize outputSize = wholeSize(size, !intermediate);
  if (outputSize.isEmpty()) {
    return Error{QStringLiteral("The size %1 x %2 cannot be made.").arg(size.width()).arg(size.height())};
  }
  auto reader = AssetReader::open(sourcePath);
  if (!reader) {
    return reader.error();
  }
  AssetReader& input = **reader;
  std::unique_ptr<AssetWriter> writer;
  while (std::optional<VideoFrame> frame = input.copyNextFrame()) {
    if (isCancelled && isCancelled()) {
      return Error{QStringLiteral("The resize was cancelled.")};
    }
    if (!writer) {
      WriterSettings settings;
      settings.size = outputSize;
      if (intermediate) {
        settings.quality = WriterSettings::Quality::Lossless;
      } else {
        settings.quality = WriterSettings::Quality::AverageBitRate;
        settings.averageBitRate = static_cast<int64_t>(input.track().estimatedDataRate);
        settings.fastStart = true;
      }
      settings.timescale = frame->presentationTime.timescale();
      settings.frameRate = input.track().nominalFrameRate;
      auto created = AssetWriter::create(outputPath, settings);
      if (!created) {
        return created.error();
      }
      writer = std::move(created.value());
    }
    if (Result<void> status = writer->appendFrame(*frame, frame->presentationTime); !status.ok()) {
      return status;
    }
  }
  if (input.error()) {
    return *input.error();
  }
  if (!writer) {
    return Error{QStringLiteral("The movie has no frames to resize.")};
  }
  return writer->finish(input.track().timeRange.duration);
}

}  // namespace platform::media
