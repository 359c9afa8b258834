#include "platform/folders/Folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform::folders {

namespace {

const char* const kProgramFolder = "korva-capture";
const char* const kLockFile = ".lock";
const char* const kPartialList = ".partial-files";  // hidden, like the lock: not one of the run's files

QString dataHome() {
  // Honours XDG_DATA_HOME, falling back to ~/.local/share.
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
    return xdg;
  }
  return QDir::homePath() + "/.local/share";
}

Result<QString> privateFolder(const QString& name) {
  const QString path = dataHome() + "/" + kProgramFolder + "/" + name;
  if (Result<void> made = makePrivateDirectory(path); !made.ok()) return made.error();
  return path;
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

int openNoFollow(const QString& path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The run folder of this process and the descriptor that holds its lock (kept open for the run).
struct RunFolder {
  std::mutex mutex;
  std::unique_ptr<QTemporaryDir> dir;
  QString id;
};

RunFolder& runFolder() {
  static RunFolder folder;
  return folder;
}

const QRegularExpression& runFolderPattern() {
  // korva-capture-<pid>-XXXXXX, or the older korva-capture-XXXXXX without a process id.
  // Whole names only ("$" would also let a line feed follow).
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("korva-capture-(?:(\\d+)-)?([A-Za-z0-9]{6})")));
  return pattern;
}

bool processExists(qint64 pid) {
  if (pid <= 0 || pid > 0x7fffffff) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

enum class Liveness { Alive, Ended, Unknown };

// A run folder's lock tells whether its run lives: the lock is released when the process ends,
// however it ends.
Liveness lockState(const QString& folder) {
  const int fd = openNoFollow(folder + "/" + kLockFile, O_RDONLY);
  if (fd < 0) return Liveness::Unknown;
  Liveness state = Liveness::Ended;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    state = errno == EWOULDBLOCK ? Liveness::Alive : Liveness::Unknown;
  }
  ::close(fd);
  return state;
}

bool ownedByUs(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid();
}

// Removes the partial files a run left in the folders it recorded, when they carry its id.
void removeRecordedPartials(const QString& folder, const QString& id) {
  QFile list(folder + "/" + kPartialList);
  if (!list.open(QIODevice::ReadOnly)) return;
  const QString tag = QStringLiteral("*.partial-") + id + QStringLiteral("-*");
  while (!list.atEnd()) {
    const QString recorded = QString::fromUtf8(list.readLine()).trimmed();
    if (recorded.isEmpty() || !QDir::isAbsolutePath(recorded)) continue;
    const QDir dir(recorded);
    for (const QString& name : dir.entryList({tag}, QDir::Files | QDir::Hidden | QDir::System)) {
      const QString path = dir.filePath(name);
      struct stat info {};
      if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
        QFile::remove(path);
    }
  }
}

}  // namespace

Result<void> makePrivateDirectory(const QString& path) {
  auto failed = [&](int code) {
    return Error{QStringLiteral("The folder \"%1\" could not be made: %2").arg(path, errnoText(code))};
  };
  if (path.isEmpty()) return failed(ENOENT);
  // Made one level at a time, so the reason a level could not be made is known.
  const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
  // Missing parents get the usual mode (the umask decides), the folder itself 0700.
  QString sofar;
  for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    sofar += QLatin1Char('/') + part;
    const QByteArray native = QFile::encodeName(sofar);
    if (::mkdir(native.constData(), sofar == absolute ? 0700 : 0777) != 0 && errno != EEXIST)
      return failed(errno);
  }
  struct stat info {};
  if (::stat(QFile::encodeName(absolute).constData(), &info) != 0) return failed(errno);
  if (!S_ISDIR(info.st_mode)) return failed(ENOTDIR);
  if ((info.st_mode & 07777) != 0700 && ::chmod(QFile::encodeName(absolute).constData(), 0700) != 0) {
    return failed(errno);
  }
  return {};
}

Result<QString> documentsPath() { return privateFolder("Documents"); }

Result<QString> applicationSupportPath() { return privateFolder("Application Support"); }

