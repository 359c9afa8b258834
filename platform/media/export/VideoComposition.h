#pragma once

#include "platform/media/core/MediaTime.h"

#include <QSize>

#include <functional>

class QPainter;

namespace platform::media {

// How an export turns the composition's pictures into output frames.
struct VideoComposition {
  // Paints the overlay of the output frame at `time` (counted from the output's start) onto a
  // painter whose coordinates span `renderSize`. Runs on the export's thread.
  using OverlayPainter =
      std::function<void(QPainter& painter, const QSize& renderSize, const MediaTime& time)>;

  MediaTime frameDuration;  // one output frame every frameDuration
  QSize renderSize;         // the picture size the overlay is laid out on
  OverlayPainter overlay;   // empty: pictures pass untouched
};

}  // namespace platform::media
