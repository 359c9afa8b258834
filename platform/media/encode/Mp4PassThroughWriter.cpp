#include "platform/media/encode/Mp4PassThroughWriter.h"

#include "platform/media/core/FFmpegPtr.h"

#include <QFile>

#include <cstring>

namespace platform::media {
namespace {

// Ticks per second of the movie's track: frame durations of 1/60 s are whole numbers of ticks.
constexpr int kTrackTimescale = 60000;

int64_t toTicks(const MediaTime& time) { return time.convertScale(kTrackTimescale).value(); }

}  // namespace

struct Mp4PassThroughWriter::Private {
  QString path;
  std::shared_ptr<const VideoFormatDescription> format;
  OutputFormatPtr context;
  AVStream* stream = nullptr;
  AvPacketPtr packet = makePacket();
  enum class State { Created, Writing, Finished, Failed } state = State::Created;
  MediaTime sessionStart;
  int64_t lastTimestamp = -1;
  QString error;

  bool fail(const QString& text) {
    error = text;
    state = State::Failed;
    return false;
  }
};

Result<std::unique_ptr<Mp4PassThroughWriter>> Mp4PassThroughWriter::create(
    const QString& path, std::shared_ptr<const VideoFormatDescription> format) {
  if (!format || format->width <= 0 || format->height <= 0 || format->codecConfiguration.isEmpty()) {
    return Error{QStringLiteral("No usable video format for the movie.")};
  }
  auto d = std::make_unique<Private>();
  d->path = path;
  d->format = std::move(format);
  AVFormatContext* raw = nullptr;
  const QByteArray encodedPath = QFile::encodeName(path);
  int status = avformat_alloc_output_context2(&raw, nullptr, "mp4", encodedPath.constData());
  if (status < 0 || !raw) {
    return Error{QStringLiteral("The movie writer could not be made: %1").arg(avErrorString(status))};
  }
  d->context.reset(raw);
  d->stream = avformat_new_stream(raw, nullptr);
  if (!d->stream) {
    return Error{QStringLiteral("The movie's track could not be made.")};
  }
  AVCodecParameters* parameters = d->stream->codecpar;
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = AV_CODEC_ID_H264;
  parameters->width = d->format->width;
  parameters->height = d->format->height;
  parameters->format = AV_PIX_FMT_YUV420P;
  const QByteArray& configuration = d->format->codecConfiguration;
  parameters->extradata = static_cast<uint8_t*>(
      av_mallocz(static_cast<size_t>(configuration.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!parameters->extradata) {
    return Error{QStringLiteral("Out of memory.")};
  }
  std::memcpy(parameters->extradata, configuration.constData(), static_cast<size_t>(configuration.size()));
  parameters->extradata_size = static_cast<int>(configuration.size());
  d->stream->time_base = AVRational{1, kTrackTimescale};
  d->stream->avg_frame_rate = AVRational{60, 1};

  status = avio_open(&raw->pb, encodedPath.constData(), AVIO_FLAG_WRITE);
  if (status < 0) {
    return Error{
        QStringLiteral("The movie file %1 could not be opened: %2").arg(path, avErrorString(status))};
  }
  return std::unique_ptr<Mp4PassThroughWriter>(new Mp4PassThroughWriter(std::move(d)));
}

Mp4PassThroughWriter::Mp4PassThroughWriter(std::unique_ptr<Private> d) : d(std::move(d)) {}
Mp4PassThroughWriter::~Mp4PassThroughWriter() = default;

bool Mp4PassThroughWriter::startSession(MediaTime sourceTime) {
  if (d->state != Private::State::Created) {
    return d->fail(QStringLiteral("The writing session was already started."));
  }
  if (!sourceTime.isNumeric()) {
    return d->fail(QStringLiteral("The session start time is not a number."));
  }
  d->sessionStart = sourceTime;
  const int status = avformat_write_header(d->context.get(), nullptr);
  if (status < 0) {
    return d->fail(QStringLiteral("The movie header could not be written: %1").arg(avErrorString(status)));
  }
  d->state = Private::State::Writing;
  return true;
}

bool Mp4PassThroughWriter::append(const EncodedSample& sample) {
  if (d->state != Private::State::Writing) {
    return false;
  }
  if (sample.data.isEmpty() || !sample.presentationTime.isNumeric() ||
      sample.presentationTime < d->sessionStart) {
    return d->fail(QStringLiteral("A sample without data or before the session start was refused."));
  }
  int64_t timestamp = toTicks(sample.presentationTime - d->sessionStart);
  // Times closer together than one tick would give two samples one time; keep them strictly rising.
  if (timestamp <= d->lastTimestamp) {
    timestamp = d->lastTimestamp + 1;
  }
  AVPacket* packet = d->packet.get();
  av_packet_unref(packet);
  int status = av_new_packet(packet, static_cast<int>(sample.data.size()));
  if (status < 0) {
    return d->fail(QStringLiteral("Out of memory."));
  }
  std::memcpy(packet->data, sample.data.constData(), static_cast<size_t>(sample.data.size()));
  packet->stream_index = d->stream->index;
  packet->pts = timestamp;
  packet->dts = timestamp;
  packet->duration = sample.duration.isNumeric() && sample.duration > MediaTime::zero()
                         ? toTicks(sample.duration)
                         : kTrackTimescale / 60;
  if (sample.keyFrame) {
    packet->flags |= AV_PKT_FLAG_KEY;
  }
  status = av_write_frame(d->context.get(), packet);
  if (status < 0) {
    return d->fail(QStringLiteral("A sample could not be written: %1").arg(avErrorString(status)));
  }
  d->lastTimestamp = timestamp;
  return true;
}

bool Mp4PassThroughWriter::finish() {
  if (d->state != Private::State::Writing) {
    if (d->error.isEmpty()) {
      d->error = QStringLiteral("The writing session was not started.");
    }
    d->state = Private::State::Failed;
    return false;
  }
  const int status = av_write_trailer(d->context.get());
  if (status < 0) {
    return d->fail(QStringLiteral("The movie index could not be written: %1").arg(avErrorString(status)));
  }
  const int closed = avio_closep(&d->context->pb);
  if (closed < 0) {
    return d->fail(QStringLiteral("The movie file could not be closed: %1").arg(avErrorString(closed)));
  }
  d->state = Private::State::Finished;
  return true;
}

bool Mp4PassThroughWriter::isWriting() const { return d->state == Private::State::Writing; }
QString Mp4PassThroughWriter::errorString() const { return d->error; }
QString Mp4PassThroughWriter::path() const { return d->path; }

}  // namespace platform::media
