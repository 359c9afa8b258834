#pragma once

#include "platform/core/Result.h"

#include <QSize>
#include <QString>

namespace platform::media {

// Writes a copy of a movie's first video track that plays it backward: the same frame times,
// the frames in reverse order. The movie is decoded in short ranges from its end towards its
// start, so only one range of decoded frames is held at a time. Runs on the calling thread.
class AssetReversal {
 public:
  static constexpr double kSegmentSeconds = 2.0;

  // Encoded at the source's estimated data rate, or losslessly for an intermediate copy. A copy that
  // only feeds a smaller render may be written at that `size` (empty: the movie's own size).
  static Result<void> reverse(const QString& sourcePath, const QString& outputPath, bool lossless = false,
                              QSize size = QSize());
};

}  // namespace platform::media
