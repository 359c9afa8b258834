#pragma once

// Owning wrappers for the FFmpeg handles used by the media layer, and a readable error text.
// Only code inside platform/ includes this header.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/core/Result.h"

#include <QString>

#include <memory>

namespace platform::media {

struct InputFormatDeleter {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
// An output context owns its I/O: the file is closed (when the muxer opened one) before the context is freed.
struct OutputFormatDeleter {
  void operator()(AVFormatContext* ctx) const {
    if (ctx->oformat && !(ctx->oformat->flags & AVFMT_NOFILE)) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};
struct CodecContextDeleter {
  void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsContextDeleter {
  void operator()(SwsContext* ctx) const { sws_freeContext(ctx); }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

inline AvFramePtr makeFrame() { return AvFramePtr(av_frame_alloc()); }
inline AvPacketPtr makePacket() { return AvPacketPtr(av_packet_alloc()); }

// Hands a frame out as an immutable picture that several owners may hold.
inline std::shared_ptr<const AVFrame> shareFrame(AvFramePtr frame) {
  return std::shared_ptr<const AVFrame>(frame.release(), [](const AVFrame* shared) {
    AVFrame* owned = const_cast<AVFrame*>(shared);
    av_frame_free(&owned);
  });
}

// Opens a file for reading and probes its streams.
Result<InputFormatPtr> openInput(const QString& path);

// Human-readable text for an FFmpeg error code.
inline QString avErrorString(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

}  // namespace platform::media
