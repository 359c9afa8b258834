#pragma once

#include "platform/media/encode/ImageView.h"
#include "platform/media/encode/PixelBuffer.h"

#include <memory>

namespace platform::media {

// Converts BGRA pictures into video-range BT.601 NV12 of the same size. One converter per thread.
class PixelConverter {
 public:
  PixelConverter();
  ~PixelConverter();
  PixelConverter(const PixelConverter&) = delete;
  PixelConverter& operator=(const PixelConverter&) = delete;

  // False when the formats are not BGRA → NV12 or the sizes differ.
  bool convert(const ImageView& source, PixelBuffer& destination);

 private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace platform::media
