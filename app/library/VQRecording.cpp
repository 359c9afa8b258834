#include "app/library/VQRecording.h"

#include "app/core/VQFileManager.h"
#include "app/core/VQUtilities.h"
#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/folders/Folders.h"
#include "platform/media/core/ImageGenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <utility>

using platform::archive::ArchiveValue;
using platform::media::Asset;
using platform::media::AssetTrack;
using platform::media::ImageGenerator;
using platform::media::MediaTime;

namespace {

// Frames in `seconds` at `fps`, truncated; nothing for an empty, negative or unknown length.
quint64 framesIn(double fps, double seconds) {
  const double frames = fps * seconds;
  if (!std::isfinite(frames) || frames <= 0.0) return 0;
  if (frames >= 18446744073709551615.0) return std::numeric_limits<quint64>::max();
  return static_cast<quint64>(frames);
}

// Set while records are decoded for a caller that reads their movies afterwards (DeferredMovieReading),
// with the documents folder as it was found then: asking for it makes sure the folder is there, which
// takes several system calls, too many to make once for each record of a large archive.
thread_local int t_deferredMovieReading = 0;
thread_local QString t_deferredDocuments;

const QString kMovieName = QStringLiteral("name");
const QString kShownAddress = QStringLiteral("address");

// What a stored movie address names: the file name when it is one of the library's movie names (else
// empty), and the address as a problem quotes it. Worked out once for each stored address, however many
// records name it: reading a long address again for each would cost a start in proportion to both.
ArchiveValue storedMovieOf(const ArchiveValue& address) {
  const QUrl url = address.toUrl();
  const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : QString();
  return ArchiveValue::dictionary(
      {{ArchiveValue(kMovieName), ArchiveValue(VQRecording::isMovieFileName(name) ? name : QString())},
       {ArchiveValue(kShownAddress),
        ArchiveValue(platform::archive::ArchiveDecoder::quoted(url.toString()))}});
}

}  // namespace

VQRecording::VQRecording() : m_guid(VQUtilities::makeGUID()) {}

VQRecording::VQRecording(const QUrl& url) : VQRecording() { setupWithURL(url); }

std::shared_ptr<VQRecording> VQRecording::recordingWithURL(const QUrl& url) {
  return std::make_shared<VQRecording>(url);
}

void VQRecording::setupWithURL(const QUrl& url) {
  // Read the movie before taking the lock: opening it is the slow part.
  std::shared_ptr<const Asset> asset = Asset::open(url);
  const AssetTrack* track = asset->lastVideoTrack();
  const QSizeF dimensions = track ? track->naturalSize : QSizeF(0, 0);
  const MediaTime duration = asset->duration();
  const float fps = track ? track->nominalFrameRate : 0.0f;
  // Made whole rather than set field by field: a fresh edit is no change of the user's.
  auto parameters = std::make_shared<VQEditParameters>(duration);

  std::lock_guard lock(m_mutex);
  m_url = url;
  m_asset = std::move(asset);
  m_dimensions = dimensions;
  m_duration = duration;
  m_fps = fps;
  m_frameCount = framesIn(fps, duration.seconds());
  m_editParameters = std::move(parameters);
  m_thumbnailSize = QSizeF(kThumbnailMaximumSide, kThumbnailMaximumSide);
  m_isReady = true;
}

void VQRecording::reserveMovieURL(const QUrl& url) {
  std::lock_guard lock(m_mutex);
  m_reservedURL = url;
}

bool VQRecording::isMovieFileName(const QString& name) {
  // The whole name: "$" alone would also let a line feed follow.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4")));
  return pattern.match(name).hasMatch();
}

QString VQRecording::guid() const {
  std::lock_guard lock(m_mutex);
  return m_guid;
}

bool VQRecording::isReady() const {
  std::lock_guard lock(m_mutex);
  return m_isReady;
}

QUrl VQRecording::url() const {
  std::lock_guard lock(m_mutex);
  return m_url;
}

std::shared_ptr<const Asset> VQRecording::asset() const {
  std::lock_guard lock(m_mutex);
  return m_asset;
}

QSizeF VQRecording::dimensions() const {
  std::lock_guard lock(m_mutex);
  return m_dimensions;
}

MediaTime VQRecording::duration() const {
  std::lock_guard lock(m_mutex);
  return m_duration;
}

float VQRecording::FPS() const {
  std::lock_guard lock(m_mutex);
  return m_fps;
}

quint64 VQRecording::frameCount() const {
  std::lock_guard lock(m_mutex);
  return m_frameCount;
}

