#include "app/library/VQDataStore.h"

#include "app/core/VQFileManager.h"
#include "app/library/LibraryLogging.h"
#include "platform/archive/ArchiveResult.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/AtomicFile.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/SingleInstance.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/notify/NotificationCenter.h"

#include "platform/folders/Folders.h"
#include "platform/media/core/Asset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::archive::Mutability;

namespace {

platform::SingleInstance<VQDataStore> g_dataStore;

std::function<QByteArray(const QByteArray&)>& archiveFilterForTests() {
  static std::function<QByteArray(const QByteArray&)> filter;
  return filter;
}

void logLine(const QString& line) {
  qCWarning(lcLibrary).noquote() << line;
  platform::crashlog::appendLine(QStringLiteral("Library: ") + line);
}

bool isRecordingMovieName(const QString& name) { return VQRecording::isMovieFileName(name); }

bool isRegularFile(const QFileInfo& info) { return info.isFile() && !info.isSymLink(); }

// Deletes a recording's movie: one regular file with a movie name, directly in the documents folder.
// Anything else (a folder, a link, another file) is left alone.
void deleteMovie(const QUrl& movie) {
  if (!movie.isLocalFile()) return;
  const QFileInfo info(movie.toLocalFile());
  const QString documents = VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile();
  if (documents.isEmpty() || QDir(info.absolutePath()) != QDir(documents)) return;
  if (!isRecordingMovieName(info.fileName()) || !isRegularFile(info)) return;
  QFile::remove(info.absoluteFilePath());
}

bool sameBytes(const QString& a, const QString& b) {
  QFile first(a), second(b);
  if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
    return false;
  while (!first.atEnd()) {
    if (first.read(1 << 16) != second.read(1 << 16)) return false;
  }
  return true;
}

// "<archive>.<tag>-<time>", with a counter when that name is taken.
QString asideName(const QString& path, const QString& tag) {
  const QString base =
      QStringLiteral("%1.%2-%3").arg(path, tag, QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
  QString candidate = base;
  for (int n = 2; QFileInfo::exists(candidate); ++n) candidate = QStringLiteral("%1-%2").arg(base).arg(n);
  return candidate;
}

// Whether the file at `path` holds exactly `data`.
bool archiveHolds(const QString& path, const QByteArray& data) {
  QFile file(path);
  return file.size() == data.size() && file.open(QIODevice::ReadOnly) && file.readAll() == data;
}

// Why a start could not read `data` as a library (as loadData reads it); nullopt when it could.
std::optional<platform::archive::ArchiveError> whyUnreadable(const QByteArray& data) {
  const VQRecording::DeferredMovieReading deferred;
  const auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data);
  if (!decoded) return decoded.error();
  if (!decoded.value().root.isArray())
    return platform::archive::ArchiveError{platform::archive::ArchiveErrorCode::BadRoot,
                                           QStringLiteral("it does not hold a list of recordings")};
  return std::nullopt;
}

// Reads the movies of recordings decoded without them, side by side: opening the movies is most of
// what loading a large library costs.
void readStoredMovies(const std::vector<std::shared_ptr<VQRecording>>& recordings) {
  constexpr size_t kRecordingsPerWorker = 16;
  const size_t workers = std::clamp<size_t>(
      std::min<size_t>(std::thread::hardware_concurrency(), recordings.size() / kRecordingsPerWorker), 1, 8);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < recordings.size(); i = next++) recordings[i]->readStoredMovie();
  };
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace

VQDataStore& VQDataStore::getCurrentInstance() {
  return g_dataStore.get([] {
    std::unique_ptr<VQDataStore> store(new VQDataStore());
    store->loadData();
    return store;
  });
}

void VQDataStore::resetCurrentInstance() { g_dataStore.reset(); }

VQDataStore::VQDataStore() : m_autosave(std::make_unique<VQLibraryAutosave>([this] { saveData(); })) {
  registerArchiveClasses();
}

void VQDataStore::saveSoon() { m_autosave->saveSoon(); }

void VQDataStore::setArchiveFilterForTests(std::function<QByteArray(const QByteArray&)> filter) {
  archiveFilterForTests() = std::move(filter);
}

void VQDataStore::registerArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    VQEditParameters::registerArchiveClass();
    VQRecording::registerArchiveClass();
  });
}

QUrl VQDataStore::getArchiveFileURL() const {
  return VQFileManager::getCurrentInstance().makeDocumentFileWithName(QString::fromLatin1(kArchiveFileName));
}

