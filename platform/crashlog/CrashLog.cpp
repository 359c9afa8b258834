#include "platform/crashlog/CrashLog.h"

#include "platform/folders/Folders.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crashlog {

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::mutex g_mutex;
QString g_path;
qint64 g_maxFileBytes = kDefaultMaxFileBytes;
qint64 g_fileBytes = 0;  // the open file's size, kept as lines are written
// Read by the signal handler, which may take no lock.
std::atomic<int> g_fd{-1};

// Only async-signal-safe calls from here on.
size_t writeNumber(char* out, long long value) {
  char digits[24];
  size_t count = 0;
  bool negative = value < 0;
  unsigned long long rest =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0 && count < sizeof digits);
  size_t length = 0;
  if (negative) {
    out[length++] = '-';
  }
  while (count > 0) {
    out[length++] = digits[--count];
  }
  return length;
}

size_t appendText(char* out, const char* text) {
  size_t length = 0;
  while (text[length] != '\0') {
    out[length] = text[length];
    ++length;
  }
  return length;
}

void onFatalSignal(int signalNumber) {
  const int fd = g_fd.load();
  if (fd >= 0) {
    char line[128];
    size_t length = 0;
    length += appendText(line + length, "[unix time ");
    length += writeNumber(line + length, static_cast<long long>(time(nullptr)));
    length += appendText(line + length, "] terminated by fatal signal ");
    length += writeNumber(line + length, signalNumber);
    line[length++] = '\n';
    [[maybe_unused]] const ssize_t written = write(fd, line, length);
  }
  // The handler was installed to run once; the signal now takes its default course.
  raise(signalNumber);
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (int signalNumber : kFatalSignals) {
    sigaction(signalNumber, &action, nullptr);
  }
}

bool openLocked(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  g_fileBytes = fstat(fd, &status) == 0 ? static_cast<qint64>(status.st_size) : 0;
  const int previous = g_fd.exchange(fd);
  if (previous >= 0) {
    close(previous);
  }
  g_path = path;
  return true;
}

// Moves a full log aside and begins a new one, so the log and its one predecessor stay bounded.
void rotateLocked() {
  const QString path = g_path;
  const QString aside = path + QStringLiteral(".1");
  if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
    return;  // keeps writing where it can
  }
  openLocked(path);
}

// At most kMaxLineBytes of UTF-8, cut on a character boundary.
QByteArray cutLine(const QByteArray& text) {
  if (text.size() <= kMaxLineBytes) {
    return text;
  }
  const QByteArray marker = QByteArrayLiteral(" [...]");
  qsizetype end = kMaxLineBytes - marker.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.left(end) + marker;
}

QString defaultPath() {
  const QString folder = platform::folders::applicationSupportPath().valueOr({});
  return folder.isEmpty() ? QString() : folder + "/crash.log";
}

}  // namespace

bool start(const QString& logFilePath, qint64 maxFileBytes) {
  const QString path = logFilePath.isEmpty() ? defaultPath() : logFilePath;
  std::lock_guard lock(g_mutex);
  g_maxFileBytes = std::max<qint64>(maxFileBytes, kMaxLineBytes * 2);
  if (path.isEmpty() || !openLocked(path)) {
    return false;
  }
  installHandlers();
  return true;
}

QString logFilePath() {
  std::lock_guard lock(g_mutex);
  return g_path;
}

void appendLine(const QString& line) {
  std::lock_guard lock(g_mutex);
  if (g_fd.load() < 0) {
    const QString path = defaultPath();
    if (path.isEmpty() || !openLocked(path)) {
      return;
    }
  }
  QString text = line;
  text.replace('\n', ' ').replace('\r', ' ');
  const QByteArray bytes =
      cutLine((QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + " " + text).toUtf8()) + "\n";
  if (g_fileBytes > 0 && g_fileBytes + bytes.size() > g_maxFileBytes) {
    rotateLocked();
  }
  const ssize_t written = write(g_fd.load(), bytes.constData(), static_cast<size_t>(bytes.size()));
  if (written > 0) {
    g_fileBytes += written;
  }
}

}  // namespace platform::crashlog
