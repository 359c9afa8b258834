#pragma once
// Only code inside platform/ (and the media test helpers) includes this header.

#include "platform/media/core/FFmpegPtr.h"

#include <QImage>
#include <QSize>

namespace platform::media {

// Converts a decoded frame with a scaler already set up for `size` and RGB32/BGRA output into an
// RGB32 picture of that size. The scaler's vector code may write a little past the end of the last
// row for some widths, so it draws into a padded picture that is then cut to size. Null on failure.
QImage scaleFrameToImage(SwsContext* scaler, const AVFrame& frame, QSize size);

// The scaler kept in `cache`, ready to turn `frame` into `size` and `format` with `flags` (SWS_*): the same
// one while the shape stays, a new one when it changes. Null when it cannot be made.
SwsContext* cachedScaler(SwsContextPtr& cache, const AVFrame& frame, QSize size, AVPixelFormat format,
                         int flags);

// `frame` as an RGB32 picture of `size`, scaled with `flags` by the scaler kept in `cache`. Null on failure.
QImage frameToImage(const AVFrame& frame, QSize size, int flags, SwsContextPtr& cache);

}  // namespace platform::media