QString picturesPath() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString temporaryPath() {
  RunFolder& run = runFolder();
  std::lock_guard lock(run.mutex);
  if (!run.dir || !run.dir->isValid() || !QDir(run.dir->path()).exists()) {
    // QTemporaryDir makes it 0700.
    run.dir = std::make_unique<QTemporaryDir>(QStringLiteral("%1/%2-%3-XXXXXX")
                                                  .arg(QDir::tempPath(), QLatin1String(kProgramFolder))
                                                  .arg(::getpid()));
    if (!run.dir->isValid()) {
      run.dir.reset();
      return QString();
    }
    // Removed by endRun once the run's work is over, never by an exit handler: its list of partial
    // files must outlive a run that ends with work still going, for the next start to use.
    run.dir->setAutoRemove(false);
    // Held until the process ends (the descriptor is never closed): the proof that this run lives.
    const int fd = openNoFollow(run.dir->path() + "/" + kLockFile, O_RDWR | O_CREAT, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::close(fd);
    const QRegularExpressionMatch match = runFolderPattern().match(QFileInfo(run.dir->path()).fileName());
    run.id = QStringLiteral("%1-%2").arg(match.captured(1), match.captured(2));
  }
  return run.dir->path();
}

QString runId() {
  if (temporaryPath().isEmpty()) {
    // No temporary folder: the process id with a random tag still names the run.
    static const QString fallback = [] {
      QString tag;
      for (int i = 0; i < 6; ++i)
        tag += QLatin1Char("abcdefghijklmnopqrstuvwxyz"[QRandomGenerator::global()->bounded(26)]);
      return QStringLiteral("%1-%2").arg(::getpid()).arg(tag);
    }();
    return fallback;
  }
  RunFolder& run = runFolder();
  std::lock_guard lock(run.mutex);
  return run.id;
}

bool isRunAlive(const QString& id) {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("(\\d+)-[A-Za-z0-9]{6}")));
  const QRegularExpressionMatch match = pattern.match(id);
  if (!match.hasMatch()) return true;  // not one of our names: nothing is known, so nothing is removed
  const QString folder = QStringLiteral("%1/%2-%3").arg(QDir::tempPath(), QLatin1String(kProgramFolder), id);
  switch (lockState(folder)) {
    case Liveness::Alive:
      return true;
    case Liveness::Ended:
      return false;
    case Liveness::Unknown:
      break;
  }
  return processExists(match.captured(1).toLongLong());
}

QString makePartialPath(const QString& destination) {
  const QString id = runId();
  QString tag;
  for (int i = 0; i < 8; ++i) tag += QLatin1Char("0123456789abcdef"[QRandomGenerator::global()->bounded(16)]);
  const QString path = QStringLiteral("%1.partial-%2-%3").arg(destination, id, tag);
  // The folder is recorded once per run (before the file can exist), so a later run knows where to look.
  const QString where = QFileInfo(path).absolutePath();
  const QString folder = temporaryPath();
  static std::mutex recordedMutex;
  static QSet<QString> recorded;
  std::lock_guard lock(recordedMutex);
  if (!folder.isEmpty() && !recorded.contains(where)) {
    // One whole line per write (O_APPEND), so lines never mix.
    const int fd = openNoFollow(folder + "/" + kPartialList, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      const QByteArray line = QFile::encodeName(where) + '\n';
      if (::write(fd, line.constData(), size_t(line.size())) == ssize_t(line.size())) recorded.insert(where);
      ::close(fd);
    }
  }
  return path;
}

QString runIdOfPartialName(const QString& fileName) {
  // At the very end of the name, no line feed after it.
  static const QRegularExpression pattern(
      QStringLiteral("\\.partial-(\\d+-[A-Za-z0-9]{6})(?:-[^/\\n]*)?\\z"));
  return pattern.match(fileName).captured(1);
}

void endRun() {
  RunFolder& run = runFolder();
  std::lock_guard lock(run.mutex);
  if (!run.dir) {
    return;
  }
  if (run.dir->isValid() && !run.id.isEmpty()) {
    removeRecordedPartials(run.dir->path(), run.id);
  }
  run.dir->remove();
  run.dir.reset();
}

int removeFoldersOfEndedRuns() {
  const QString own = temporaryPath();
  int removed = 0;
  const QDir temp(QDir::tempPath());
  for (const QString& name : temp.entryList({QStringLiteral("korva-capture-*")},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QRegularExpressionMatch match = runFolderPattern().match(name);
    const QString folder = temp.filePath(name);
    if (!match.hasMatch() || folder == own || !ownedByUs(folder)) continue;
    bool ended = false;
    switch (lockState(folder)) {
      case Liveness::Alive:
        continue;
      case Liveness::Ended:
        ended = true;
        break;
      case Liveness::Unknown:
        // No lock yet: the process id decides. A name without one proves nothing (a folder of an
        // older version looks like any default temporary folder of a program of this name): kept.
        ended = !match.captured(1).isEmpty() && !processExists(match.captured(1).toLongLong());
        break;
    }
    if (!ended) continue;
    if (!match.captured(1).isEmpty()) {
      removeRecordedPartials(folder, QStringLiteral("%1-%2").arg(match.captured(1), match.captured(2)));
    }
    if (QDir(folder).removeRecursively()) ++removed;
  }
  return removed;
}

}  // namespace platform::folders
