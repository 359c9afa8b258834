#include "platform/media/core/VideoDecoder.h"

#include "platform/media/core/StreamTime.h"

#include <algorithm>
#include <utility>

namespace platform::media {

namespace {

int64_t presentationStamp(const AVFrame* frame) {
  return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

int64_t frameDuration(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  return frame->duration;
#else
  return frame->pkt_duration;
#endif
}

bool isKeyFrame(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 0, 100)
  return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return frame->key_frame != 0;
#endif
}

}  // namespace

MediaTime DecodedVideoFrame::endTime() const { return duration.isNumeric() ? time + duration : time; }

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

Result<void> VideoDecoder::open(const Asset& asset) { return open(asset, Options{}); }

Result<void> VideoDecoder::open(const Asset& asset, const AssetTrack& track) {
  return open(asset, track, Options{});
}

Result<void> VideoDecoder::open(const Asset& asset, const Options& options) {
  const AssetTrack* track = asset.lastVideoTrack();
  if (!track) {
    m_error = asset.isReadable() ? QStringLiteral("the movie has no video track") : asset.errorString();
    return Error{m_error};
  }
  return open(asset, *track, options);
}

Result<void> VideoDecoder::open(const Asset& asset, const AssetTrack& track, const Options& options) {
  m_codec.reset();
  m_input.reset();
  m_track = track;
  auto fail = [&](const QString& text) {
    m_error = text;
    m_codec.reset();
    m_input.reset();
    return Error{text};
  };

  Result<InputFormatPtr> input = openInput(asset.path());
  if (!input) return fail(input.error().message);
  m_input = std::move(input).value();
  if (track.streamIndex < 0 || track.streamIndex >= static_cast<int>(m_input->nb_streams) ||
      m_input->streams[track.streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
    return fail(QStringLiteral("the movie changed since it was opened"));
  }
  AVStream* stream = m_input->streams[track.streamIndex];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return fail(QStringLiteral("no decoder for %1").arg(track.codecName));
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return fail(QStringLiteral("out of memory"));
  int rc = avcodec_parameters_to_context(context.get(), stream->codecpar);
  if (rc < 0) return fail(QStringLiteral("cannot set up the decoder: %1").arg(avErrorString(rc)));
  context->thread_count = options.threadCount;
  context->thread_type = options.frameThreads ? (FF_THREAD_FRAME | FF_THREAD_SLICE) : FF_THREAD_SLICE;
  context->pkt_timebase = stream->time_base;
  rc = avcodec_open2(context.get(), codec, nullptr);
  if (rc < 0) return fail(QStringLiteral("cannot open the decoder: %1").arg(avErrorString(rc)));
  for (unsigned i = 0; i < m_input->nb_streams; ++i) {
    m_input->streams[i]->discard =
        (static_cast<int>(i) == track.streamIndex) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  m_codec = std::move(context);
  m_pending = makePacket();
  m_scratch = makeFrame();
  m_readsAhead = !options.frameThreads && stream->codecpar->video_delay == 0 && m_codec->has_b_frames == 0;
  // The container's index lists every sample when it counts as many as the track holds (an index of key
  // frames alone, as some containers keep, says nothing about the others).
  const int indexed = avformat_index_get_entries_count(stream);
  m_everyFrameIsKeyFrame = stream->nb_frames > 0 && indexed == stream->nb_frames;
  for (int i = 0; m_everyFrameIsKeyFrame && i < indexed; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    m_everyFrameIsKeyFrame = entry && (entry->flags & AVINDEX_KEYFRAME);
  }
  m_hasPending = m_readEnded = m_inputDone = m_atEnd = false;
  m_ahead = DecodedVideoFrame{};
  m_lastPts = AV_NOPTS_VALUE;
  m_error.clear();
  return {};
}

AVRational VideoDecoder::timeBase() const {
  return m_input ? m_input->streams[m_track.streamIndex]->time_base : AVRational{0, 1};
}

QSize VideoDecoder::frameSize() const { return m_codec ? QSize(m_codec->width, m_codec->height) : QSize(); }

const AVCodecParameters* VideoDecoder::codecParameters() const {
  return m_input ? m_input->streams[m_track.streamIndex]->codecpar : nullptr;
}

int64_t VideoDecoder::stamp(const MediaTime& time) const {
  if (time.isPositiveInfinity()) return INT64_MAX;
  if (time.isNegativeInfinity()) return INT64_MIN;
  return toStreamTimestamp(time, timeBase());
}

bool VideoDecoder::seekToStamp(int64_t target) {
  if (!m_codec) return false;
  // The MPEG-4 reader shifts the time by the track's composition offset before it searches, so a
  // time near the smallest number would wrap round to the end of a movie with B-frames: "before
  // everything" is asked as a time far before the start instead.
  constexpr int64_t kBeforeEverything = INT64_MIN / 4;
  target = std::max(target, kBeforeEverything);
  int rc = av_seek_frame(m_input.get(), m_track.streamIndex, target, AVSEEK_FLAG_BACKWARD);
  // Before the first key frame the container finds nothing at or before the time: take the start.
  if (rc < 0)
    rc = av_seek_frame(m_input.get(), m_track.streamIndex, kBeforeEverything,
                       AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  avcodec_flush_buffers(m_codec.get());
  av_packet_unref(m_pending.get());
  m_hasPending = m_readEnded = m_inputDone = m_atEnd = false;
  m_ahead = DecodedVideoFrame{};
  m_lastPts = AV_NOPTS_VALUE;
  if (rc < 0) {
    m_error = QStringLiteral("cannot seek in the movie: %1").arg(avErrorString(rc));
    return false;
  }
  return true;
}

bool VideoDecoder::seekToKeyFrame(const MediaTime& time) {
  const int64_t target = stamp(time);
  if (target == AV_NOPTS_VALUE) {
    m_error = QStringLiteral("the time is not a number");
    return false;
  }
  return seekToStamp(target);
}

bool VideoDecoder::seekToKeyFrameBefore(const MediaTime& time) {
  const int64_t target = stamp(time);
  if (target == AV_NOPTS_VALUE) {
    m_error = QStringLiteral("the time is not a number");
    return false;
  }
  return seekToStamp(target == INT64_MIN ? target : target - 1);
}

bool VideoDecoder::fillPending() {
  if (m_hasPending) return true;
  if (m_readEnded) return false;
  while (true) {
    const int rc = av_read_frame(m_input.get(), m_pending.get());
    if (rc < 0) {
      if (rc != AVERROR_EOF) m_error = QStringLiteral("cannot read the movie: %1").arg(avErrorString(rc));
      m_readEnded = true;
      return false;
    }
    if (m_pending->stream_index == m_track.streamIndex) {
      m_hasPending = true;
      return true;
    }
    av_packet_unref(m_pending.get());
  }
}

bool VideoDecoder::receive(DecodedVideoFrame* frame, int64_t* pts) {
  if (!m_codec || m_atEnd) return false;
  while (true) {
    int rc = avcodec_receive_frame(m_codec.get(), m_scratch.get());
    if (rc >= 0) {
      int64_t at = presentationStamp(m_scratch.get());
      const int64_t length = frameDuration(m_scratch.get());
      if (at == AV_NOPTS_VALUE)
        at = m_lastPts == AV_NOPTS_VALUE ? 0 : m_lastPts + std::max<int64_t>(length, 1);
      m_lastPts = at;
      const AVRational base = timeBase();
      frame->frame = makeFrame();
      frame->keyFrame = isKeyFrame(m_scratch.get());
      av_frame_move_ref(frame->frame.get(), m_scratch.get());
      frame->time = streamTime(at, base);
      frame->duration = length > 0 ? streamTime(length, base) : MediaTime::invalid();
      *pts = at;
      return true;
    }
    if (rc == AVERROR_EOF || (rc == AVERROR(EAGAIN) && m_inputDone)) {
      m_atEnd = true;
      return false;
    }
    if (rc != AVERROR(EAGAIN)) {
      m_error = QStringLiteral("cannot decode the movie: %1").arg(avErrorString(rc));
      m_atEnd = true;
      return false;
    }
    if (!fillPending()) {
      avcodec_send_packet(m_codec.get(), nullptr);
      m_inputDone = true;
      continue;
    }
    rc = avcodec_send_packet(m_codec.get(), m_pending.get());
    av_packet_unref(m_pending.get());
    m_hasPending = false;
    // A damaged packet is skipped; the next key frame brings the picture back.
    (void)rc;
  }
}

bool VideoDecoder::decodeNext(DecodedVideoFrame* frame) {
  if (!m_ahead.isNull()) {
    *frame = std::move(m_ahead);
    m_ahead = DecodedVideoFrame{};
    return true;
  }
  int64_t pts = 0;
  return receive(frame, &pts);
}

bool VideoDecoder::nextBefore(int64_t limit, DecodedVideoFrame* frame) {
  if (m_ahead.isNull()) {
    // In presentation order the next packet tells where the next frame starts: a frame at or after the
    // limit need not be decoded at all.
    if (m_readsAhead && fillPending() && m_pending->pts != AV_NOPTS_VALUE && m_pending->pts >= limit)
      return false;
    if (!receive(&m_ahead, &m_aheadPts)) return false;
  }
  if (m_aheadPts >= limit) return false;
  *frame = std::move(m_ahead);
  m_ahead = DecodedVideoFrame{};
  return true;
}

bool VideoDecoder::decodeNextBefore(const MediaTime& limit, DecodedVideoFrame* frame) {
  const int64_t at = stamp(limit);
  if (at == AV_NOPTS_VALUE) return false;
  return nextBefore(at, frame);
}

bool VideoDecoder::decodeFrameAt(const MediaTime& time, DecodedVideoFrame* frame,
                                 const MediaTime& toleranceBefore) {
  const int64_t target = stamp(time);
  if (target == AV_NOPTS_VALUE) {
    m_error = QStringLiteral("the time is not a number");
    return false;
  }
  if (!seekToStamp(target)) return false;
  DecodedVideoFrame chosen;
  int64_t chosenPts = 0;
  if (!receive(&chosen, &chosenPts)) {
    if (m_error.isEmpty()) m_error = QStringLiteral("no frame could be decoded");
    return false;
  }
  const bool anyBefore = toleranceBefore.isPositiveInfinity();
  const int64_t before =
      toleranceBefore.isNumeric() ? stamp(MediaTime::maximum(toleranceBefore, MediaTime::zero())) : 0;
  // A time before the first frame gives the first frame.
  if (chosenPts < target && !anyBefore && target - chosenPts > before) {
    DecodedVideoFrame next;
    const int64_t limit = target == INT64_MAX ? target : target + 1;
    while (nextBefore(limit, &next)) {
      chosen = std::move(next);
      chosenPts = m_aheadPts;
      if (chosenPts == target || target - chosenPts <= before) break;
    }
  }
  *frame = std::move(chosen);
  return true;
}

bool VideoDecoder::decodeFrameBefore(const MediaTime& time, DecodedVideoFrame* frame) {
  const int64_t target = stamp(time);
  if (target == AV_NOPTS_VALUE) {
    m_error = QStringLiteral("the time is not a number");
    return false;
  }
  if (!seekToStamp(target == INT64_MIN ? target : target - 1)) return false;
  DecodedVideoFrame chosen;
  if (!nextBefore(target, &chosen)) return false;
  DecodedVideoFrame next;
  while (nextBefore(target, &next)) chosen = std::move(next);
  *frame = std::move(chosen);
  return true;
}

bool VideoDecoder::readSamples(QList<VideoSample>* samples) {
  samples->clear();
  if (!seekToStamp(INT64_MIN)) return false;
  const AVRational base = timeBase();
  AvPacketPtr packet = makePacket();
  int rc;
  while ((rc = av_read_frame(m_input.get(), packet.get())) >= 0) {
    if (packet->stream_index == m_track.streamIndex && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      if (at != AV_NOPTS_VALUE)
        samples->append(VideoSample{streamTime(at, base), (packet->flags & AV_PKT_FLAG_KEY) != 0});
    }
    av_packet_unref(packet.get());
  }
  const bool complete = rc == AVERROR_EOF;
  const QString readError =
      complete ? QString() : QStringLiteral("cannot read the movie: %1").arg(avErrorString(rc));
  if (!seekToStamp(INT64_MIN)) return false;
  if (!complete) m_error = readError;
  return complete;
}

}  // namespace platform::media
