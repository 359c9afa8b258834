#include "platform/media/export/Composition.h"

#include "platform/media/export/AssetReader.h"

namespace platform::media {

Result<void> Composition::insertTimeRange(const MediaTimeRange& range, const QString& path,
                                          const MediaTime& atTime) {
  return insert(range, path, atTime, false);
}

Result<void> Composition::insertReversedTimeRange(const MediaTimeRange& range, const QString& path,
                                                  const MediaTime& atTime) {
  return insert(range, path, atTime, true);
}

Result<void> Composition::insert(const MediaTimeRange& range, const QString& path, const MediaTime& atTime,
                                 bool reversed) {
  if (!range.isValid() || !atTime.isNumeric()) {
    return Error{QStringLiteral("The time range to insert is not valid.")};
  }
  auto reader = AssetReader::open(path);
  if (!reader) {
    return reader.error();
  }
  const AssetTrack track = (*reader)->track();
  // Cut the range to the part of the track that exists.
  const MediaTime start = MediaTime::maximum(range.start, MediaTime::zero());
  const MediaTime end = MediaTime::minimum(range.end(), track.timeRange.duration);
  if (end <= start) {
    return Error{QStringLiteral("The time range to insert lies outside the movie.")};
  }
  m_segments.append(
      CompositionSegment{path, track, MediaTimeRange::fromStartEnd(start, end), atTime, reversed});
  return {};
}

MediaTime Composition::duration() const {
  MediaTime end = MediaTime::zero();
  for (const CompositionSegment& segment : m_segments) {
    end = MediaTime::maximum(end, segment.insertTime + segment.sourceRange.duration);
  }
  return end;
}

QSize Composition::naturalSize() const {
  return m_segments.isEmpty() ? QSize() : m_segments.first().sourceTrack.naturalSize.toSize();
}

double Composition::nominalFrameRate() const {
  return m_segments.isEmpty() ? 0.0 : m_segments.first().sourceTrack.nominalFrameRate;
}

const CompositionSegment* Composition::segmentAt(const MediaTime& time) const {
  const CompositionSegment* found = nullptr;
  for (const CompositionSegment& segment : m_segments) {
    if (MediaTimeRange{segment.insertTime, segment.sourceRange.duration}.containsTime(time)) {
      found = &segment;  // a later segment lies above an earlier one
    }
  }
  return found;
}

}  // namespace platform::media
