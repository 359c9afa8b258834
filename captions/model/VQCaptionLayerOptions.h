#pragma once

#include "platform/media/core/MediaTime.h"

#include <optional>

// What a caption layer is built for: the trimmed range on the movie's timeline (missing: from zero to
// the caption's movie duration) and whether the selected caption gets its selection box.
struct VQCaptionLayerOptions {
  std::optional<platform::media::MediaTime> trimmedStartTime;
  std::optional<platform::media::MediaTime> trimmedEndTime;
  bool highlightSelected = false;
};
