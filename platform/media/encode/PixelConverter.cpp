#include "platform/media/encode/PixelConverter.h"

#include <libyuv/convert_from_argb.h>

namespace platform::media {

PixelConverter::PixelConverter() = default;
PixelConverter::~PixelConverter() = default;

bool PixelConverter::convert(const ImageView& source, PixelBuffer& destination) {
  if (source.format != PixelFormat::Bgra32 || destination.format() != PixelFormat::Nv12 || !source.data ||
      source.width != destination.width() || source.height != destination.height()) {
    return false;
  }
  // libyuv's "ARGB" is B, G, R, A in memory; its NV12 is BT.601 video range.
  return libyuv::ARGBToNV12(source.data, source.stride, destination.plane(0), destination.stride(0),
                            destination.plane(1), destination.stride(1), source.width, source.height) == 0;
}

}  // namespace platform::media
