#pragma once

#include "platform/media/encode/PixelBuffer.h"

#include <cstdint>

namespace platform::media {

// Borrowed single-plane pixels, valid only while the owner says so (for example during a frame callback).
struct ImageView {
  const uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Bgra32;
};

}  // namespace platform::media
