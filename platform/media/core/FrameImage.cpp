#include "platform/media/core/FrameImage.h"

namespace platform::media {

QImage scaleFrameToImage(SwsContext* scaler, const AVFrame& frame, QSize size) {
  constexpr int kPadColumns = 64;
  constexpr int kPadRows = 2;
  if (!scaler || size.isEmpty()) {
    return {};
  }
  QImage padded(QSize((size.width() + kPadColumns - 1) / kPadColumns * kPadColumns + kPadColumns,
                      size.height() + kPadRows),
                QImage::Format_RGB32);
  if (padded.isNull()) {
    return {};
  }
  uint8_t* planes[4] = {padded.bits(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(padded.bytesPerLine()), 0, 0, 0};
  sws_scale(scaler, frame.data, frame.linesize, 0, frame.height, planes, strides);
  return padded.copy(QRect(QPoint(0, 0), size));
}

SwsContext* cachedScaler(SwsContextPtr& cache, const AVFrame& frame, QSize size, AVPixelFormat format,
                         int flags) {
  cache.reset(sws_getCachedContext(cache.release(), frame.width, frame.height,
                                   static_cast<AVPixelFormat>(frame.format), size.width(), size.height(),
                                   format, flags, nullptr, nullptr, nullptr));
  return cache.get();
}

QImage frameToImage(const AVFrame& frame, QSize size, int flags, SwsContextPtr& cache) {
  return scaleFrameToImage(cachedScaler(cache, frame, size, AV_PIX_FMT_RGB32, flags), frame, size);
}

}  // namespace platform::media
