#include "platform/media/encode/PixelConverter.h"

#include "platform/media/core/FFmpegPtr.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace platform::media {

struct PixelConverter::Private {
  SwsContext* context = nullptr;  // owned; sws_getCachedContext may replace it
  ~Private() { sws_freeContext(context); }
};

PixelConverter::PixelConverter() : d(std::make_unique<Private>()) {}
PixelConverter::~PixelConverter() = default;

bool PixelConverter::convert(const ImageView& source, PixelBuffer& destination) {
  if (source.format != PixelFormat::Bgra32 || destination.format() != PixelFormat::Nv12 || !source.data ||
      source.width != destination.width() || source.height != destination.height()) {
    return false;
  }
  d->context = sws_getCachedContext(d->context, source.width, source.height, AV_PIX_FMT_BGRA, destination.width(),
                                    destination.height(), AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
  if (!d->context) {
    return false;
  }
  const uint8_t* const sourcePlanes[4] = {source.data, nullptr, nullptr, nullptr};
  const int sourceStrides[4] = {source.stride, 0, 0, 0};
  uint8_t* const destinationPlanes[4] = {destination.plane(0), destination.plane(1), nullptr, nullptr};
  const int destinationStrides[4] = {destination.stride(0), destination.stride(1), 0, 0};
  const int rows = sws_scale(d->context, sourcePlanes, sourceStrides, 0, source.height, destinationPlanes,
                             destinationStrides);
  return rows == destination.height();
}

} // namespace platform::media
