#include "platform/media/export/AssetWriter.h"

#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/StreamTime.h"
#include "platform/media/export/FrameScaler.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <QFileInfo>

#include <deque>
#include <map>
#include <mutex>

namespace platform::media {

struct AssetWriter::Impl {
  QString path;
  WriterSettings settings;
  OutputFormatPtr muxer;
  CodecContextPtr encoder;
  AvPacketPtr packet = makePacket();
  AVStream* stream = nullptr;
  AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
  FrameScaler scaler;
  int64_t lastPts = AV_NOPTS_VALUE;
  int64_t lastInterval = 0;
  // Packets wait here until the presentation time after theirs is known: that gives their duration,
  // and the container needs it to keep the last frame inside the track.
  std::deque<AvPacketPtr> waiting;
  std::map<int64_t, int64_t> durations;  // pts -> duration, in encoder ticks
  int frames = 0;
  bool finished = false;

  Result<void> drain(bool flushing) {
    for (;;) {
      const int result = avcodec_receive_packet(encoder.get(), packet.get());
      if (result == AVERROR(EAGAIN) || (flushing && result == AVERROR_EOF)) {
        return {};
      }
      if (result < 0) {
        return Error{QStringLiteral("The video could not be encoded (%1).").arg(avErrorString(result))};
      }
      AvPacketPtr copy = makePacket();
      av_packet_move_ref(copy.get(), packet.get());
      waiting.push_back(std::move(copy));
      if (Result<void> status = writeWaiting(false); !status.ok()) {
        return status;
      }
    }
  }

  // Writes the waiting packets whose durations are known; all of them when `all`, the rest taking
  // `lastInterval`.
  Result<void> writeWaiting(bool all) {
    while (!waiting.empty()) {
      AVPacket* front = waiting.front().get();
      auto known = durations.find(front->pts);
      if (known == durations.end() && !all) {
        return {};
      }
      front->duration = known != durations.end() ? known->second : lastInterval;
      if (known != durations.end()) {
        durations.erase(known);
      }
      av_packet_rescale_ts(front, encoder->time_base, stream->time_base);
      front->stream_index = stream->index;
      const int written = av_interleaved_write_frame(muxer.get(), front);
      waiting.pop_front();
      if (written < 0) {
        return Error{QStringLiteral("The movie could not be written (%1).").arg(avErrorString(written))};
      }
    }
    return {};
  }

  Result<void> encode(AVFrame* frame, const MediaTime& time) {
    if (finished) {
      return Error{QStringLiteral("The movie has already been finished.")};
    }
    int64_t pts = toStreamTimestamp(time, encoder->time_base);
    if (lastPts != AV_NOPTS_VALUE && pts <= lastPts) {
      pts = lastPts + 1;  // two times that meet on one tick still make two frames
    }
    if (lastPts != AV_NOPTS_VALUE) {
      lastInterval = pts - lastPts;
      durations[lastPts] = lastInterval;
    }
    lastPts = pts;
    frame->pts = pts;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    const int sent = avcodec_send_frame(encoder.get(), frame);
    if (sent < 0) {
      return Error{QStringLiteral("The video could not be encoded (%1).").arg(avErrorString(sent))};
    }
    ++frames;
    return drain(false);
  }
};

AssetWriter::AssetWriter() : m_impl(std::make_unique<Impl>()) {}
AssetWriter::~AssetWriter() {
  if (m_impl->muxer && !m_impl->finished) {
    // An unfinished movie is no movie: do not leave it behind.
    m_impl->muxer.reset();
    QFile::remove(m_impl->path);
  }
}

Result<std::unique_ptr<AssetWriter>> AssetWriter::create(const QString& path,
                                                         const WriterSettings& settings) {
  // The encoder's statistics are written at the information level for every movie; keep the console
  // for warnings and errors unless someone asked for more.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    if (av_log_get_level() == AV_LOG_INFO) {
      av_log_set_level(AV_LOG_WARNING);
    }
  });
  const bool fullChroma = settings.fullChroma || settings.quality == WriterSettings::Quality::Lossless;
  const QSize size = settings.size;
  if (size.width() < 1 || size.height() < 1 || size.width() > 16384 || size.height() > 16384) {
    return Error{
        QStringLiteral("The video size %1 x %2 cannot be encoded.").arg(size.width()).arg(size.height())};
  }
  if (!fullChroma && (size.width() % 2 || size.height() % 2)) {
    return Error{QStringLiteral("The video size %1 x %2 is not even.").arg(size.width()).arg(size.height())};
  }
  std::unique_ptr<AssetWriter> writer(new AssetWriter());
  Impl& d = *writer->m_impl;
  d.path = path;
  d.settings = settings;
  d.pixelFormat = fullChroma ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;

  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    return Error{QStringLiteral("No H.264 encoder is available.")};
  }
  AVFormatContext* raw = nullptr;
  const QByteArray file = QFile::encodeName(path);
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", file.constData()) < 0 || !raw) {
    return Error{QStringLiteral("The movie file could not be prepared.")};
  }
  d.muxer.reset(raw);

  d.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext* enc = d.encoder.get();
  enc->width = size.width();
  enc->height = size.height();
  enc->pix_fmt = d.pixelFormat;
  enc->time_base = AVRational{1, settings.timescale > 0 ? settings.timescale : 90000};
  enc->sample_aspect_ratio = AVRational{1, 1};
  enc->framerate = av_d2q(settings.frameRate > 0 ? settings.frameRate : 30.0, 100000);
  enc->thread_count = 0;
  if (settings.keyFrameInterval > 0) {
    enc->gop_size = settings.keyFrameInterval;
    enc->keyint_min = 1;
    if (settings.keyFrameInterval == 1) {
      enc->max_b_frames = 0;
    }
  }
  if (raw->oformat->flags & AVFMT_GLOBALHEADER) {
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  switch (settings.quality) {
    case WriterSettings::Quality::AverageBitRate:
      av_opt_set(enc->priv_data, "preset", "veryfast", 0);
      enc->bit_rate = std::max<int64_t>(settings.averageBitRate, 100000);
      break;
    case WriterSettings::Quality::Constant:
      av_opt_set(enc->priv_data, "preset", "veryfast", 0);
      av_opt_set_double(enc->priv_data, "crf", settings.crf, 0);
      break;
    case WriterSettings::Quality::Lossless:
      av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
      av_opt_set(enc->priv_data, "qp", "0", 0);
      break;
  }
  int result = avcodec_open2(enc, codec, nullptr);
  if (result < 0) {
    return Error{QStringLiteral("The H.264 encoder could not be started (%1).").arg(avErrorString(result))};
  }
  d.stream = avformat_new_stream(raw, nullptr);
  if (!d.stream || avcodec_parameters_from_context(d.stream->codecpar, enc) < 0) {
    return Error{QStringLiteral("The movie file could not be prepared.")};
  }
  d.stream->time_base = enc->time_base;
  if ((result = avio_open(&raw->pb, file.constData(), AVIO_FLAG_WRITE)) < 0) {
    return Error{QStringLiteral("The file “%1” could not be written (%2).")
                     .arg(QFileInfo(path).fileName(), avErrorString(result))};
  }
  AVDictionary* options = nullptr;
  if (settings.fastStart) {
    av_dict_set(&options, "movflags", "+faststart", 0);
  }
  result = avformat_write_header(raw, &options);
  av_dict_free(&options);
  if (result < 0) {
    d.muxer.reset();
    QFile::remove(path);
    return Error{QStringLiteral("The movie file could not be started (%1).").arg(avErrorString(result))};
  }
  return writer;
}