bool VQDataStore::setAside(const QString& path, const QString& why, bool keepOriginal) {
  if (keepOriginal) {
    // One copy per damaged archive: a copy made by an earlier start that could not finish is enough.
    const QFileInfo info(path);
    for (const QFileInfo& earlier :
         QDir(info.absolutePath())
             .entryInfoList({info.fileName() + QStringLiteral(".incomplete-*")}, QDir::Files)) {
      if (sameBytes(path, earlier.absoluteFilePath())) {
        logLine(QStringLiteral("%1; the archive is already kept as %2").arg(why, earlier.absoluteFilePath()));
        return true;
      }
    }
  }
  const QString aside =
      asideName(path, keepOriginal ? QStringLiteral("incomplete") : QStringLiteral("damaged"));
  const bool done = keepOriginal ? QFile::copy(path, aside) : QFile::rename(path, aside);
  if (done) {
    logLine(QStringLiteral("%1; the archive was kept as %2").arg(why, aside));
  } else {
    logLine(QStringLiteral("%1; the archive could not be kept aside as %2").arg(why, aside));
  }
  return done;
}

void VQDataStore::loadData() {
  std::vector<std::shared_ptr<VQRecording>> loaded;
  const QUrl url = getArchiveFileURL();
  const QString path = url.toLocalFile();
  bool protect = false;
  bool rewrite = false;
  if (!url.isEmpty() && VQFileManager::getCurrentInstance().fileExists(url)) {
    // Whatever stops the reading (memory too, on a machine short of it) sets the file aside like damage:
    // a start that died on it would die on it again at every start.
    auto decoded = [&]() -> platform::archive::ArchiveResult<platform::archive::DecodedArchive> {
      const VQRecording::DeferredMovieReading deferred;
      try {
        return KeyedUnarchiver::unarchiveObjectWithFile(path);
      } catch (const std::exception& error) {
        return platform::archive::ArchiveError{platform::archive::ArchiveErrorCode::TooLarge,
                                               QString::fromLocal8Bit(error.what())};
      }
    }();
    if (!decoded || !decoded.value().root.isArray()) {
      const QString why =
          decoded ? QStringLiteral("the archive does not hold a list of recordings")
                  : QStringLiteral("the archive cannot be read (%1)").arg(decoded.error().message);
      protect = !setAside(path, why + QStringLiteral("; starting with an empty library"), false);
    } else {
      // Each movie belongs to one recording: a later record naming a movie already taken would
      // let deleting one clip take the other's movie with it.
      // Checked before any movie is read, so that however many records name one movie, it is read once.
      QStringList damage;
      QSet<QString> claimed;
      qsizetype seconds = 0;
      for (const ArchiveValue& item : decoded.value().root.toArray()) {
        auto recording = item.toObjectOfClass<VQRecording>();
        if (!recording) continue;
        const QString movie = QFileInfo(recording->storedMovieURL().toLocalFile()).fileName();
        if (claimed.contains(movie)) {
          if (seconds++ == 0)
            damage.push_back(QStringLiteral("a second recording names the movie %1").arg(movie));
          continue;
        }
        claimed.insert(movie);
        loaded.push_back(std::move(recording));
      }
      if (seconds > 1)
        damage.push_back(
            QStringLiteral("%1 more recordings name a movie named before them").arg(seconds - 1));
      readStoredMovies(loaded);
      // A record whose movie was never finished is what a write cut short leaves: nothing of
      // the user's is lost with it, so it is dropped without keeping a copy.
      qsizetype unfinished = 0;
      for (const QString& problem : decoded.value().problems) {
        if (problem.contains(VQRecording::unfinishedReason())) {
          ++unfinished;
        } else {
          damage.push_back(problem);
        }
      }
      if (unfinished > 0)
        logLine(
            QStringLiteral("%1 recording(s) whose movie was never finished were left out").arg(unfinished));
      if (!damage.isEmpty()) {
        for (const QString& problem : damage) logLine(problem);
        protect =
            !setAside(path,
                      QStringLiteral("%1 recording(s) of the archive could not be restored")
                          .arg(decoded.value().root.toArray().size() - qsizetype(loaded.size()) - unfinished),
                      true);
      }
      rewrite = loaded.size() != decoded.value().root.toArray().size();
    }
  }
  {
    std::lock_guard writeLock(m_writeMutex);
    m_archiveProtected = protect;
  }
  {
    std::lock_guard lock(m_listMutex);
    m_recordings = std::move(loaded);
  }
  removeLeftovers();
  // Written once now, so the next start neither meets the same gaps nor keeps another copy.
  if (rewrite && !protect) saveData();
}

