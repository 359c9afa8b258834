#pragma once

#include "app/library/VQLoopType.h"
#include "platform/media/core/MediaTime.h"

#include <memory>
#include <optional>

namespace platform::layers {
class Layer;
}

// The options every caller hands to the export engine. Every entry is optional; a missing one
// takes the recording's own value (size, whole movie, Normal loop, no overlay, the movie's rate).
struct VQGIFGeneratorOptions {
  std::optional<double> width;         // pixels, may carry a fraction
  std::optional<double> height;        // pixels, may carry a fraction
  std::optional<VQLoopType> loopType;  // a value none of the three names plays as Ping-Pong
  std::optional<platform::media::MediaTime> startTime;
  std::optional<platform::media::MediaTime> endTime;
  // Roots of the overlay trees, laid out on the movie's pixel size; the watermark lies above the
  // captions. Times of the captions' animations count from the output's first frame.
  std::shared_ptr<platform::layers::Layer> captionsLayer;
  std::shared_ptr<platform::layers::Layer> watermarkLayer;
  std::optional<double> fps;  // video: frame duration 1/trunc(fps); GIF: frame rate (at most 30)
};
