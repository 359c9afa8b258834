// Records regions of the X display and prints what the capture costs, beside ffmpeg's x11grab + libx264
// (ultrafast, every frame a key frame, the same average bit rate and VBV cap) recording the same content
// in the same run.
//
//   capture-bench [seconds] [--cores A,B] [--pattern-core C] [--sizes WxH,...]
//       (run on an X display, e.g. scripts/test-env.sh --x11 -- capture-bench)
//
// Every size is recorded twice by each tool: on an idle pair of cores, and with two busy processes sharing
// that pair ("loaded"). The capture and ffmpeg each run in a child process pinned to the pair, so the
// figures of one size are its own (peak memory included); the moving pattern that is recorded runs in a
// child of its own pinned to another core, so its painting never competes with the capture. CPU is
// counted in CPU time, not wall time: the machine may be shared, and ratios from one run are what to
// compare. PATTERN_MS sets the pattern's repaint interval (16 ms unless set).
//
// Beside each pair of rows, the encoder alone (our x264 session fed frames of the same content converted
// to NV12 beforehand, at the same pace, the samples let go at once) shows how much of the capture's CPU
// is x264's, and so how low the capture can go at these encoder settings.
//
// Internal modes: --pattern WxH (the animated window), --busy (spins), --record WxH seconds (one capture),
// --encode WxH seconds (the encoder alone).
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/engine/VQH264Encoder.h"
#include "capture/engine/VQRecordingWriter.h"
#include "platform/media/encode/PixelConverter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Moving, detailed content: a sweeping gradient, moving blocks and changing text, repainted every frame.
class PatternWindow : public QWidget {
 public:
  explicit PatternWindow(QSize size)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
    setGeometry(QRect(QPoint(0, 0), size));
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    m_timer.start(qEnvironmentVariableIntValue("PATTERN_MS") > 0 ? qEnvironmentVariableIntValue("PATTERN_MS")
                                                                 : 16);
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
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A kilobyte figure of this process's /proc/self/status ("VmHWM", "RssFile" ...).
long statusKilobytes(const QByteArray& key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) {
    return 0;
  }
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key + ':')) {
      return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    }
  }
  return 0;
}

// The high-water mark of this process's own memory (not the parent's, as ru_maxrss of a spawned child
// can be).
long peakResidentKilobytes() { return statusKilobytes("VmHWM"); }

// Starts the high-water mark again from what the process holds now, so memory the bench takes for its own
// figures stays out of the program's peak.
void restartPeakResident() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (clear.open(QIODevice::WriteOnly)) {
    clear.write("5");
  }
}

