#pragma once

#include "platform/media/encode/ImageView.h"
#include "platform/media/encode/PixelBuffer.h"

namespace platform::media {

// Converts BGRA pictures into video-range BT.601 NV12 of the same size (SIMD, about half a millisecond
// for a 1920x1080 picture). Keeps no state; one converter per thread all the same.
class PixelConverter {
 public:
  PixelConverter();
  ~PixelConverter();
  PixelConverter(const PixelConverter&) = delete;
  PixelConverter& operator=(const PixelConverter&) = delete;

  // False when the formats are not BGRA → NV12 or the sizes differ.
  bool convert(const ImageView& source, PixelBuffer& destination);
};

}  // namespace platform::media
