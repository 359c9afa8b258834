#include "tests/support/media/TestMovies.h"

#include "tests/support/TestSupport.h"

#include "platform/media/core/Asset.h"
#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/FrameImage.h"
#include "platform/media/core/VideoDecoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

namespace korva::test {

namespace {

using namespace platform::media;

constexpr int kLevels[6] = {16, 60, 104, 148, 192, 236};
constexpr int kLevelTolerance = 20;

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// Sends one frame (or null to flush) and writes every packet the encoder hands back.
int encodeAndWrite(AVCodecContext* codec, AVStream* stream, AVFormatContext* out, AVFrame* frame,
                   const std::vector<int64_t>* durations, size_t* written) {
  int rc = avcodec_send_frame(codec, frame);
  if (rc < 0) return rc;
  AvPacketPtr packet = makePacket();
  while ((rc = avcodec_receive_packet(codec, packet.get())) >= 0) {
    if (durations && *written < durations->size()) packet->duration = (*durations)[*written];
    ++*written;
    av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    rc = av_interleaved_write_frame(out, packet.get());
    if (rc < 0) return rc;
  }
  return (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) ? 0 : rc;
}

bool writeVideo(AVFormatContext* out, AVCodecContext* codec, AVStream* stream,
                const TestMovieOptions& options, QString* error) {
  const std::vector<int64_t> times = testFrameTimes(options);
  std::vector<int64_t> durations;
  for (size_t i = 0; i < times.size(); ++i) {
    if (i + 1 < times.size()) {
      durations.push_back(times[i + 1] - times[i]);
    } else if (options.lastFrameDuration > 0) {
      durations.push_back(options.lastFrameDuration);
    } else {
      durations.push_back(i > 0 ? durations.back() : std::llround(options.timescale / options.fps));
    }
  }
  SwsContextPtr sws(sws_getContext(options.width, options.height, AV_PIX_FMT_RGB32, options.width,
                                   options.height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
  if (!sws) return fail(error, "no colour converter");
  size_t written = 0;
  for (size_t i = 0; i < times.size(); ++i) {
    QImage picture(options.width, options.height, QImage::Format_RGB32);
    picture.fill(testFrameColor(static_cast<int>(i)));
    AvFramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = options.width;
    frame->height = options.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return fail(error, "out of memory");
    const uint8_t* src[1] = {picture.constBits()};
    const int srcStride[1] = {static_cast<int>(picture.bytesPerLine())};
    sws_scale(sws.get(), src, srcStride, 0, options.height, frame->data, frame->linesize);
    frame->pts = times[i];
    int rc = encodeAndWrite(codec, stream, out, frame.get(), &durations, &written);
    if (rc < 0) return fail(error, "video encoding failed: " + avErrorString(rc));
  }
  int rc = encodeAndWrite(codec, stream, out, nullptr, &durations, &written);
  if (rc < 0) return fail(error, "video flush failed: " + avErrorString(rc));
  return true;
}

bool writeSilence(AVFormatContext* out, AVCodecContext* codec, AVStream* stream, QString* error) {
  const int total = codec->sample_rate;  // one second
  int64_t pts = 0;
  size_t written = 0;
  while (pts < total) {
    AvFramePtr frame = makeFrame();
    frame->format = codec->sample_fmt;
    frame->nb_samples = codec->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    frame->sample_rate = codec->sample_rate;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return fail(error, "out of memory");
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, codec->ch_layout.nb_channels,
                           codec->sample_fmt);
    frame->pts = pts;
    pts += frame->nb_samples;
    int rc = encodeAndWrite(codec, stream, out, frame.get(), nullptr, &written);
    if (rc < 0) return fail(error, "audio encoding failed: " + avErrorString(rc));
  }
  int rc = encodeAndWrite(codec, stream, out, nullptr, nullptr, &written);
  if (rc < 0) return fail(error, "audio flush failed: " + avErrorString(rc));
  return true;
}

}  // namespace

QColor testFrameColor(int index) {
  int i = ((index % 216) + 216) % 216;
  return QColor(kLevels[i % 6], kLevels[(i / 6) % 6], kLevels[(i / 36) % 6]);
}

int testFrameIndex(const QImage& image) {
  if (image.isNull()) return -1;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const int cx = rgb.width() / 2;
  const int cy = rgb.height() / 2;
  const int half = std::max(1, std::min(rgb.width(), rgb.height()) / 8);
  long sums[3] = {0, 0, 0};
  long count = 0;
  for (int y = std::max(0, cy - half); y < std::min(rgb.height(), cy + half); ++y) {
    for (int x = std::max(0, cx - half); x < std::min(rgb.width(), cx + half); ++x) {
      const QRgb p = rgb.pixel(x, y);
      sums[0] += qRed(p);
      sums[1] += qGreen(p);
      sums[2] += qBlue(p);
      ++count;
    }
  }
  if (count == 0) return -1;
  int digits[3];
  for (int c = 0; c < 3; ++c) {
    const int mean = static_cast<int>(sums[c] / count);
    int best = 0;
    for (int level = 1; level < 6; ++level) {
      if (std::abs(kLevels[level] - mean) < std::abs(kLevels[best] - mean)) best = level;
    }
    if (std::abs(kLevels[best] - mean) > kLevelTolerance) return -1;
    digits[c] = best;
  }
  return digits[0] + digits[1] * 6 + digits[2] * 36;
}

std::vector<int64_t> testFrameTimes(const TestMovieOptions& options) {
  if (!options.frameTimes.empty()) return options.frameTimes;
  std::vector<int64_t> times;
  for (int i = 0; i < options.frameCount; ++i) {
    times.push_back(std::llround(i * options.timescale / options.fps));
  }
  return times;
}

bool makeTestMovie(const QString& path, const TestMovieOptions& options, QString* error) {
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics only clutter test logs
  if (options.videoTrack &&
      (options.width <= 0 || options.height <= 0 || options.width % 2 || options.height % 2)) {
    return fail(error, "width and height must be positive and even");
  }
  if (options.videoTrack && testFrameTimes(options).empty()) return fail(error, "no frames");
  if (options.timescale <= 0 || options.fps <= 0) return fail(error, "bad timescale or rate");

  const QByteArray file = path.toUtf8();
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", file.constData()) < 0 || !raw) {
    return fail(error, "no MPEG-4 muxer");
  }
  OutputFormatPtr out(raw);

