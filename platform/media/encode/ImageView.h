#pragma once

#include "platform/media/encode/PixelBuffer.h"

#include <cstdint>
#include <memory>

namespace platform::media {

// Borrowed single-plane pixels, valid only while the owner says so (for example during a frame callback).
struct ImageView {
  const uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Bgra32;
  // When set, the pixels stay valid (and unchanged) for as long as a copy of it is held; the source
  // reuses the memory once the last copy is gone.
  std::shared_ptr<const void> owner = nullptr;
};

}  // namespace platform::media
