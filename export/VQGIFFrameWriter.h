#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

// The frame stage of the export engine: pictures taken from a movie and written as a GIF or a JPEG.
// Runs on the calling thread; a failure carries a message a person can read.
class VQGIFFrameWriter {
 public:
  // Frames at `fps` (the movie's nominal rate when none; at most `maximumRate`): frame i is the picture
  // on screen at i / fps, shown for 1 / fps, the whole looping forever. Reports progress 0 to 1. Stops
  // before the next frame once `isCancelled` says so, leaving no file.
  static platform::Result<void> write(const QString& moviePath, const QString& gifPath,
                                      std::optional<double> fps, double maximumRate,
                                      const std::function<void(float)>& progress,
                                      const std::function<bool()>& isCancelled = {});

  // The picture on screen at `time`, fitted within `size` (keeping proportions), at the best JPEG quality.
  static platform::Result<void> writeJPEG(const QString& moviePath, const QString& jpegPath,
                                          const platform::media::MediaTime& time, const QSizeF& size);
};
