#include "platform/media/export/VideoFrame.h"

#include "platform/media/export/FrameScaler.h"

namespace platform::media {

QSize VideoFrame::size() const { return picture ? QSize(picture->width, picture->height) : QSize(); }

QImage VideoFrame::toImage(QSize targetSize) const {
  if (!picture) {
    return {};
  }
  // Pictures of a stream share their shape: keep the scaling context of this thread between calls.
  thread_local FrameScaler scaler;
  return scaler.toImage(*picture, targetSize, FrameScaler::kResizeFlags);
}

}  // namespace platform::media
