#pragma once

#include <QByteArray>

namespace platform::media {

// What a decoder needs besides the samples: the picture size and the H.264 parameter sets
// (SPS and PPS in Annex B form). Every sample of one compression session shares one description.
struct VideoFormatDescription {
  int width = 0;
  int height = 0;
  QByteArray codecConfiguration;
};

}  // namespace platform::media
