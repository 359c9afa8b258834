// Records regions of the X display for a while and prints what the capture costs.
//   capture-bench [seconds]           (run on an X display, e.g. scripts/test-env.sh --x11 -- capture-bench)
//   capture-bench --pattern WxH       (internal: the animated window that is recorded)
// The pattern runs in a child process so its painting is not counted as capture work; PATTERN_MS sets
// its repaint interval (16 ms unless set; a large value gives a still picture).
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/engine/VQRecordingWriter.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Moving, detailed content: a sweeping gradient, moving blocks and changing text, repainted every frame.
class PatternWindow : public QWidget {
 public:
  explicit PatternWindow(QSize size) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
    setGeometry(QRect(QPoint(0, 0), size));
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    m_timer.start(qEnvironmentVariableIntValue("PATTERN_MS") > 0 ? qEnvironmentVariableIntValue("PATTERN_MS") : 16);
    m_clock.start();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const double t = m_clock.elapsed() / 1000.0;
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor::fromHsvF(std::fmod(t * 0.1, 1.0), 0.6, 0.9));
    gradient.setColorAt(1, QColor::fromHsvF(std::fmod(t * 0.1 + 0.5, 1.0), 0.6, 0.5));
    painter.fillRect(rect(), gradient);
    for (int i = 0; i < 24; ++i) {
      const double phase = t * (0.5 + i * 0.07) + i;
      const int x = static_cast<int>((std::sin(phase) * 0.5 + 0.5) * (width() - 80));
      const int y = static_cast<int>((std::cos(phase * 1.3) * 0.5 + 0.5) * (height() - 60));
      painter.fillRect(x, y, 80, 60, QColor::fromHsv((i * 37) % 360, 200, 230));
    }
    painter.setPen(Qt::black);
    painter.setFont(QFont(QStringLiteral("Sans"), 18));
    for (int row = 0; row < height(); row += 40) {
      painter.drawText(10, row + 30, QStringLiteral("frame time %1 s — row %2").arg(t, 0, 'f', 3).arg(row));
    }
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// CPU seconds of this process's threads named `name` (alive ones only).
double threadCpuSeconds(const QString& name) {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name) {
      continue;
    }
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly)) {
      continue;
    }
    const QString line = QString::fromUtf8(stat.readAll());
    const QStringList fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) {
      total += (fields[11].toDouble() + fields[12].toDouble()) / ticks;  // utime, stime
    }
  }
  return total;
}

struct Delegate : VQCaptureEngineDelegate {
  int started = 0, stopped = 0;
  void captureEngineDidStartCapturing(VQCaptureEngine*) override { ++started; }
  void captureEngineDidStopCapturing(VQCaptureEngine*) override { ++stopped; }
};

