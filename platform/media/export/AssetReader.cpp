#include "platform/media/export/AssetReader.h"

#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/StreamTime.h"
#include "platform/media/core/TrackDescription.h"

#include <QFileInfo>

#include <algorithm>

namespace platform::media {

struct AssetReader::Impl {
  InputFormatPtr format;
  CodecContextPtr decoder;
  AvPacketPtr packet = makePacket();
  int streamIndex = -1;
  AVRational timeBase{1, 1};
  AssetTrack track;
  ExportStatus error;

  bool inputDrained = false;
  bool decoderDrained = false;
  bool packetPending = false;
  MediaTime lastTime = MediaTime::invalid();

  QList<MediaTimeRange> ranges;
  qsizetype rangeIndex = 0;
  bool rangeStarted = false;
  bool firstDelivered = false;
  std::optional<VideoFrame> held;     // newest frame that begins at or before the range start
  std::optional<VideoFrame> pending;  // a frame read ahead, delivered next

  void fail(const QString& message) {
    if (!error) {
      error = ExportError{message};
    }
  }

  void restartAt(const MediaTime& time) {
    const int64_t ticks = time.isNumeric() ? toStreamTimestamp(time, timeBase) : 0;
    av_seek_frame(format.get(), streamIndex, ticks, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(decoder.get());
    av_packet_unref(packet.get());
    packetPending = false;
    inputDrained = false;
    decoderDrained = false;
    lastTime = MediaTime::invalid();
  }

  std::optional<VideoFrame> decodeNext() {
    if (decoderDrained || error) {
      return std::nullopt;
    }
    AvFramePtr frame = makeFrame();
    for (;;) {
      const int received = avcodec_receive_frame(decoder.get(), frame.get());
      if (received == 0) {
        const int64_t ticks = frame->best_effort_timestamp;
        MediaTime time = streamTime(ticks, timeBase);
        if (!time.isValid() && lastTime.isValid() && track.nominalFrameRate > 0) {
          time = lastTime + MediaTime::fromSeconds(1.0 / track.nominalFrameRate, timeBase.den);
        }
        if (!time.isValid()) {
          time = MediaTime::zero();
        }
        lastTime = time;
        return VideoFrame{time, shareFrame(std::move(frame))};
      }
      if (received == AVERROR_EOF) {
        decoderDrained = true;
        return std::nullopt;
      }
      if (received != AVERROR(EAGAIN)) {
        fail(QStringLiteral("The movie could not be decoded (%1).").arg(avErrorString(received)));
        return std::nullopt;
      }
      if (inputDrained) {
        decoderDrained = true;
        return std::nullopt;
      }
      // The decoder wants more input: a packet it refused earlier, or the next one of the track.
      if (!packetPending) {
        for (;;) {
          const int read = av_read_frame(format.get(), packet.get());
          if (read < 0) {
            inputDrained = true;
            avcodec_send_packet(decoder.get(), nullptr);
            break;
          }
          if (packet->stream_index == streamIndex) {
            packetPending = true;
            break;
          }
          av_packet_unref(packet.get());
        }
      }
      if (packetPending) {
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        if (sent == AVERROR(EAGAIN)) {
          continue;  // frames must be taken out first; the packet stays pending
        }
        // A damaged packet is skipped rather than giving up on the rest of the movie.
        packetPending = false;
        av_packet_unref(packet.get());
      }
    }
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
          return std::nullopt;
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
    return std::nullopt;
  }
};

AssetReader::AssetReader() : m_impl(std::make_unique<Impl>()) {}
AssetReader::~AssetReader() = default;

ExportResult<std::unique_ptr<AssetReader>> AssetReader::open(const QString& path) {
  std::unique_ptr<AssetReader> reader(new AssetReader());
  Impl& d = *reader->m_impl;
  const QString name = QFileInfo(path).fileName();
  AVFormatContext* raw = nullptr;
  int result = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
  if (result < 0) {
    return ExportError{QStringLiteral("The movie “%1” could not be opened (%2).").arg(name, avErrorString(result))};
  }
  d.format.reset(raw);
  if ((result = avformat_find_stream_info(raw, nullptr)) < 0) {
    return ExportError{QStringLiteral("The movie “%1” could not be read (%2).").arg(name, avErrorString(result))};
  }
  const AVCodec* codec = nullptr;
  d.streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (d.streamIndex < 0 || !codec) {
    return ExportError{QStringLiteral("The movie “%1” has no video track.").arg(name)};
  }
  AVStream* stream = raw->streams[d.streamIndex];
  d.timeBase = stream->time_base;
  d.decoder.reset(avcodec_alloc_context3(codec));
  if (!d.decoder || avcodec_parameters_to_context(d.decoder.get(), stream->codecpar) < 0) {
    return ExportError{QStringLiteral("The movie “%1” could not be decoded.").arg(name)};
  }
  d.decoder->pkt_timebase = stream->time_base;
  d.decoder->thread_count = 0;
  d.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if ((result = avcodec_open2(d.decoder.get(), codec, nullptr)) < 0) {
    return ExportError{QStringLiteral("The movie “%1” could not be decoded (%2).").arg(name, avErrorString(result))};
  }

  d.track = describeTrack(*raw, d.streamIndex);
  AssetTrack& track = d.track;
  const MediaTime duration = track.timeRange.duration;
  if (track.estimatedDataRate <= 0 && duration.seconds() > 0) {
    track.estimatedDataRate = static_cast<double>(static_cast<int64_t>(QFileInfo(path).size() * 8 / duration.seconds()));
  }
  return reader;
}

const AssetTrack& AssetReader::track() const { return m_impl->track; }

ExportStatus AssetReader::resetForReadingTimeRanges(const QList<MediaTimeRange>& ranges) {
  Impl& d = *m_impl;
  d.error.reset();
  d.ranges.clear();
  for (const MediaTimeRange& range : ranges) {
    if (!range.isValid()) {
      return ExportError{QStringLiteral("A time range to read is not valid.")};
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
    d.decoderDrained = true;
  }
  return std::nullopt;
}

ExportResult<QList<MediaTime>> AssetReader::samplePresentationTimes() {
  Impl& d = *m_impl;
  av_seek_frame(d.format.get(), d.streamIndex, 0, AVSEEK_FLAG_BACKWARD);
  av_packet_unref(d.packet.get());
  d.packetPending = false;
  QList<int64_t> ticks;
  while (av_read_frame(d.format.get(), d.packet.get()) >= 0) {
    if (d.packet->stream_index == d.streamIndex) {
      const int64_t pts = d.packet->pts != AV_NOPTS_VALUE ? d.packet->pts : d.packet->dts;
      if (pts != AV_NOPTS_VALUE && !(d.packet->flags & AV_PKT_FLAG_DISCARD)) {
        ticks.append(pts);
      }
    }
    av_packet_unref(d.packet.get());
  }
  std::sort(ticks.begin(), ticks.end());
  QList<MediaTime> times;
  times.reserve(ticks.size());
  for (int64_t tick : ticks) {
    times.append(streamTime(tick, d.timeBase));
  }
  d.restartAt(MediaTime::zero());
  return times;
}

std::optional<VideoFrame> AssetReader::copyNextFrame() {
  Impl& d = *m_impl;
  if (d.ranges.isEmpty()) {
    return d.decodeNext();
  }
  return d.nextInRanges();
}

const ExportStatus& AssetReader::error() const { return m_impl->error; }

} // namespace platform::media