  CodecContextPtr video;
  AVStream* videoStream = nullptr;
  if (options.videoTrack) {
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) return fail(error, "no H.264 encoder");
    video.reset(avcodec_alloc_context3(encoder));
    video->width = options.width;
    video->height = options.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, options.timescale};
    video->gop_size = options.allKeyFrames ? 1 : 12;
    video->max_b_frames = options.bFrames;
    video->thread_count = 1;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", "ultrafast", 0);
    av_opt_set(video->priv_data, "crf", "8", 0);
    int rc = avcodec_open2(video.get(), encoder, nullptr);
    if (rc < 0) return fail(error, "cannot open H.264 encoder: " + avErrorString(rc));
    videoStream = avformat_new_stream(out.get(), nullptr);
    videoStream->time_base = video->time_base;
    avcodec_parameters_from_context(videoStream->codecpar, video.get());
    if (options.rotationDegrees != 0) {
      auto* matrix = reinterpret_cast<int32_t*>(
          av_stream_new_side_data(videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      if (!matrix) return fail(error, "out of memory");
      av_display_rotation_set(matrix, options.rotationDegrees);
    }
  }

  CodecContextPtr audio;
  AVStream* audioStream = nullptr;
  if (!options.videoTrack || options.audioTrack) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder) return fail(error, "no AAC encoder");
    audio.reset(avcodec_alloc_context3(encoder));
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = 44100;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->time_base = AVRational{1, 44100};
    audio->bit_rate = 64000;
    if (out->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio.get(), encoder, nullptr);
    if (rc < 0) return fail(error, "cannot open AAC encoder: " + avErrorString(rc));
    audioStream = avformat_new_stream(out.get(), nullptr);
    audioStream->time_base = audio->time_base;
    avcodec_parameters_from_context(audioStream->codecpar, audio.get());
  }

  int rc = avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE);
  if (rc < 0) return fail(error, "cannot create " + path + ": " + avErrorString(rc));
  AVDictionary* muxerOptions = nullptr;
  av_dict_set_int(&muxerOptions, "video_track_timescale", options.timescale, 0);
  rc = avformat_write_header(out.get(), &muxerOptions);
  av_dict_free(&muxerOptions);
  if (rc < 0) return fail(error, "cannot write header: " + avErrorString(rc));

  if (video && !writeVideo(out.get(), video.get(), videoStream, options, error)) return false;
  if (audio && !writeSilence(out.get(), audio.get(), audioStream, error)) return false;
  rc = av_write_trailer(out.get());
  if (rc < 0) return fail(error, "cannot finish movie: " + avErrorString(rc));
  return true;
}

QString makeScratchMovie(const QString& name, const TestMovieOptions& options) {
  const QString path = scratchDir() + "/" + name;
  QString error;
  EXPECT_TRUE(makeTestMovie(path, options, &error)) << error.toStdString();
  return path;
}

std::shared_ptr<const platform::media::Asset> openScratchMovie(const QString& name,
                                                               const TestMovieOptions& options) {
  return platform::media::Asset::openFile(makeScratchMovie(name, options));
}

std::vector<DecodedFrame> decodeRemainingFrames(VideoDecoder& decoder, QSize maximumSize) {
  std::vector<DecodedFrame> frames;
  SwsContextPtr scaler;
  DecodedVideoFrame decoded;
  while (decoder.decodeNext(&decoded)) {
    const AVFrame& frame = *decoded.frame;
    QSize size(frame.width, frame.height);
    if (!maximumSize.isEmpty() &&
        (size.width() > maximumSize.width() || size.height() > maximumSize.height())) {
      size = size.scaled(maximumSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    frames.push_back({decoded.time, frameToImage(frame, size, SWS_BICUBIC, scaler), decoded.keyFrame});
  }
  std::stable_sort(frames.begin(), frames.end(),
                   [](const DecodedFrame& a, const DecodedFrame& b) { return a.time < b.time; });
  return frames;
}

std::vector<DecodedFrame> readMovieFrames(const QString& path, QSize maximumSize, QString* error) {
  const auto asset = Asset::openFile(path);
  VideoDecoder decoder;
  if (platform::Result<void> opened = decoder.open(*asset); !opened.ok()) {
    if (error) *error = opened.error().message;
    return {};
  }
  return decodeRemainingFrames(decoder, maximumSize);
}

}  // namespace korva::test
