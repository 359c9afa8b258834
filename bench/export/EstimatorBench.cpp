// Wall time of a measured GIF size estimate: a 10 s 1280x720 screen-like recording at 30 fps, edited
// to 480 px wide at 15 fps, from the request until the byte count arrives. Runs the estimate a few
// times and prints each run, the median and the quick estimate.
//
//   bench_export_estimator [work folder] [runs]
// Pin it to fewer cores with taskset (for example `taskset -c 0,1`) to see a smaller machine.

#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "export/VQGIFFileSizeEstimator.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/export/AssetWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using platform::media::MediaTime;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 30;
constexpr int kFrames = 300;

// A desktop-like picture: a gradient, a window of scrolling text and a moving round blob.
QImage drawFrame(int i) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kWidth, kHeight);
  sky.setColorAt(0, QColor(40, 70, 120));
  sky.setColorAt(1, QColor(200, 120, 80));
  p.fillRect(image.rect(), sky);
  const QRect window(80, 60, 640, 420);
  p.fillRect(window, QColor(245, 245, 240));
  QFont font;
  font.setPixelSize(15);
  p.setFont(font);
  for (int line = 0; line < 20; ++line) {
    p.setPen(QColor(20 + line * 5, 20, 60));
    p.drawText(window.left() + 12, window.top() + 30 + line * 19 - (i * 2) % 19,
               QStringLiteral("%1  the quick brown fox jumps over the lazy dog").arg(line + i / 10));
  }
  const QPointF centre(200 + 880.0 * i / kFrames, 540 + 80 * std::sin(i / 15.0));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 60, 140));
  p.drawEllipse(centre, 90, 90);
  return image;
}

bool makeFixture(const QString& path) {
  platform::media::WriterSettings settings;
  settings.size = QSize(kWidth, kHeight);
  settings.quality = platform::media::WriterSettings::Quality::Constant;
  settings.crf = 16;
  settings.frameRate = kRate;
  settings.timescale = 30000;
  auto writer = platform::media::AssetWriter::create(path, settings);
  if (!writer) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.error().message));
    return false;
  }
  for (int i = 0; i < kFrames; ++i) {
    if (auto error = (*writer)->appendImage(drawFrame(i), MediaTime::make(i * 1000, 30000))) {
      std::fprintf(stderr, "%s\n", qPrintable(error->message));
      return false;
    }
  }
  return !(*writer)->finish(MediaTime::make(kFrames * 1000, 30000)).has_value();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir scratch;
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  QDir().mkpath(work);
  // The program's folders stay inside the work folder.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = work + "/" + QString::fromLatin1(name).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

  const QString source = work + "/estimator-recording.mp4";
  if (!QFileInfo::exists(source)) {
    std::printf("making the 10 s 1280x720 recording...\n");
    std::fflush(stdout);
    if (!makeFixture(source)) {
      return 1;
    }
  }
  auto recording = VQRecording::recordingWithURL(QUrl::fromLocalFile(source));
  recording->editParameters()->setResizeValue(VQResizePreset480);
  recording->editParameters()->setFrameRate(VQFrameRatePresetStandard);
  std::printf("estimator: %.0f x %.2f at %.0f fps over %.1f s, %d cores\n", recording->editedWidth(),
              recording->editedHeight(), recording->editedFPS(), recording->editedDuration().seconds(),
              QThread::idealThreadCount());
  std::printf("quick estimate: %llu bytes\n",
              static_cast<unsigned long long>(VQGIFFileSizeEstimator::quickEstimateFileSize(*recording)));

  VQGIFFileSizeEstimator& estimator = VQGIFFileSizeEstimator::defaultInstance();
  std::vector<double> times;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    QElapsedTimer clock;
    clock.start();
    estimator.estimateFileSize(recording, [&, run](qint64 bytes) {
      const double seconds = clock.nsecsElapsed() / 1e9;
      platform::dispatch::mainQueue().async([&, run, bytes, seconds] {
        std::printf("run %d: %.2f s wall, %lld bytes\n", run + 1, seconds, static_cast<long long>(bytes));
        std::fflush(stdout);
        times.push_back(seconds);
        ok = bytes > 0;
        QCoreApplication::exit(0);
      });
    });
    app.exec();
  }
  if (!ok || times.empty()) {
    std::printf("estimator wall time: FAILED\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "estimator wall time for a 10 s 1280x720 clip at 480 px 15 fps: median %.2f s (min %.2f, max %.2f)\n",
      times[times.size() / 2], times.front(), times.back());
  return 0;
}
