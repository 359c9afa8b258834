#pragma once

// A movie file opened for its facts: duration, tracks, sizes and rates, read once with exact
// timing. An Asset never fails to exist: a missing, unreadable or foreign file gives an asset with
// no tracks, a zero duration and an error text. It is immutable after opening and safe to share
// between threads.

#include "platform/media/core/MediaTime.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QUrl>

#include <memory>

namespace platform::media {

enum class MediaType { Video, Audio, Other };

struct AssetTrack {
  int trackID = 0;       // 1-based, in file order
  int streamIndex = -1;  // index inside the container
  MediaType mediaType = MediaType::Other;
  QSizeF naturalSize;              // pixels, before the transform (video only)
  double nominalFrameRate = 0.0;   // frames per second (video only)
  double estimatedDataRate = 0.0;  // bits per second
  QString formatDescription;       // codec tag, e.g. "avc1"; the codec name when there is none
  QString codecName;               // e.g. "h264"
  MediaTimeRange timeRange;        // presentation range of the track
  int64_t sampleCount = 0;         // frames or audio packets, when the container says
  QTransform preferredTransform;   // display rotation / flip of the track
};

class Asset {
 public:
  static std::shared_ptr<const Asset> open(const QUrl& fileUrl);
  static std::shared_ptr<const Asset> openFile(const QString& path);

  const QUrl& url() const { return m_url; }
  QString path() const { return m_url.toLocalFile(); }
  bool isReadable() const { return m_readable; }
  const QString& errorString() const { return m_error; }

  // The end of the longest track (zero for an unreadable file).
  MediaTime duration() const { return m_duration; }
  const QList<AssetTrack>& tracks() const { return m_tracks; }
  QList<AssetTrack> tracksWithMediaType(MediaType type) const;
  // The last video track, or null when the movie has none.
  const AssetTrack* lastVideoTrack() const;

 private:
  Asset() = default;
  void read();

  QUrl m_url;
  bool m_readable = false;
  QString m_error;
  MediaTime m_duration = MediaTime::zero();
  QList<AssetTrack> m_tracks;
};

}  // namespace platform::media