QSizeF VQRecording::thumbnailSize() const {
  std::lock_guard lock(m_mutex);
  return m_thumbnailSize;
}

std::shared_ptr<VQEditParameters> VQRecording::editParameters() const {
  std::lock_guard lock(m_mutex);
  return m_editParameters;
}

void VQRecording::setEditParameters(std::shared_ptr<VQEditParameters> editParameters) {
  std::lock_guard lock(m_mutex);
  m_editParameters = std::move(editParameters);
}

QImage VQRecording::thumbnail() {
  {
    std::lock_guard lock(m_mutex);
    if (!m_isReady) return QImage();
    if (m_thumbnailTried) return m_thumbnail;
  }
  generateThumbnail();
  std::lock_guard lock(m_mutex);
  return m_thumbnail;
}

void VQRecording::generateThumbnail() {
  std::shared_ptr<const Asset> asset;
  QSize maximum;
  {
    std::lock_guard lock(m_mutex);
    if (!m_isReady) {
      m_thumbnail = QImage();
      return;
    }
    asset = m_asset;
    maximum = m_thumbnailSize.toSize();
  }
  ImageGenerator generator(asset);
  generator.setMaximumSize(maximum);
  const auto generated = generator.copyImageAtTime(MediaTime::zero());
  const QImage image = generated ? generated->image : QImage();
  std::lock_guard lock(m_mutex);
  m_thumbnail = image;  // null when the first frame cannot be read: the strip shows its placeholder
  m_thumbnailTried = true;
}

std::optional<AssetTrack> VQRecording::assetTrack() const {
  const auto current = asset();
  const AssetTrack* track = current ? current->lastVideoTrack() : nullptr;
  if (!track) return std::nullopt;
  return *track;
}

MediaTime VQRecording::editedStartTime() const {
  const auto parameters = editParameters();
  return parameters ? parameters->trimmedStartTime() : MediaTime();
}

MediaTime VQRecording::editedEndTime() const {
  const auto parameters = editParameters();
  return parameters ? parameters->trimmedEndTime() : MediaTime();
}

MediaTime VQRecording::editedDuration() const {
  const auto parameters = editParameters();
  if (!parameters) return MediaTime();
  const MediaTime range = parameters->trimmedEndTime() - parameters->trimmedStartTime();
  return parameters->loopType() == VQLoopType::PingPong ? range * 2 : range;
}

float VQRecording::widthForResizePreset(qint64 preset, float originalWidth) {
  switch (preset) {
    case VQResizePreset640:
      return 640.0f;
    case VQResizePreset480:
      return 480.0f;
    case VQResizePreset320:
      return 320.0f;
    default:
      return originalWidth;
  }
}

float VQRecording::fpsForFrameRatePreset(qint64 preset) {
  switch (preset) {
    case VQFrameRatePresetHigh:
      return 23.0f;
    case VQFrameRatePresetLow:
      return 10.0f;
    case VQFrameRatePresetHD:
      return 60.0f;
    default:
      return 15.0f;
  }
}

float VQRecording::editedWidth() const {
  const auto parameters = editParameters();
  const float original = static_cast<float>(dimensions().width());
  return widthForResizePreset(parameters ? parameters->resizeValue() : 0, original);
}

float VQRecording::editedHeight() const {
  const QSizeF size = dimensions();
  // A movie without a picture has no proportions: no height rather than a NaN.
  if (size.width() <= 0.0) return 0.0f;
  return static_cast<float>(editedWidth() * (size.height() / size.width()));
}

QSizeF VQRecording::editedDimensions() const { return QSizeF(editedWidth(), editedHeight()); }

float VQRecording::editedFPS() const {
  const auto parameters = editParameters();
  return fpsForFrameRatePreset(parameters ? parameters->frameRate() : 0);
}

quint64 VQRecording::editedFrameCount() const { return framesIn(editedFPS(), editedDuration().seconds()); }

void VQRecording::encodeWithCoder(platform::archive::ArchiveEncoder& coder) const {
  QUrl url;
  std::shared_ptr<VQEditParameters> parameters;
  {
    std::lock_guard lock(m_mutex);
    url = m_url.isEmpty() ? m_reservedURL : m_url;
    parameters = m_editParameters;
  }
  if (url.isEmpty()) {
    coder.encodeObject(QStringLiteral("url"), platform::archive::ArchiveValue());
  } else {
    coder.encodeUrl(QStringLiteral("url"), url);
  }
  coder.encodeObject(QStringLiteral("editParameters"), platform::archive::ArchiveValue(parameters));
}

