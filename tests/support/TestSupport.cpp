#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <iterator>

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

QImage grabScreen(const QRect& area) {
  QScreen* screen = QGuiApplication::screenAt(area.center());
  if (!screen) {
    screen = QGuiApplication::primaryScreen();
  }
  if (!screen) {
    return {};
  }
  const QPoint origin = area.topLeft() - screen->geometry().topLeft();
  return screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

bool screenShows(const QRect& area, const QList<QColor>& colours, int tolerance) {
  const QImage image = grabScreen(area);
  if (image.size() != area.size()) {
    return false;
  }
  const auto near = [tolerance](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
  };
  const int inset = std::min({2, (area.width() - 1) / 2, (area.height() - 1) / 2});
  const QRect samples = image.rect().adjusted(inset, inset, -inset, -inset);
  const QPoint points[] = {samples.center(), samples.topLeft(), samples.topRight(), samples.bottomLeft(),
                           samples.bottomRight()};
  const QColor centre = image.pixelColor(samples.center());
  for (const QColor& colour : colours) {
    if (near(centre, colour)) {
      return std::all_of(std::begin(points), std::end(points),
                         [&](const QPoint& p) { return near(image.pixelColor(p), colour); });
    }
  }
  return false;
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