// Waits the way tests do: the event loop runs until the condition holds.
bool runUntil(const std::function<bool()>& condition, int timeoutMs) {
  return korva::test::waitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

int benchOneSize(QSize size, double seconds, const QString& self) {
  QProcess pattern;
  pattern.start(self, {QStringLiteral("--pattern"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
  if (!pattern.waitForStarted()) {
    std::fprintf(stderr, "the pattern window did not start\n");
    return 1;
  }
  korva::test::drainEvents(std::chrono::milliseconds(1500));  // let the pattern window appear

  Delegate delegate;
  VQCaptureEngine engine;
  engine.setDelegate(&delegate);
  engine.startCapturingFrame(QRectF(QPointF(0, 0), size), {{VQCaptureEngine::kCaptureCursor, true}});
  if (!runUntil([&] { return delegate.started == 1 || delegate.stopped == 1; }, 10000) || delegate.started != 1) {
    std::fprintf(stderr, "the capture did not start\n");
    return 1;
  }
  const double cpuStart = processCpuSeconds();
  const double encoderStart = threadCpuSeconds(QStringLiteral("korva-h264"));
  const double grabStart = threadCpuSeconds(QStringLiteral("korva-grab"));
  const qint64 framesStart = engine.circularBuffer()->count();
  const quint64 droppedStart = engine.droppedFrameCount();
  QElapsedTimer clock;
  clock.start();
  runUntil([&] { return clock.elapsed() >= seconds * 1000; }, static_cast<int>(seconds * 1000) + 1000);
  const double elapsed = clock.elapsed() / 1000.0;
  const qint64 frames = engine.circularBuffer()->count() - framesStart;
  const quint64 dropped = engine.droppedFrameCount() - droppedStart;
  const double cpu = processCpuSeconds() - cpuStart;
  const double encoderCpu = threadCpuSeconds(QStringLiteral("korva-h264")) - encoderStart;
  const double grabCpu = threadCpuSeconds(QStringLiteral("korva-grab")) - grabStart;
  const auto snapshot = engine.circularBuffer()->readAsNSArray();
  double bytes = 0;
  for (const auto& sample : snapshot) {
    bytes += sample.data.size();
  }
  const double bytesPerFrame = snapshot.empty() ? 0 : bytes / static_cast<double>(snapshot.size());

  // The stop as the user meets it: the capture ends and the movie is written into the library.
  QElapsedTimer stopClock;
  stopClock.start();
  engine.stopCapturing();
  runUntil([&] { return delegate.stopped == 1; }, 60000);
  const double stopSeconds = stopClock.elapsed() / 1000.0;

  // A full ring: 1800 frames of this size, 30 s at 60 frames per second, written as one movie.
  std::vector<platform::media::EncodedSample> full;
  for (int i = 0; !snapshot.empty() && i < 1800; ++i) {
    auto sample = snapshot[static_cast<size_t>(i) % snapshot.size()];
    sample.presentationTime = platform::media::MediaTime(i, 60);
    full.push_back(sample);
  }
  QTemporaryDir folder;
  QElapsedTimer writeClock;
  writeClock.start();
  QString error;
  const bool written = VQRecordingWriter::writeMovie(folder.filePath(QStringLiteral("ring.mp4")), full, &error);
  const double writeSeconds = writeClock.elapsed() / 1000.0;

  pattern.kill();
  pattern.waitForFinished();

  std::printf("%4dx%-4d  fps to ring %5.1f  dropped %4llu  cpu s/s %.2f (grab+convert %.2f, encoder %.2f)  "
              "bytes/frame %7.0f  full ring %5.1f MB  stop-to-file %.2f s  write 30 s ring %.3f s%s  peak RSS %ld MB\n",
              size.width(), size.height(), frames / elapsed, static_cast<unsigned long long>(dropped), cpu / elapsed,
              grabCpu / elapsed, encoderCpu / elapsed, bytesPerFrame, bytesPerFrame * 1800 / 1e6, stopSeconds,
              writeSeconds, written ? "" : " (failed)", peakResidentKilobytes() / 1024);
  std::fflush(stdout);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("korva-capture"));
  QApplication::setApplicationName(QStringLiteral("korva-capture"));
  const QStringList arguments = app.arguments();
  if (arguments.size() >= 3 && arguments[1] == QLatin1String("--pattern")) {
    const QStringList parts = arguments[2].split('x');
    PatternWindow window(QSize(parts.value(0).toInt(), parts.value(1).toInt()));
    return app.exec();
  }
  const double seconds = arguments.size() >= 2 ? arguments[1].toDouble() : 10.0;
  std::printf("capture bench: %.0f s per size, %d cores\n", seconds, QThread::idealThreadCount());
  for (const QSize size : {QSize(640, 320), QSize(1280, 720), QSize(1920, 1080)}) {
    if (benchOneSize(size, seconds, QCoreApplication::applicationFilePath()) != 0) {
      return 1;
    }
  }
  VQDataStore::getCurrentInstance().removeAllRecordings();
  return 0;
}
