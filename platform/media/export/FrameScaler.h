#pragma once

#include "platform/media/core/FFmpegPtr.h"

#include <QImage>
#include <QSize>

namespace platform::media {

// Converts pictures between sizes and pixel formats, keeping its scaling context between calls
// of the same shape. Not thread-safe; one per stream of pictures.
class FrameScaler {
 public:
  // A new frame of `size` and `format` holding `source`, scaled with `flags` (SWS_*).
  AvFramePtr convert(const AVFrame& source, QSize size, AVPixelFormat format, int flags);
  // The picture as 32-bit RGB, scaled to `size`.
  QImage toImage(const AVFrame& source, QSize size, int flags);
  // An image (any format) as a frame of `size` and `format`.
  AvFramePtr fromImage(const QImage& image, QSize size, AVPixelFormat format, int flags);

  static constexpr int kResizeFlags = SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  static constexpr int kConvertFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

 private:
  SwsContextPtr m_context;
};

}  // namespace platform::media
