#include "tests/platform/media/encode/MovieDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <cstdlib>
#include <memory>

namespace korva::test {
namespace {

struct Cleanup {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* scaler = nullptr;
  ~Cleanup() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

} // namespace

DecodedMovie decodeMovie(const QString& path, bool keepImages) {
  DecodedMovie movie;
  Cleanup c;
  if (avformat_open_input(&c.format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(c.format, nullptr) < 0) {
    movie.error = "cannot open " + path;
    return movie;
  }
  int videoIndex = -1;
  for (unsigned i = 0; i < c.format->nb_streams; ++i) {
    if (c.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      ++movie.videoTrackCount;
      if (videoIndex < 0) {
        videoIndex = static_cast<int>(i);
      }
    }
  }
  if (videoIndex < 0) {
    movie.error = "no video track";
    return movie;
  }
  AVStream* stream = c.format->streams[videoIndex];
  movie.width = stream->codecpar->width;
  movie.height = stream->codecpar->height;
  movie.codecName = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
  if (c.format->duration > 0) {
    movie.durationSeconds = static_cast<double>(c.format->duration) / AV_TIME_BASE;
  }
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  c.codec = avcodec_alloc_context3(decoder);
  if (!decoder || !c.codec || avcodec_parameters_to_context(c.codec, stream->codecpar) < 0 ||
      avcodec_open2(c.codec, decoder, nullptr) < 0) {
    movie.error = "no decoder";
    return movie;
  }
  const double timeBase = av_q2d(stream->time_base);
  const int64_t startPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  auto receive = [&]() {
    while (avcodec_receive_frame(c.codec, c.frame) == 0) {
      DecodedFrame out;
      const int64_t pts = c.frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : c.frame->best_effort_timestamp;
      out.seconds = static_cast<double>(pts - startPts) * timeBase;
      out.keyFrame = c.frame->key_frame != 0;
      if (keepImages) {
        // swscale writes whole blocks of pixels: give it room past the last row's end, then crop.
        QImage padded((c.frame->width + 63) & ~63, c.frame->height + 1, QImage::Format_RGB32);
        c.scaler = sws_getCachedContext(c.scaler, c.frame->width, c.frame->height,
                                        static_cast<AVPixelFormat>(c.frame->format), c.frame->width,
                                        c.frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* planes[4] = {padded.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(padded.bytesPerLine()), 0, 0, 0};
        sws_scale(c.scaler, c.frame->data, c.frame->linesize, 0, c.frame->height, planes, strides);
        out.image = padded.copy(0, 0, c.frame->width, c.frame->height);
      }
      movie.frames.push_back(std::move(out));
      av_frame_unref(c.frame);
    }
  };
  while (av_read_frame(c.format, c.packet) >= 0) {
    if (c.packet->stream_index == videoIndex) {
      ++movie.packetCount;
      if (c.packet->flags & AV_PKT_FLAG_KEY) {
        ++movie.keyPacketCount;
      }
      avcodec_send_packet(c.codec, c.packet);
      receive();
    }
    av_packet_unref(c.packet);
  }
  avcodec_send_packet(c.codec, nullptr);
  receive();
  return movie;
}

QColor meanColor(const QImage& image, int x, int y, int radius) {
  long r = 0, g = 0, b = 0, n = 0;
  for (int yy = y - radius; yy <= y + radius; ++yy) {
    for (int xx = x - radius; xx <= x + radius; ++xx) {
      if (xx < 0 || yy < 0 || xx >= image.width() || yy >= image.height()) {
        continue;
      }
      const QRgb pixel = image.pixel(xx, yy);
      r += qRed(pixel);
      g += qGreen(pixel);
      b += qBlue(pixel);
      ++n;
    }
  }
  if (n == 0) {
    return {};
  }
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

bool colorsClose(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace korva::test
