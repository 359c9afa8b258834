#pragma once

#include "platform/core/Result.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

namespace platform::media {

// Re-encodes a movie's first video track at another pixel size, keeping every frame and its time.
// Runs on the calling thread.
class AssetResize {
 public:
  // The whole pixel size a requested size becomes: rounded to the nearest whole pixel, and for
  // 4:2:0 video to the nearest even count (at least 2). 359.56 becomes 360 either way.
  static QSize wholeSize(const QSizeF& requested, bool evenCounts);

  // Delivery copies are 4:2:0 at the source's estimated data rate; intermediate copies lossless.
  // Stops before the next frame once `isCancelled` says so (the output is then incomplete).
  static Result<void> resize(const QString& sourcePath, const QString& outputPath, const QSizeF& size,
                             bool intermediate = false, const std::function<bool()>& isCancelled = {});
};

}  // namespace platform::media
