#include "platform/media/export/AssetReader.h"

#include "platform/media/core/VideoDecoder.h"

#include <QFileInfo>

#include <algorithm>

namespace platform::media {

struct AssetReader::Impl {
  std::shared_ptr<const Asset> asset;
  VideoDecoder decoder;
  AssetTrack track;
  std::optional<Error> error;
  bool ended = false;  // the track was read to its end (or to a failure)

  QList<MediaTimeRange> ranges;
  qsizetype rangeIndex = 0;
  bool rangeStarted = false;
  bool firstDelivered = false;
  std::optional<VideoFrame> held;     // newest frame that begins at or before the range start
  std::optional<VideoFrame> pending;  // a frame read ahead, delivered next

  void fail(const QString& message) {
    if (!error) {
      error = Error{message};
    }
  }

  void restartAt(const MediaTime& time) {
    decoder.seekToKeyFrame(time.isNumeric() ? time : MediaTime::zero());
    ended = false;
  }

  std::optional<VideoFrame> decodeNext() {
    if (ended || error) {
      return {};
    }
    decoder.clearError();
    DecodedVideoFrame frame;
    if (!decoder.decodeNext(&frame)) {
      ended = true;
      if (!decoder.errorString().isEmpty()) {
        fail(QStringLiteral("The movie could not be decoded (%1).").arg(decoder.errorString()));
      }
      return {};
    }
    return VideoFrame{frame.time, shareFrame(std::move(frame.frame))};
  }

  std::optional<VideoFrame> nextInRanges() {
    while (rangeIndex < ranges.size()) {
      const MediaTimeRange& range = ranges[rangeIndex];
      const MediaTime end = range.end();
      if (!rangeStarted) {
        rangeStarted = true;
        firstDelivered = false;
        held.reset();
        pending.reset();
        restartAt(range.start);
      }
      std::optional<VideoFrame> frame;
      if (pending) {
        frame = std::move(pending);
        pending.reset();
      } else {
        frame = decodeNext();
      }
      if (!frame) {
        if (error) {
          return {};
        }
        if (!firstDelivered && held) {
          firstDelivered = true;
          std::optional<VideoFrame> first = std::move(held);
          held.reset();
          return first;
        }
        ++rangeIndex;
        rangeStarted = false;
        continue;
      }
      if (!firstDelivered) {
        if (frame->presentationTime <= range.start) {
          held = std::move(frame);
          continue;
        }
        firstDelivered = true;
        if (held) {
          pending = std::move(frame);
          std::optional<VideoFrame> first = std::move(held);
          held.reset();
          return first;
        }
      }
      if (frame->presentationTime < end) {
        return frame;
      }
      ++rangeIndex;
      rangeStarted = false;
    }
    return {};
  }
};

AssetReader::AssetReader() : m_impl(std::make_unique<Impl>()) {}
AssetReader::~AssetReader() = default;

Result<std::unique_ptr<AssetReader>> AssetReader::open(const QString& path, Access access) {
  std::unique_ptr<AssetReader> reader(new AssetReader());
  Impl& d = *reader->m_impl;
  const QString name = QFileInfo(path).fileName();
  d.asset = Asset::openFile(path);
  if (!d.asset->isReadable()) {
    return Error{
        QStringLiteral("The movie “%1” could not be opened (%2).").arg(name, d.asset->errorString())};
  }
  const QList<AssetTrack> videoTracks = d.asset->tracksWithMediaType(MediaType::Video);
  if (videoTracks.isEmpty()) {
    return Error{QStringLiteral("The movie “%1” has no video track.").arg(name)};
  }
  VideoDecoder::Options options;
  options.threadCount = 0;
  options.frameThreads = access == Access::Straight;
  if (Result<void> opened = d.decoder.open(*d.asset, videoTracks.first(), options); !opened.ok()) {
    return Error{
        QStringLiteral("The movie “%1” could not be decoded (%2).").arg(name, opened.error().message)};
  }
  d.track = d.decoder.track();
  const MediaTime duration = d.track.timeRange.duration;
  if (d.track.estimatedDataRate <= 0 && duration.seconds() > 0) {
    d.track.estimatedDataRate =
        static_cast<double>(static_cast<int64_t>(QFileInfo(path).size() * 8 / duration.seconds()));
  }
  return reader;
}

const AssetTrack& AssetReader::track() const { return m_impl->track; }

Result<void> AssetReader::resetForReadingTimeRanges(const QList<MediaTimeRange>& ranges) {
  Impl& d = *m_impl;
  d.error.reset();
  d.ranges.clear();
  for (const MediaTimeRange& range : ranges) {
    if (!range.isValid()) {
      return Error{QStringLiteral("A time range to read is not valid.")};
    }
    if (!range.isEmpty()) {
      d.ranges.append(range);
    }
  }
  d.rangeIndex = 0;
  d.rangeStarted = false;
  d.held.reset();
  d.pending.reset();
  if (ranges.isEmpty()) {
    d.restartAt(MediaTime::zero());
  } else if (d.ranges.isEmpty()) {
    d.ended = true;
  }
  return {};
}

Result<QList<MediaTime>> AssetReader::samplePresentationTimes() {
  Impl& d = *m_impl;
  QList<VideoSample> samples;
  const bool complete = d.decoder.readSamples(&samples);
  d.ended = false;  // the decoder starts again from the track's beginning
  if (!complete) {
    return Error{QStringLiteral("The movie could not be read (%1).").arg(d.decoder.errorString())};
  }
  QList<MediaTime> times;
  times.reserve(samples.size());
  for (const VideoSample& sample : samples) {
    times.append(sample.time);
  }
  std::sort(times.begin(), times.end());
  return times;
}

std::optional<VideoFrame> AssetReader::copyNextFrame() {
  Impl& d = *m_impl;
  if (d.ranges.isEmpty()) {
    return d.decodeNext();
  }
  return d.nextInRanges();
}

bool AssetReader::everyFrameIsKeyFrame() const { return m_impl->decoder.everyFrameIsKeyFrame(); }

std::optional<VideoFrame> AssetReader::copyFrameAt(const MediaTime& time) {
  Impl& d = *m_impl;
  d.decoder.clearError();
  DecodedVideoFrame frame;
  if (!d.decoder.decodeFrameAt(time, &frame)) {
    d.fail(QStringLiteral("The movie could not be decoded (%1).").arg(d.decoder.errorString()));
    return {};
  }
  return VideoFrame{frame.time, shareFrame(std::move(frame.frame))};
}

std::optional<VideoFrame> AssetReader::copyFrameBefore(const MediaTime& time) {
  Impl& d = *m_impl;
  d.decoder.clearError();
  DecodedVideoFrame frame;
  if (!d.decoder.decodeFrameBefore(time, &frame)) {
    if (!d.decoder.errorString().isEmpty()) {
      d.fail(QStringLiteral("The movie could not be decoded (%1).").arg(d.decoder.errorString()));
    }
    return {};
  }
  return VideoFrame{frame.time, shareFrame(std::move(frame.frame))};
}

const std::optional<Error>& AssetReader::error() const { return m_impl->error; }

}  // namespace platform::media
