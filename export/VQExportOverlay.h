#pragma once

#include "platform/media/export/VideoComposition.h"

#include <memory>

namespace platform::layers {
class Layer;
}

// The overlay burnt into exported frames: the captions tree with the watermark tree above it, both
// laid out on the movie's pixel size and animated on the output's timeline.
class VQExportOverlay {
 public:
  // An empty painter when neither tree draws anything, so frames pass through untouched.
  static platform::media::VideoComposition::OverlayPainter makePainter(
      const std::shared_ptr<platform::layers::Layer>& captionsLayer,
      const std::shared_ptr<platform::layers::Layer>& watermarkLayer);
};
