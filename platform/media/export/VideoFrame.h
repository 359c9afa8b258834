#pragma once

#include "platform/media/core/MediaTime.h"

#include <QImage>
#include <QSize>

#include <memory>

struct AVFrame;

namespace platform::media {

// One decoded picture and the time it is shown from. The picture is shared, never changed in place.
struct VideoFrame {
  MediaTime presentationTime;
  std::shared_ptr<const AVFrame> picture;

  bool isNull() const { return picture == nullptr; }
  QSize size() const;
  // The picture as 8-bit RGB (no alpha), scaled to `size` when one is given.
  QImage toImage(QSize size = QSize()) const;
};

}  // namespace platform::media
