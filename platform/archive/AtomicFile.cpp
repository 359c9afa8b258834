#include "platform/archive/AtomicFile.h"

#include "platform/folders/Folders.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::archive {

namespace {

ArchiveError unwritable(const QString& path, int error) {
  return {ArchiveErrorCode::FileUnwritable,
          QStringLiteral("Could not write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)))};
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

bool writeAll(int fd, const QByteArray& data) {
  const char* bytes = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, bytes, size_t(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    left -= written;
  }
  return true;
}

}  // namespace

ArchiveResult<void> writeFileAtomically(const QString& path, const QByteArray& data) {
  // An empty path would put the temporary file into the working directory.
  if (path.isEmpty()) {
    return ArchiveError{ArchiveErrorCode::FileUnwritable, QStringLiteral("No file to write was named")};
  }
  const QFileInfo target(path);
  const QString folder = target.absolutePath();
  // The sibling's name says which run writes it, so a later run can remove it if this one is killed.
  const QByteArray temporary =
      QFile::encodeName(platform::folders::makePartialPath(target.absoluteFilePath()));

  FileDescriptor fd(
      ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return unwritable(path, errno);
  auto discard = [&](int error) {
    ::unlink(temporary.constData());
    return unwritable(path, error);
  };
  if (!writeAll(fd.get(), data) || ::fsync(fd.get()) != 0) return discard(errno);
  if (::close(fd.release()) != 0) return discard(errno);
  if (::rename(temporary.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
    return discard(errno);

  // Make the rename itself durable.
  FileDescriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace platform::archive
