#pragma once
// Only code inside platform/ (and the media test helpers) includes this header.

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QImage>
#include <QSize>

namespace platform::media {

// Converts a decoded frame with a scaler already set up for `size` and RGB32/BGRA output into an
// RGB32 picture of that size. The scaler's vector code may write a little past the end of the last
// row for some widths, so it draws into a padded picture that is then cut to size. Null on failure.
QImage scaleFrameToImage(SwsContext* scaler, const AVFrame& frame, QSize size);

}  // namespace platform::media
