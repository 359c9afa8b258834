#pragma once

#include "platform/media/core/MediaTime.h"

#include <QSize>

#include <cstdint>

namespace platform::media {

// How an AssetWriter encodes H.264.
struct WriterSettings {
  enum class Quality {
    AverageBitRate,  // one pass at `averageBitRate` (bits per second)
    Constant,        // constant quality `crf` (16 and below looks lossless)
    Lossless,        // exact pictures; for movies that only feed a later stage
  };

  QSize size;  // whole pixels; 4:2:0 output needs even counts, full-chroma output takes any
  Quality quality = Quality::Constant;
  int64_t averageBitRate = 0;
  int crf = 16;
  // Full-resolution colour (4:4:4): sharper coloured edges and odd sizes, but fewer players take it.
  bool fullChroma = false;
  // Frames from one key frame to the next; 0 leaves it to the encoder, 1 makes every frame a key frame
  // (as the capture writes recordings).
  int keyFrameInterval = 0;
  // Places the movie index first so a movie can be played or uploaded while it streams.
  bool fastStart = false;
  // Frames per second on average; the bit rate is shared out by it.
  double frameRate = 30.0;
  // Timescale of the movie's presentation times; frame times should be whole multiples of 1/timescale.
  int32_t timescale = 90000;
};

}  // namespace platform::media
