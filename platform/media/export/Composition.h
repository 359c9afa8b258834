#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/Asset.h"
#include "platform/media/core/MediaTime.h"

#include <QList>
#include <QString>

namespace platform::media {

// One stretch of a source movie's video track placed on the composition's timeline.
struct CompositionSegment {
  QString sourcePath;
  AssetTrack sourceTrack;
  MediaTimeRange sourceRange;  // on the source's timeline
  MediaTime insertTime;        // where it starts on the composition's timeline
  // Plays the range backward: at `insertTime` + u it shows the last frame that began before the
  // range's end - u (the frame on screen at the range's start once none is left).
  bool reversed = false;
};

// A new timeline of one video track built from time ranges of one or more movies.
class Composition {
 public:
  // Places `range` of the first video track of the movie at `path` at `atTime`. The range is cut to
  // the track's length; a movie without a video track or an empty range is refused.
  Result<void> insertTimeRange(const MediaTimeRange& range, const QString& path, const MediaTime& atTime);
  // The same range played backward; only that range of the movie is read.
  Result<void> insertReversedTimeRange(const MediaTimeRange& range, const QString& path,
                                       const MediaTime& atTime);

  const QList<CompositionSegment>& segments() const { return m_segments; }
  bool isEmpty() const { return m_segments.isEmpty(); }
  // The end of the last segment on the timeline.
  MediaTime duration() const;
  // The pixel size and nominal rate of the first inserted track (zero when empty).
  QSize naturalSize() const;
  double nominalFrameRate() const;
  // The segment shown at `time`, or nullptr.
  const CompositionSegment* segmentAt(const MediaTime& time) const;

 private:
  Result<void> insert(const MediaTimeRange& range, const QString& path, const MediaTime& atTime,
                      bool reversed);

  QList<CompositionSegment> m_segments;
};

}  // namespace platform::media
