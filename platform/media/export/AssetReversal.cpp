#include "platform/media/export/AssetReversal.h"

#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetWriter.h"

#include <QFile>

#include <cmath>

namespace platform::media {

Result<void> AssetReversal::reverse(const QString& sourcePath, const QString& outputPath, bool lossless,
                                    QSize size) {
  auto reader = AssetReader::open(sourcePath);
  if (!reader) {
    return reader.error();
  }
  AssetReader& input = **reader;
  const AssetTrack track = input.track();
  const MediaTime duration = track.timeRange.duration;
  auto timesResult = input.samplePresentationTimes();
  if (!timesResult) {
    return timesResult.error();
  }
  const QList<MediaTime> times = timesResult.value();
  if (times.isEmpty() || duration <= MediaTime::zero()) {
    return Error{QStringLiteral("The movie has no frames to reverse.")};
  }

  WriterSettings settings;
  settings.size = size.isEmpty() ? track.naturalSize.toSize() : size;
  settings.fullChroma = (settings.size.width() % 2) || (settings.size.height() % 2);
  if (lossless) {
    settings.quality = WriterSettings::Quality::Lossless;
  } else {
    settings.quality = WriterSettings::Quality::AverageBitRate;
    settings.averageBitRate = static_cast<int64_t>(track.estimatedDataRate);
  }
  settings.timescale = times.first().timescale();
  settings.frameRate = track.nominalFrameRate;
  auto writer = AssetWriter::create(outputPath, settings);
  if (!writer) {
    return writer.error();
  }

  // Cut the movie into segments and walk them from the last to the first, each one's frames backward.
  const MediaTime segment = MediaTime::fromSeconds(kSegmentSeconds, 1000000000);
  const auto count = static_cast<int>(std::ceil(duration.seconds() / segment.seconds()));
  qsizetype next = 0;
  for (int i = count - 1; i >= 0 && next < times.size(); --i) {
    const MediaTime start = segment * i;
    const MediaTime length = i == count - 1 ? duration - start : segment;
    if (Result<void> status = input.resetForReadingTimeRanges({MediaTimeRange{start, length}});
        !status.ok()) {
      return status;
    }
    QList<VideoFrame> frames;
    while (std::optional<VideoFrame> frame = input.copyNextFrame()) {
      // The first frame delivered may begin in the segment before; it is written with that one.
      if (i == 0 || frame->presentationTime >= start) {
        frames.append(std::move(*frame));
      }
    }
    if (input.error()) {
      return *input.error();
    }
    for (auto it = frames.crbegin(); it != frames.crend() && next < times.size(); ++it) {
      if (Result<void> status = (*writer)->appendFrame(*it, times[next]); !status.ok()) {
        return status;
      }
      ++next;
    }
  }
  return (*writer)->finish(duration);
}

}  // namespace platform::media