std::shared_ptr<platform::archive::Archivable> VQRecording::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  const QUrl stored = coder.decodeUrl(QStringLiteral("url"));
  auto parameters = coder.decodeObjectOfClass<VQEditParameters>(QStringLiteral("editParameters"));
  if (coder.hasFailed()) return nullptr;
  if (stored.isEmpty()) {
    coder.failWithReason(unfinishedReason());
    return nullptr;
  }
  // Movies live in the documents folder; the stored URL only names the file, and only one of the
  // library's own movie names, so a damaged or foreign archive cannot point the library (and its
  // deletions) at anything else.
  const ArchiveValue movieOfAddress = coder.decodeDerived(QStringLiteral("url"), &storedMovieOf);
  const QString name = movieOfAddress.valueForKey(kMovieName).toString();
  const QString address = movieOfAddress.valueForKey(kShownAddress).toString();
  if (name.isEmpty()) {
    coder.failWithReason(
        QStringLiteral("a recording names a file that is not one of the library's movies: %1").arg(address));
    return nullptr;
  }
  const QUrl movie = t_deferredMovieReading > 0 && !t_deferredDocuments.isEmpty()
                         ? QUrl::fromLocalFile(t_deferredDocuments + QLatin1Char('/') + name)
                         : VQFileManager::getCurrentInstance().makeDocumentFileWithName(name);
  // One look at the file itself, not at what a link points to.
  struct stat info {};
  if (movie.isEmpty() || ::lstat(QFile::encodeName(movie.toLocalFile()).constData(), &info) != 0) {
    // Without an edit the record was stored while its movie was still being written.
    coder.failWithReason(parameters ? QStringLiteral("the movie of a recording is gone: %1").arg(address)
                                    : unfinishedReason());
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    coder.failWithReason(QStringLiteral("the movie of a recording is not a regular file: %1").arg(name));
    return nullptr;
  }
  if (t_deferredMovieReading > 0) {
    auto recording = std::make_shared<VQRecording>();
    recording->m_storedMovie = movie;
    recording->m_storedEdit = std::move(parameters);
    return recording;
  }
  auto recording = VQRecording::recordingWithURL(movie);
  if (parameters) recording->applyStoredEdit(std::move(parameters));
  return recording;
}

void VQRecording::applyStoredEdit(std::shared_ptr<VQEditParameters> parameters) {
  // A trim stored outside the movie (older versions could drag a short clip's start before its
  // beginning) is read back inside it; the stored values are otherwise kept as they are.
  const MediaTime movieDuration = duration();
  const auto inside = [&](const MediaTime& time) {
    if (!time.isValid() || !movieDuration.isValid()) return time;
    if (MediaTime::compare(time, MediaTime::zero()) < 0) return MediaTime::zero();
    if (MediaTime::compare(time, movieDuration) > 0) return movieDuration;
    return time;
  };
  // Set only when moved: setting an edit field counts as the user's change, to be saved.
  const MediaTime start = parameters->trimmedStartTime();
  if (const MediaTime kept = inside(start); MediaTime::compare(kept, start) != 0)
    parameters->setTrimmedStartTime(kept);
  const MediaTime end = parameters->trimmedEndTime();
  if (const MediaTime kept = inside(end); MediaTime::compare(kept, end) != 0)
    parameters->setTrimmedEndTime(kept);
  setEditParameters(std::move(parameters));
}

VQRecording::DeferredMovieReading::DeferredMovieReading() {
  if (t_deferredMovieReading++ == 0) t_deferredDocuments = platform::folders::documentsPath().valueOr({});
}

VQRecording::DeferredMovieReading::~DeferredMovieReading() {
  if (--t_deferredMovieReading == 0) t_deferredDocuments.clear();
}

void VQRecording::readStoredMovie() {
  QUrl movie;
  std::shared_ptr<VQEditParameters> parameters;
  {
    std::lock_guard lock(m_mutex);
    movie = std::exchange(m_storedMovie, QUrl());
    parameters = std::move(m_storedEdit);
  }
  if (movie.isEmpty()) return;
  setupWithURL(movie);
  if (parameters) applyStoredEdit(std::move(parameters));
}

QUrl VQRecording::storedMovieURL() const {
  std::lock_guard lock(m_mutex);
  return m_storedMovie.isEmpty() ? m_url : m_storedMovie;
}

void VQRecording::registerArchiveClass() {
  platform::archive::ClassRegistry::shared().registerClass(QString::fromLatin1(kArchiveClassName),
                                                           &VQRecording::initWithCoder);
}