// CPU seconds of this process's threads whose name starts with `name` (alive ones only).
double threadCpuSeconds(const QString& name) {
  double total = 0;
  const long ticks = sysconf(_SC_CLK_TCK);
  for (const QString& task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (!comm.open(QIODevice::ReadOnly) || !QString::fromUtf8(comm.readAll()).trimmed().startsWith(name)) {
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

// CPU seconds of every thread of this process, by thread name (alive ones only).
QMap<QString, double> cpuByThreadName() {
  QMap<QString, double> byName;
  const long ticks = sysconf(_SC_CLK_TCK);
  for (const QString& task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
    if (!stat.open(QIODevice::ReadOnly)) {
      continue;
    }
    const QString line = QString::fromUtf8(stat.readAll());
    const QString name = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
    const QStringList fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) {
      byName[name] += (fields[11].toDouble() + fields[12].toDouble()) / ticks;
    }
  }
  return byName;
}

struct Delegate : VQCaptureEngineDelegate {
  int started = 0, stopped = 0;
  void captureEngineDidStartCapturing(VQCaptureEngine*) override { ++started; }
  void captureEngineDidStopCapturing(VQCaptureEngine*) override { ++stopped; }
};

// Counts every encoded frame: the ring stops counting at its capacity.
class CountingEngine : public VQCaptureEngine {
 public:
  void encoderDidOutputSampleBuffer(VQH264Encoder* encoder,
                                    const platform::media::EncodedSample& sample) override {
    m_encoded.fetch_add(1);
    VQCaptureEngine::encoderDidOutputSampleBuffer(encoder, sample);
  }
  quint64 encodedFrames() const { return m_encoded.load(); }

 private:
  std::atomic<quint64> m_encoded{0};
};

// Waits the way tests do: the event loop runs until the condition holds.
bool runUntil(const std::function<bool()>& condition, int timeoutMs) {
  return korva::test::waitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

// --- child: one capture of the top-left WxH of the display; prints one line "key value ..." ---
int recordOnce(QSize size, double seconds) {
  // What the process holds before any capture: libraries, Qt, the display connection.
  const long beforeKilobytes = statusKilobytes("VmRSS");
  Delegate delegate;
  CountingEngine engine;
  engine.setDelegate(&delegate);
  engine.startCapturingFrame(QRectF(QPointF(0, 0), size), {{VQCaptureEngine::kCaptureCursor, true}});
  if (!runUntil([&] { return delegate.started == 1 || delegate.stopped == 1; }, 10000) ||
      delegate.started != 1) {
    std::fprintf(stderr, "the capture did not start\n");
    return 1;
  }
  korva::test::drainEvents(std::chrono::milliseconds(500));  // past the start-up frames
  // x264's slice threads carry the name of the thread that opened the encoder, the main thread, which
  // sleeps while the figures are taken: all CPU under that name is the encoder's.
  QFile mainComm(QStringLiteral("/proc/self/comm"));
  const QString mainName =
      mainComm.open(QIODevice::ReadOnly) ? QString::fromUtf8(mainComm.readAll()).trimmed() : QString();
  auto encoderSeconds = [&] {
    return threadCpuSeconds(QStringLiteral("korva-h264")) +
           (mainName.isEmpty() ? 0 : threadCpuSeconds(mainName));
  };
  auto grabSeconds = [] {
    return threadCpuSeconds(QStringLiteral("korva-grab")) + threadCpuSeconds(QStringLiteral("korva-convert"));
  };
  const double cpuStart = processCpuSeconds();
  const double encoderStart = encoderSeconds();
  const double grabStart = grabSeconds();
  const QMap<QString, double> threadsStart = cpuByThreadName();
  const quint64 framesStart = engine.encodedFrames();
  const VQCaptureEngine::DroppedFrames droppedStart = engine.droppedFramesByStage();
  QElapsedTimer clock;
  clock.start();
  // The main thread sleeps meanwhile, so what is counted is the capture's work alone (frames never need
  // the main thread; the delegate's calls wait for it).
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
  const double elapsed = clock.elapsed() / 1000.0;
  const quint64 frames = engine.encodedFrames() - framesStart;
  const VQCaptureEngine::DroppedFrames droppedEnd = engine.droppedFramesByStage();
  // Where frames were lost: the grab ran late, the converter had no room, the output was still busy with
  // the frame before, the encoder had no room.
  const quint64 lateGrabs = droppedEnd.screen.missedByInput - droppedStart.screen.missedByInput;
  const quint64 notConverted = droppedEnd.screen.notConverted - droppedStart.screen.notConverted;
  const quint64 outputBusy = droppedEnd.screen.outputBusy - droppedStart.screen.outputBusy;
  const quint64 encoderFull = droppedEnd.encoderFull - droppedStart.encoderFull;
  const quint64 dropped = lateGrabs + notConverted + outputBusy + encoderFull;
  const double cpu = processCpuSeconds() - cpuStart;
  const double encoderCpu = encoderSeconds() - encoderStart;
  const double grabCpu = grabSeconds() - grabStart;
  QMap<QString, double> threads = cpuByThreadName();
  QString threadFigures;
  for (auto it = threads.begin(); it != threads.end(); ++it) {
    const double used = (it.value() - threadsStart.value(it.key())) / std::max<quint64>(1, frames) * 1000;
    if (used >= 0.05) {
      threadFigures += QStringLiteral("%1%2=%3")
                           .arg(threadFigures.isEmpty() ? "" : ",", it.key().simplified().replace(' ', '_'))
                           .arg(used, 0, 'f', 2);
    }
  }
  auto snapshot = engine.circularBuffer()->readAsNSArray();
  double bytes = 0;
  for (const auto& sample : snapshot) {
    bytes += sample.data.size();
  }
  const double bytesPerFrame = snapshot.empty() ? 0 : bytes / static_cast<double>(snapshot.size());
  // Where the memory lies at the end of the recording: pages of libraries, shared memory the screen is
  // grabbed into, and anonymous memory (the ring's frames, the encoder, the frame buffers, heaps).
  const long fileKilobytes = statusKilobytes("RssFile");
  const long sharedKilobytes = statusKilobytes("RssShmem");
  const long anonymousKilobytes = statusKilobytes("RssAnon");

  const long recordingPeakKilobytes = peakResidentKilobytes();
  // A full ring: 1800 frames of this size, 30 s at 60 frames per second, written as one movie. Written
  // while the capture still runs, so these copies of the frames are let go before the stop (a stop lets
  // go of the ring before it reads the new movie back); the writing's own memory is left out of the peak.
  std::vector<platform::media::EncodedSample> full;
  for (int i = 0; !snapshot.empty() && i < 1800; ++i) {
    auto sample = snapshot[static_cast<size_t>(i) % snapshot.size()];
    sample.presentationTime = platform::media::MediaTime(i, 60);
    full.push_back(sample);
  }
  QTemporaryDir folder;
  QElapsedTimer writeClock;
  writeClock.start();
  const bool written = VQRecordingWriter::writeMovie(folder.filePath(QStringLiteral("ring.mp4")), full).ok();
  const double writeSeconds = writeClock.elapsed() / 1000.0;
  full.clear();
  snapshot.clear();
  restartPeakResident();

  // The stop as the user meets it: the capture ends and the movie is written into the library.
  QElapsedTimer stopClock;
  stopClock.start();
  engine.stopCapturing();
  runUntil([&] { return delegate.stopped == 1; }, 60000);
  const double stopSeconds = stopClock.elapsed() / 1000.0;
  VQDataStore::getCurrentInstance().removeAllRecordings();

  std::printf(
      "frames %llu seconds %.3f dropped %llu lategrab %llu convert %llu output %llu encoderfull %llu cpu "
      "%.4f "
      "grab %.4f encoder %.4f bytes %.0f ringbytes %.0f stop %.3f write %.3f written %d peakkb %ld beforekb "
      "%ld filekb %ld shmkb %ld anonkb %ld threads %s\n",
      static_cast<unsigned long long>(frames), elapsed, static_cast<unsigned long long>(dropped),
      static_cast<unsigned long long>(lateGrabs), static_cast<unsigned long long>(notConverted),
      static_cast<unsigned long long>(outputBusy), static_cast<unsigned long long>(encoderFull), cpu, grabCpu,
      encoderCpu, bytesPerFrame, bytes, stopSeconds, writeSeconds, written ? 1 : 0,
      std::max(recordingPeakKilobytes, peakResidentKilobytes()), beforeKilobytes, fileKilobytes,
      sharedKilobytes, anonymousKilobytes,
      qPrintable(threadFigures.isEmpty() ? QStringLiteral("-") : threadFigures));
  return 0;
}

// --- child: the encoder alone, fed NV12 frames of the display's top-left WxH taken beforehand ---
struct CountingEncoderDelegate : VQH264EncoderDelegate {
  std::atomic<quint64> encoded{0};
  void encoderDidOutputSampleBuffer(VQH264Encoder*, const platform::media::EncodedSample&) override {
    encoded.fetch_add(1);
  }
};

int encodeOnly(QSize size, double seconds) {
  using platform::media::PixelBuffer;
  using platform::media::PixelFormat;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "no screen\n");
    return 1;
  }
  // A second of the moving pattern, converted before the clock starts.
  platform::media::PixelConverter converter;
  std::vector<std::shared_ptr<const PixelBuffer>> frames;
  for (int i = 0; i < 60; ++i) {
    const QImage image = screen->grabWindow(0, 0, 0, size.width(), size.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    auto buffer = PixelBuffer::create(PixelFormat::Nv12, size.width(), size.height());
    if (image.size() != size || !buffer ||
        !converter.convert(
            platform::media::ImageView{image.constBits(), static_cast<int>(image.bytesPerLine()),
                                       size.width(), size.height(), PixelFormat::Bgra32},
            *buffer)) {
      std::fprintf(stderr, "the screen could not be taken\n");
      return 1;
    }
    frames.push_back(std::move(buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  // The capture's own encoder settings.
  QVariantMap options;
  options.insert(VQH264Encoder::kMaxKeyFrameInterval, 1);
  options.insert(VQH264Encoder::kPixelBufferAttributes,
                 QVariantMap{{VQH264Encoder::kPixelFormatType, static_cast<int>(PixelFormat::Nv12)}});
  options.insert(VQH264Encoder::kAverageBitRate,
                 VQCaptureEngine::averageBitRateForSize(size.width(), size.height()));
  CountingEncoderDelegate delegate;
  VQH264Encoder encoder(size.width(), size.height(), options);
  encoder.setDelegate(&delegate);
  const auto interval = std::chrono::nanoseconds(1000000000 / 60);
  auto due = std::chrono::steady_clock::now();
  auto submit = [&](int i) {
    std::this_thread::sleep_until(due);
    due += interval;
    encoder.encodeFrameWithPixelBuffer(frames[static_cast<size_t>(i) % frames.size()],
                                       platform::media::MediaTime(i, 60));
  };
  for (int i = 0; i < 30; ++i) {  // past the start-up frames
    submit(i);
  }
  encoder.completeFrames();
  due = std::chrono::steady_clock::now();
  const quint64 encodedStart = delegate.encoded.load();
  const double cpuStart = processCpuSeconds();
  const int count = static_cast<int>(seconds * 60);
  for (int i = 0; i < count; ++i) {
    submit(i);
  }
  encoder.completeFrames();
  const double cpu = processCpuSeconds() - cpuStart;
  std::printf("frames %llu cpu %.4f\n",
              static_cast<unsigned long long>(delegate.encoded.load() - encodedStart), cpu);
  encoder.setDelegate(nullptr);
  return 0;
}

int spin() {
  volatile unsigned long long x = 0;
  for (;;) {
    x = x + 1;
  }
}

// --- parent ---
QStringList pinned(const QString& cores, const QStringList& command) {
  return QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), cores} + command;
}

struct Finished {
  bool ok = false;
  double cpu = 0;  // the child's and its children's CPU seconds
  QByteArray output;
};

// Runs a program to its end with its standard output and error collected.
Finished finish(const QStringList& arguments) {
  const korva::test::ChildRun run = korva::test::runChild(
      arguments.first(), arguments.mid(1), std::chrono::hours(1), QProcessEnvironment::systemEnvironment(),
      korva::test::ChildProcess::StandardError::Merged);
  return Finished{run.succeeded(), run.cpuSeconds, run.output};
}

// A child that runs until the bench is done with it (killed when it goes).
std::unique_ptr<korva::test::ChildProcess> startChild(const QStringList& arguments) {
  auto child = std::make_unique<korva::test::ChildProcess>();
  if (!child->start(arguments.first(), arguments.mid(1))) {
    return nullptr;
  }
  return child;
}

struct Row {
  bool ok = false;
  double fps = 0;
  double dropped = 0;
  double cpuPerFrameMs = 0;
  double coresUsed = 0;
  QString detail;
};

QString threadsField(const QByteArray& output) {
  const int at = output.indexOf(" threads ");
  return at < 0 ? QString() : QString::fromLocal8Bit(output.mid(at + 9).split('\n').value(0)).trimmed();
}

QMap<QString, double> parseFields(const QByteArray& output) {
  QMap<QString, double> fields;
  for (const QByteArray& line : output.split('\n')) {
    if (!line.startsWith("frames ")) {
      continue;
    }
    const QList<QByteArray> words = line.simplified().split(' ');
    for (int i = 0; i + 1 < words.size(); i += 2) {
      fields.insert(QString::fromLatin1(words[i]), words[i + 1].toDouble());
    }
  }
  return fields;
}

// Runs this program in one of its internal modes on the given cores; empty when it failed or counted no
// frame (its output then goes to stderr).
struct ChildRun {
  Finished done;
  QMap<QString, double> fields;
};

std::optional<ChildRun> runMode(const QString& self, const QString& cores, const QString& mode, QSize size,
                                double seconds) {
  ChildRun run{finish(pinned(cores, {self, mode, QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                                     QString::number(seconds)})),
               {}};
  run.fields = parseFields(run.done.output);
  if (!run.done.ok || run.fields.value("frames") <= 0) {
    std::fprintf(stderr, "%s", run.done.output.constData());
    return std::nullopt;
  }
  return run;
}

// The memory at the end of the recording, where the peak lies, taken apart in MiB as the peak: pages of
// libraries, shared memory grabbed into, and anonymous memory: the ring's frames (their own bytes) and
// the rest (the ring's blocks beyond its frames, the encoder, frame buffers, heaps); then what the
// process held before the capture, and the peak over the ring's frames, for the whole process and for
// the capture's own share (the peak less what the process held before it started: the libraries'
// pages are shared and were there already).
QString memoryBreakdown(const QMap<QString, double>& f) {
  const double ring = f.value("ringbytes") / 1024 / 1024;
  const double anonymous = f.value("anonkb") / 1024;
  const double peak = f.value("peakkb") / 1024;
  const double before = f.value("beforekb") / 1024;
  return QStringLiteral(
             "libraries %1 + shared memory %2 + ring's frames %3 + other anonymous %4; %5 before "
             "the capture; %6x the ring's frames; the capture's own %7 MiB, %8x the ring's frames")
      .arg(f.value("filekb") / 1024, 0, 'f', 0)
      .arg(f.value("shmkb") / 1024, 0, 'f', 0)
      .arg(ring, 0, 'f', 0)
      .arg(anonymous - ring, 0, 'f', 0)
      .arg(before, 0, 'f', 0)
      .arg(ring > 0 ? peak / ring : 0.0, 0, 'f', 2)
      .arg(peak - before, 0, 'f', 0)
      .arg(ring > 0 ? (peak - before) / ring : 0.0, 0, 'f', 2);
}

Row runOurs(const QString& self, const QString& cores, QSize size, double seconds) {
  Row row;
  const auto run = runMode(self, cores, QStringLiteral("--record"), size, seconds);
  if (!run) {
    return row;
  }
  const Finished& done = run->done;
  const auto& f = run->fields;
  const double frames = f.value("frames");
  const double elapsed = f.value("seconds");
  row.ok = true;
  row.fps = frames / elapsed;
  row.dropped = f.value("dropped");
  row.cpuPerFrameMs = f.value("cpu") / frames * 1000;
  row.coresUsed = f.value("cpu") / elapsed;
  const QString drops = row.dropped > 0 ? QStringLiteral(
                                              "dropped by stage: grab late %1, converter %2, output %3, "
                                              "encoder %4; ")
                                              .arg(f.value("lategrab"))
                                              .arg(f.value("convert"))
                                              .arg(f.value("output"))
                                              .arg(f.value("encoderfull"))
                                        : QString();
  row.detail =
      drops +
      QStringLiteral(
          "grab+convert %1 ms, encoder (x264 with its slice threads) %2 ms a frame; %3 B/frame, "
          "full ring %4 MB; "
          "stop-to-file %5 s, 30 s ring written in %6 s%7; peak %8 MiB = %9; ms a frame by thread: %10")
          .arg(f.value("grab") / frames * 1000, 0, 'f', 2)
          .arg(f.value("encoder") / frames * 1000, 0, 'f', 2)
          .arg(f.value("bytes"), 0, 'f', 0)
          .arg(f.value("bytes") * 1800 / 1e6, 0, 'f', 1)
          .arg(f.value("stop"), 0, 'f', 2)
          .arg(f.value("write"), 0, 'f', 3)
          .arg(f.value("written") > 0 ? QString() : QStringLiteral(" (failed)"))
          .arg(f.value("peakkb") / 1024, 0, 'f', 0)
          .arg(memoryBreakdown(f))
          .arg(threadsField(done.output));
  return row;
}

Row runFfmpeg(const QString& cores, QSize size, double seconds) {
  Row row;
  const int bitRate = VQCaptureEngine::averageBitRateForSize(size.width(), size.height());
  const int kilobits = std::max(1, bitRate / 1000);
  const int bufferKilobits = std::max(1, kilobits * 2 / 60);
  const QStringList command{
      QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
      QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"), QStringLiteral("60"),
      QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
      QStringLiteral("-i"), qEnvironmentVariable("DISPLAY") + QStringLiteral("+0,0"), QStringLiteral("-t"),
      QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
      QStringLiteral("ultrafast"), QStringLiteral("-tune"), QStringLiteral("zerolatency"),
      QStringLiteral("-g"), QStringLiteral("1"), QStringLiteral("-b:v"), QStringLiteral("%1k").arg(kilobits),
      QStringLiteral("-maxrate"), QStringLiteral("%1k").arg(kilobits), QStringLiteral("-bufsize"),
      QStringLiteral("%1k").arg(bufferKilobits), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
      // Every grabbed frame once: no frames repeated to fill a constant rate.
      QStringLiteral("-vsync"), QStringLiteral("passthrough"), QStringLiteral("-f"), QStringLiteral("null"),
      QStringLiteral("-")};
  const Finished done = finish(pinned(cores, command));
  // The last statistics line: "frame=  600 fps= 60 ... drop=3 ...".
  const QString text = QString::fromLocal8Bit(done.output);
  const auto frameMatches = QRegularExpression(QStringLiteral("frame=\\s*(\\d+)")).globalMatch(text);
  double frames = 0;
  for (auto it = frameMatches; it.hasNext();) {
    frames = it.next().captured(1).toDouble();
  }
  const auto dropMatch = QRegularExpression(QStringLiteral("drop=\\s*(\\d+)")).match(text.section('\r', -2));
  if (!done.ok || frames <= 0) {
    std::fprintf(stderr, "ffmpeg failed:\n%s\n", qPrintable(text.right(2000)));
    return row;
  }
  row.ok = true;
  row.fps = frames / seconds;
  // x11grab takes a frame late rather than skip one, and ffmpeg's own "drop" counts only frames its
  // output dropped (none here): the frame times of the run it never took are its dropped frames, as the
  // frame times our grab misses are ours.
  const double ownDropCount = dropMatch.hasMatch() ? dropMatch.captured(1).toDouble() : 0;
  row.dropped = std::max(0.0, std::round(seconds * 60 - frames));
  row.cpuPerFrameMs = done.cpu / frames * 1000;
  row.coresUsed = done.cpu / seconds;
  row.detail = QStringLiteral(
                   "(dropped: frame times of the %1 s not taken; ffmpeg's own drop count %2; whole "
                   "run, start-up included)")
                   .arg(seconds)
                   .arg(ownDropCount);
  return row;
}

Row runEncoderAlone(const QString& self, const QString& cores, QSize size, double seconds) {
  Row row;
  const auto run = runMode(self, cores, QStringLiteral("--encode"), size, seconds);
  if (!run) {
    return row;
  }
  const auto& f = run->fields;
  row.ok = true;
  row.fps = f.value("frames") / seconds;
  row.cpuPerFrameMs = f.value("cpu") / f.value("frames") * 1000;
  row.coresUsed = f.value("cpu") / seconds;
  row.detail = QStringLiteral("(x264 session alone on NV12 frames of the same content)");
  return row;
}

void printRow(QSize size, const char* load, const char* tool, const Row& row) {
  if (!row.ok) {
    std::printf("%4dx%-4d %-6s %-6s FAILED\n", size.width(), size.height(), load, tool);
  } else {
    std::printf("%4dx%-4d %-6s %-6s fps %5.1f  dropped %4.0f  cpu/frame %6.2f ms  cores used %4.2f  %s\n",
                size.width(), size.height(), load, tool, row.fps, row.dropped, row.cpuPerFrameMs,
                row.coresUsed, qPrintable(row.detail));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && QByteArray(argv[1]) == "--busy") {
    return spin();
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("korva-capture"));
  QApplication::setApplicationName(QStringLiteral("korva-capture"));
  const QStringList arguments = app.arguments();
  auto sizeOf = [](const QString& text) {
    const QStringList parts = text.split('x');
    return QSize(parts.value(0).toInt(), parts.value(1).toInt());
  };
  if (arguments.size() >= 3 && arguments[1] == QLatin1String("--pattern")) {
    PatternWindow window(sizeOf(arguments[2]));
    return app.exec();
  }
  if (arguments.size() >= 4 && arguments[1] == QLatin1String("--record")) {
    return recordOnce(sizeOf(arguments[2]), arguments[3].toDouble());
  }
  if (arguments.size() >= 4 && arguments[1] == QLatin1String("--encode")) {
    return encodeOnly(sizeOf(arguments[2]), arguments[3].toDouble());
  }

  double seconds = 10.0;
  QString cores = QStringLiteral("0,1");
  QString patternCore = QStringLiteral("2");
  QList<QSize> sizes{QSize(640, 320), QSize(1280, 720), QSize(1920, 1080)};
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--cores") && i + 1 < arguments.size()) {
      cores = arguments[++i];
    } else if (arguments[i] == QLatin1String("--pattern-core") && i + 1 < arguments.size()) {
      patternCore = arguments[++i];
    } else if (arguments[i] == QLatin1String("--sizes") && i + 1 < arguments.size()) {
      sizes.clear();
      for (const QString& s : arguments[++i].split(',')) {
        sizes.append(sizeOf(s));
      }
    } else {
      seconds = arguments[i].toDouble();
    }
  }
  const QString self = QCoreApplication::applicationFilePath();
  const bool haveFfmpeg = !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
  std::printf("capture bench: %.0f s a run, capture on cores %s, pattern on core %s, %d cores online%s\n",
              seconds, qPrintable(cores), qPrintable(patternCore), QThread::idealThreadCount(),
              haveFfmpeg ? "" : " (no ffmpeg: its rows are left out)");
  std::fflush(stdout);
  for (const QSize size : sizes) {
    auto pattern =
        startChild(pinned(patternCore, {self, QStringLiteral("--pattern"),
                                        QStringLiteral("%1x%2").arg(size.width()).arg(size.height())}));
    if (!pattern) {
      std::fprintf(stderr, "the pattern window did not start\n");
      return 1;
    }
    korva::test::drainEvents(std::chrono::milliseconds(1500));  // let the pattern window appear
    for (const bool loaded : {false, true}) {
      std::vector<std::unique_ptr<korva::test::ChildProcess>> busy;
      if (loaded) {
        for (int i = 0; i < 2; ++i) {
          if (auto child = startChild(pinned(cores, {self, QStringLiteral("--busy")}))) {
            busy.push_back(std::move(child));
          }
        }
      }
      const char* load = loaded ? "loaded" : "idle";
      const Row ours = runOurs(self, cores, size, seconds);
      printRow(size, load, "korva", ours);
      const Row encoderAlone = runEncoderAlone(self, cores, size, seconds);
      printRow(size, load, "x264", encoderAlone);
      if (haveFfmpeg) {
        const Row theirs = runFfmpeg(cores, size, seconds);
        printRow(size, load, "ffmpeg", theirs);
        if (ours.ok && theirs.ok) {
          std::printf("%4dx%-4d %-6s ratio  fps %5.2f  cpu/frame %5.2f  (x264 alone %5.2f of ffmpeg's)\n",
                      size.width(), size.height(), load, ours.fps / theirs.fps,
                      ours.cpuPerFrameMs / theirs.cpuPerFrameMs,
                      encoderAlone.ok ? encoderAlone.cpuPerFrameMs / theirs.cpuPerFrameMs : 0.0);
        }
      }
      busy.clear();  // killed and waited for
    }
  }
  return 0;
}
