#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace korva::test {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!predicate()) {
    if (deadline.hasExpired()) {
      return predicate();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

void drainEvents(std::chrono::milliseconds duration) {
  QDeadlineTimer deadline(duration);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}

QString scratchDir() {
  static QTemporaryDir dir;
  return dir.path();
}

bool anyTestFileHolds(const QByteArray& needle) {
  QDirIterator it(QFileInfo(qEnvironmentVariable("HOME")).absolutePath(), QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
      return true;
    }
  }
  return false;
}

bool followsWithDrops(const std::vector<int>& seen, const std::vector<int>& expected, size_t dropped) {
  size_t j = 0;
  size_t skipped = 0;
  for (int entry : seen) {
    while (j < expected.size() && expected[j] != entry && skipped < dropped) {
      ++j;
      ++skipped;
    }
    if (j == expected.size() || expected[j] != entry) {
      return false;
    }
    ++j;
  }
  return true;
}

}  // namespace korva::test