Result<void> AssetWriter::appendFrame(const VideoFrame& frame, const MediaTime& presentationTime) {
  Impl& d = *m_impl;
  if (!frame.picture) {
    return Error{QStringLiteral("An empty picture cannot be written.")};
  }
  const AVFrame& source = *frame.picture;
  AvFramePtr copy;
  if (source.width == d.encoder->width && source.height == d.encoder->height &&
      source.format == d.pixelFormat) {
    copy = makeFrame();
    if (av_frame_ref(copy.get(), &source) < 0) {
      return Error{QStringLiteral("Out of memory.")};
    }
  } else {
    copy = d.scaler.convert(source, QSize(d.encoder->width, d.encoder->height), d.pixelFormat,
                            FrameScaler::kResizeFlags);
    if (!copy) {
      return Error{QStringLiteral("A picture could not be scaled for the video.")};
    }
  }
  return d.encode(copy.get(), presentationTime);
}

Result<void> AssetWriter::appendImage(const QImage& image, const MediaTime& presentationTime) {
  Impl& d = *m_impl;
  if (image.isNull()) {
    return Error{QStringLiteral("An empty picture cannot be written.")};
  }
  AvFramePtr frame = d.scaler.fromImage(image, QSize(d.encoder->width, d.encoder->height), d.pixelFormat,
                                        image.size() == QSize(d.encoder->width, d.encoder->height)
                                            ? FrameScaler::kConvertFlags
                                            : FrameScaler::kResizeFlags);
  if (!frame) {
    return Error{QStringLiteral("A picture could not be converted for the video.")};
  }
  return d.encode(frame.get(), presentationTime);
}

Result<void> AssetWriter::finish(const MediaTime& endTime) {
  Impl& d = *m_impl;
  if (d.frames > 0) {
    const int64_t end =
        endTime.isNumeric() ? toStreamTimestamp(endTime, d.encoder->time_base) : AV_NOPTS_VALUE;
    if (end != AV_NOPTS_VALUE && end > d.lastPts) {
      d.lastInterval = end - d.lastPts;
    } else if (d.lastInterval <= 0) {
      d.lastInterval = std::max<int64_t>(1, d.encoder->time_base.den / 30);
    }
    d.durations[d.lastPts] = d.lastInterval;
  }
  if (d.finished) {
    return {};
  }
  Result<void> status;
  if (d.frames == 0) {
    status = Error{QStringLiteral("The movie would hold no frames.")};
  } else {
    avcodec_send_frame(d.encoder.get(), nullptr);
    status = d.drain(true);
    if (status.ok()) {
      status = d.writeWaiting(true);
    }
    if (status.ok()) {
      const int result = av_write_trailer(d.muxer.get());
      if (result < 0) {
        status = Error{QStringLiteral("The movie could not be completed (%1).").arg(avErrorString(result))};
      }
    }
  }
  d.finished = status.ok();
  if (!status.ok()) {
    d.muxer.reset();
    QFile::remove(d.path);
    d.finished = true;
  } else {
    d.muxer.reset();  // closes the file
  }
  return status;
}

int AssetWriter::framesWritten() const { return m_impl->frames; }

}  // namespace platform::media