QSet<QString> VQDataStore::moviesInUse() const {
  std::lock_guard lock(m_listMutex);
  QSet<QString> names = m_moviesBeingWritten;
  for (const auto& recording : m_recordings) {
    const QUrl movie = recording->url();
    if (movie.isLocalFile()) names.insert(QFileInfo(movie.toLocalFile()).fileName());
  }
  return names;
}

void VQDataStore::removeLeftovers() {
  const QString documents = VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile();
  if (documents.isEmpty()) return;
  const QDir folder(documents);
  const QString archive = QString::fromLatin1(kArchiveFileName);
  // Siblings the atomic archive write made before runs were named in them.
  static const QRegularExpression olderSibling(QRegularExpression::anchoredPattern(
      QStringLiteral("\\.%1\\.[A-Za-z0-9]{6}").arg(QRegularExpression::escape(archive))));
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
  const QSet<QString> inUse = moviesInUse();
  for (const QFileInfo& entry : entries) {
    if (!isRegularFile(entry)) continue;
    const QString name = entry.fileName();
    const QString run = platform::folders::runIdOfPartialName(name);
    bool remove = false;
    if (!run.isEmpty()) {
      remove = !platform::folders::isRunAlive(run);
    } else if (olderSibling.match(name).hasMatch()) {
      remove = true;
    } else if (isRecordingMovieName(name) && !inUse.contains(name)) {
      // A movie no record lists that cannot be read is a write that never finished.
      remove = !platform::media::Asset::openFile(entry.absoluteFilePath())->isReadable();
    }
    if (remove && QFile::remove(entry.absoluteFilePath()))
      logLine(QStringLiteral("removed %1, left by a run that did not finish its write").arg(name));
  }
}

bool VQDataStore::saveData(SaveFailure* failure) {
  std::lock_guard writeLock(m_writeMutex);
  if (m_archiveProtected) {
    logLine(QStringLiteral("not writing over an archive that could not be kept aside"));
    return false;
  }
  const QUrl url = getArchiveFileURL();
  if (url.isEmpty()) {
    noteSaveFailed(QString(),
                   {SaveFailure::Kind::Disk, VQFileManager::getCurrentInstance().documentDirectoryProblem()},
                   failure);
    return false;
  }
  const QString path = url.toLocalFile();
  ArchiveArray items;
  {
    std::lock_guard lock(m_listMutex);
    items.reserve(m_recordings.size());
    for (const auto& recording : m_recordings) items.push_back(ArchiveValue(recording));
  }
  const bool empty = items.empty();
  auto data = KeyedArchiver::archivedData(ArchiveValue::array(std::move(items), Mutability::Mutable));
  if (data && archiveFilterForTests()) data = archiveFilterForTests()(data.value());
  if (!data) {
    // A list too large to be read back stays so until it changes: trying again would only repeat the work.
    const bool tooLarge = data.error().code == platform::archive::ArchiveErrorCode::TooLarge;
    noteSaveFailed(path,
                   {tooLarge ? SaveFailure::Kind::TooLarge : SaveFailure::Kind::Disk, data.error().message},
                   failure);
    return false;
  }
  // Nothing to write: the disk already holds this library (a quit or a retry after the last change).
  if (archiveHolds(path, data.value())) {
    noteSaveSucceeded();
    return true;
  }
  // A library the next start cannot read never replaces one it can.
  if (const auto why = whyUnreadable(data.value())) {
    // More than a start reads: the list has to shrink, and its bytes tell nothing of a fault.
    if (why->code == platform::archive::ArchiveErrorCode::TooLarge) {
      noteSaveFailed(path, {SaveFailure::Kind::TooLarge, why->message}, failure);
      return false;
    }
    const QString refused = path + QString::fromLatin1(kRefusedArchiveSuffix);
    const bool kept = platform::archive::writeFileAtomically(refused, data.value()).ok();
    const QString reason =
        kept ? QStringLiteral(
                   "The new library file would not read back (%1), so the last one was kept; the "
                   "refused file is %2.")
                   .arg(why->message, refused)
             : QStringLiteral("The new library file would not read back (%1), so the last one was kept.")
                   .arg(why->message);
    noteSaveFailed(path, {SaveFailure::Kind::Unreadable, reason}, failure);
    return false;
  }
  const auto written = platform::archive::writeFileAtomically(path, data.value());
  if (!written.ok()) {
    // An empty library without an archive starts empty next time too: nothing would be lost.
    noteSaveFailed(path, {SaveFailure::Kind::Disk, written.error().message, !(empty && !QFile::exists(path))},
                   failure);
    return false;
  }
  noteSaveSucceeded();
  return true;
}

