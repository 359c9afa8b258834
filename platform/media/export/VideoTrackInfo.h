#pragma once

#include "platform/media/core/MediaTime.h"

#include <QSize>

#include <cstdint>

namespace platform::media {

// What an export needs to know of a movie's first video track.
struct VideoTrackInfo {
  QSize naturalSize;
  double nominalFrameRate = 0.0;
  MediaTime duration = MediaTime::zero();  // of the track
  int64_t estimatedDataRate = 0;           // bits per second
};

} // namespace platform::media
