#pragma once

// One recorded clip: its movie, what reading the movie tells (size, duration, rate, frame count,
// thumbnail) and the user's edit of it, from which the edited clip's values are derived.
//
// Made empty (not ready) by the capture engine the moment a capture stops, set up from the movie on
// the movie writer's completion thread, read by the interface on the main thread: every stored
// field is guarded by the object's lock. Derived values are computed on each request from the
// current edit parameters, so an edit shows everywhere at once.

#include "app/library/VQEditParameters.h"
#include "platform/archive/Archivable.h"
#include "platform/media/core/Asset.h"
#include "platform/media/core/MediaTime.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace platform::archive {
class ArchiveDecoder;
}

class VQRecording : public platform::archive::Archivable {
 public:
  static constexpr const char* kArchiveClassName = "VQRecording";
  static constexpr int kThumbnailMaximumSide = 250;

  // A new recording with a new GUID, not ready and without a movie (init).
  VQRecording();
  // A new recording set up from the movie at `url` (initWithURL:).
  explicit VQRecording(const QUrl& url);
  static std::shared_ptr<VQRecording> recordingWithURL(const QUrl& url);

  // Reads the movie, gives the recording fresh edit parameters covering the whole movie, and
  // marks it ready. A missing or unreadable movie, or one without video, leaves zero values.
  void setupWithURL(const QUrl& url);
  // The movie a recording that is not ready yet is being written to. The archive names it from
  // then on (without an edit), so a run that ends once the movie is whole, but before the recording
  // is set up from it, still finds its recording at the next start.
  void reserveMovieURL(const QUrl& url);

  // A movie name of the library's own: an upper-case GUID and ".mp4", as the capture writes them.
  static bool isMovieFileName(const QString& name);

  QString guid() const;
  bool isReady() const;
  QUrl url() const;
  std::shared_ptr<const platform::media::Asset> asset() const;
  QSizeF dimensions() const;
  platform::media::MediaTime duration() const;
  float FPS() const;
  quint64 frameCount() const;
  QSizeF thumbnailSize() const;

  std::shared_ptr<VQEditParameters> editParameters() const;
  void setEditParameters(std::shared_ptr<VQEditParameters> editParameters);

  // Null while not ready; otherwise made from the first frame on the first request (at most
  // 250 x 250) and kept. A movie whose first frame cannot be read has none.
  QImage thumbnail();
  void generateThumbnail();

  // The last video track of the movie, if any.
  std::optional<platform::media::AssetTrack> assetTrack() const;

  platform::media::MediaTime editedStartTime() const;
  platform::media::MediaTime editedEndTime() const;
  // End - start, twice that for Ping-Pong.
  platform::media::MediaTime editedDuration() const;
  float editedWidth() const;
  float editedHeight() const;  // keeps the movie's proportions, not rounded
  QSizeF editedDimensions() const;
  float editedFPS() const;
  quint64 editedFrameCount() const;

  // Width and frames per second of the presets (any other value: the movie's width, 15).
  static float widthForResizePreset(qint64 preset, float originalWidth);
  static float fpsForFrameRatePreset(qint64 preset);

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override;
  // Rebuilds the recording from its movie (new GUID, ready) and the stored edit. The movie must be a
  // regular file with one of the library's movie names, directly in the documents folder; any other
  // record gives null: the library skips it and keeps the rest. A record without a URL, or without an
  // edit and whose movie is not there, is one whose movie was still being written: it fails with
  // unfinishedReason(). A record without an edit whose movie is there was written whole: it is
  // rebuilt with an edit of the whole movie.
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
  static void registerArchiveClass();

  // While one lives, records decoded on this thread are checked but their movies are not read yet: the
  // caller reads them afterwards with readStoredMovie(), side by side (opening a movie is most of what
  // loading a large library costs).
  class DeferredMovieReading {
   public:
    DeferredMovieReading();
    ~DeferredMovieReading();
    DeferredMovieReading(const DeferredMovieReading&) = delete;
    DeferredMovieReading& operator=(const DeferredMovieReading&) = delete;
  };
  // For a recording decoded under DeferredMovieReading: reads its movie and puts the stored edit back,
  // as decoding would have. Nothing for any other recording.
  void readStoredMovie();
  // The movie readStoredMovie() will read, before it does; afterwards, and for any other recording, url().
  QUrl storedMovieURL() const;

  static QString unfinishedReason() { return QStringLiteral("a recording whose movie was never finished"); }

 private:
  // The stored edit, kept inside the movie's length.
  void applyStoredEdit(std::shared_ptr<VQEditParameters> parameters);

  mutable std::mutex m_mutex;
  QString m_guid;
  bool m_isReady = false;
  QUrl m_url;
  QUrl m_reservedURL;
  QUrl m_storedMovie;  // decoded, not read yet
  std::shared_ptr<VQEditParameters> m_storedEdit;
  std::shared_ptr<const platform::media::Asset> m_asset;
  QSizeF m_dimensions;
  platform::media::MediaTime m_duration = platform::media::MediaTime::zero();
  float m_fps = 0.0f;
  quint64 m_frameCount = 0;
  QImage m_thumbnail;
  bool m_thumbnailTried = false;
  QSizeF m_thumbnailSize;
  std::shared_ptr<VQEditParameters> m_editParameters;
};