void VQDataStore::noteSaveFailed(const QString& path, const SaveFailure& what, SaveFailure* failure) {
  logLine(QStringLiteral("the archive could not be written: %1").arg(what.reason));
  if (failure != nullptr) *failure = what;
  // Told once for each run of failures, and again when a failure of another kind follows, so that the
  // alert says what failed last (a full disk promises retries; a list too large asks for removals).
  if (m_toldSaveFailure != what.kind) {
    m_toldSaveFailure = what.kind;
    platform::notify::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kSaveFailedNotification), this,
        {{QString::fromLatin1(kSaveFailedPathKey), path},
         {QString::fromLatin1(kSaveFailedReasonKey), what.reason},
         {QString::fromLatin1(kSaveFailedKindKey), int(what.kind)}});
  }
  // Only the disk can change its mind: a list too large or one that would not read back stays so
  // until the list changes, and any change writes it again.
  if (what.kind == SaveFailure::Kind::Disk) m_autosave->saveFailed();
}

void VQDataStore::noteSaveSucceeded() {
  if (m_toldSaveFailure) {
    m_toldSaveFailure.reset();
    platform::notify::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kSaveSucceededNotification), this);
  }
  m_autosave->saveSucceeded();
}

void VQDataStore::postUpdate() {
  platform::notify::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateNotification), this);
}

void VQDataStore::addRecording(const std::shared_ptr<VQRecording>& recording) {
  if (!recording) return;
  {
    std::lock_guard lock(m_listMutex);
    m_recordings.push_back(recording);
  }
  postUpdate();
  saveData();
}

void VQDataStore::updateRecording(const std::shared_ptr<VQRecording>& recording) {
  Q_UNUSED(recording);  // already changed in place by its owner
  postUpdate();
  saveData();
}

void VQDataStore::removeRecording(const std::shared_ptr<VQRecording>& recording) {
  if (!recording) return;
  {
    std::lock_guard lock(m_listMutex);
    m_recordings.erase(std::remove(m_recordings.begin(), m_recordings.end(), recording), m_recordings.end());
  }
  deleteMovie(recording->url());
  postUpdate();
  saveData();
}

void VQDataStore::removeAllRecordings() {
  std::vector<std::shared_ptr<VQRecording>> removed;
  {
    std::lock_guard lock(m_listMutex);
    removed.swap(m_recordings);
  }
  VQFileManager& files = VQFileManager::getCurrentInstance();
  for (const auto& recording : removed) deleteMovie(recording->url());
  // Movies the library lost track of (a damaged archive set aside, a write cut short) go too. The
  // folder is listed before the names in use are taken: a write reserves its name before the file
  // appears, so a movie that is listed here and not in use belongs to no one.
  const QString documents = files.documentDirectoryURL().toLocalFile();
  if (!documents.isEmpty()) {
    const QFileInfoList entries = QDir(documents).entryInfoList(QDir::Files | QDir::System);
    const QSet<QString> inUse = moviesInUse();
    for (const QFileInfo& entry : entries) {
      if (isRegularFile(entry) && isRecordingMovieName(entry.fileName()) && !inUse.contains(entry.fileName()))
        QFile::remove(entry.absoluteFilePath());
    }
  }
  postUpdate();
  saveData();
}

void VQDataStore::noteMovieBeingWritten(const QUrl& movie) {
  std::lock_guard lock(m_listMutex);
  m_moviesBeingWritten.insert(QFileInfo(movie.toLocalFile()).fileName());
}

bool VQDataStore::finishRecording(const std::shared_ptr<VQRecording>& recording, const QUrl& movie,
                                  bool written) {
  bool listed = false;
  {
    std::lock_guard lock(m_listMutex);
    m_moviesBeingWritten.remove(QFileInfo(movie.toLocalFile()).fileName());
    listed = std::find(m_recordings.begin(), m_recordings.end(), recording) != m_recordings.end();
  }
  if (!written) {
    if (listed) removeRecording(recording);
    return false;
  }
  if (!listed) {
    // Deleted (or cleared) while its movie was being written: the movie goes now.
    deleteMovie(movie);
    return false;
  }
  updateRecording(recording);
  return true;
}

std::shared_ptr<VQRecording> VQDataStore::recordingAtIndex(qsizetype index) const {
  std::lock_guard lock(m_listMutex);
  if (index < 0 || index >= qsizetype(m_recordings.size())) return nullptr;
  return m_recordings[size_t(index)];
}

qsizetype VQDataStore::recordingsCount() const {
  std::lock_guard lock(m_listMutex);
  return qsizetype(m_recordings.size());
}

std::vector<std::shared_ptr<VQRecording>> VQDataStore::allRecordings() const {
  std::lock_guard lock(m_listMutex);
  return m_recordings;
}
