// Exports a 10 s 1280x720 screen-like recording as GIFs at three sizes and rates, Normal and Ping-Pong,
// and compares wall and CPU time, peak memory, bytes and mean SSIM with a two-pass ffmpeg
// palettegen/paletteuse recipe at the same width and rate. Each export runs in a process of its own so
// its peak memory and CPU time can be measured.
//
//   bench_export [work folder]

#include "app/library/VQRecording.h"
#include "bench/export/Ssim.h"
#include "export/VQGIFGenerator.h"
#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <map>

extern char** environ;

using platform::media::MediaTime;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 30;
constexpr int kFrames = 300;

// A desktop-like picture: a gradient, windows with text, a scrolling text column, a moving photo-like
// blob and a pointer.
QImage drawFrame(int i) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, kWidth, kHeight);
  sky.setColorAt(0, QColor(40, 70, 120));
  sky.setColorAt(1, QColor(200, 120, 80));
  p.fillRect(image.rect(), sky);
  QFont font;
  font.setPixelSize(15);
  p.setFont(font);
  for (int w = 0; w < 2; ++w) {
    const QRect window(60 + w * 620, 60 + w * 40, 540, 380);
    p.fillRect(window, QColor(245, 245, 240));
    p.fillRect(window.adjusted(0, 0, 0, -(window.height() - 28)), QColor(60, 60, 70));
    for (int line = 0; line < 18; ++line) {
      const int scroll = w == 1 ? (i * 2) % 20 : 0;
      p.setPen(QColor(20 + line * 5, 20, 60));
      p.drawText(window.left() + 12, window.top() + 50 + line * 19 - scroll,
                 QStringLiteral("%1  the quick brown fox jumps over the lazy dog %2").arg(line + (w ? i / 10 : 0)).arg(w));
    }
  }
  const QPointF centre(200 + 880.0 * i / kFrames, 520 + 80 * std::sin(i / 15.0));
  QRadialGradient blob(centre, 150);
  blob.setColorAt(0, QColor(255, 230, 90));
  blob.setColorAt(0.5, QColor(220, 60, 140));
  blob.setColorAt(1, QColor(30, 160, 200, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(blob);
  p.drawEllipse(centre, 150, 150);
  const QPointF pointer(300 + 600 * std::sin(i / 40.0) * 0.5 + 300, 300 + 150 * std::cos(i / 25.0));
  const QPolygonF arrow({pointer, pointer + QPointF(0, 22), pointer + QPointF(6, 16), pointer + QPointF(14, 16)});
  p.setBrush(Qt::white);
  p.setPen(QPen(Qt::black, 1.5));
  p.drawPolygon(arrow);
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

struct Case {
  int width;
  int fps;
  bool pingPong;
};

int heightFor(int width) { return width * kHeight / kWidth; }

// --- child: one export through the engine ---
int runChild(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString source = QString::fromLocal8Bit(argv[2]);
  const QString output = QString::fromLocal8Bit(argv[3]);
  const int width = atoi(argv[4]);
  const int fps = atoi(argv[5]);
  const int loopType = atoi(argv[6]);
  auto recording = VQRecording::recordingWithURL(QUrl::fromLocalFile(source));
  VQGIFGenerator generator(recording);
  VQGIFGeneratorOptions options;
  options.width = width;
  options.height = double(width) * recording->dimensions().height() / recording->dimensions().width();
  options.loopType = loopType;
  options.startTime = MediaTime::zero();
  options.endTime = recording->duration();
  options.fps = fps;
  int code = 1;
  QElapsedTimer clock;
  clock.start();
  double videoStage = 0;
  auto progress = [&](float p) {
    if (p >= 0.5f && videoStage == 0) {
      videoStage = clock.nsecsElapsed() / 1e9;
    }
  };
  generator.makeGIF(QUrl::fromLocalFile(output), options, progress, [&](std::optional<QString> error) {
    std::fprintf(stderr, "  stages: video %.2f s, frames %.2f s\n", videoStage, clock.nsecsElapsed() / 1e9 - videoStage);
    if (error) {
      std::fprintf(stderr, "export failed: %s\n", qPrintable(*error));
    }
    code = error ? 1 : 0;
    QCoreApplication::exit(code);
  });
  app.exec();
  return code;
}

// --- parent: measuring ---
struct Measure {
  double wall = 0;
  double cpu = 0;
  long peakKb = 0;
  bool ok = true;

  void add(const Measure& other) {
    wall += other.wall;
    cpu += other.cpu;
    peakKb = std::max(peakKb, other.peakKb);
    ok = ok && other.ok;
  }
};

Measure spawnAndMeasure(const QStringList& arguments) {
  std::vector<QByteArray> bytes;
  for (const QString& a : arguments) {
    bytes.push_back(a.toLocal8Bit());
  }
  std::vector<char*> argv;
  for (QByteArray& b : bytes) {
    argv.push_back(b.data());
  }
  argv.push_back(nullptr);
  Measure m;
  QElapsedTimer timer;
  timer.start();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    m.ok = false;
    return m;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.wall = timer.nsecsElapsed() / 1e9;
  m.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  m.peakKb = usage.ru_maxrss;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

// The source frame on screen at output time k / fps.
int sourceIndex(int k, int fps, bool pingPong) {
  const int half = kFrames * fps / kRate;
  if (!pingPong || k < half) {
    return std::min(kFrames - 1, int(std::floor(double(k) * kRate / fps + 1e-6)));
  }
  const double u = double(k - half) / fps;
  return std::max(0, int(std::floor((10.0 - u - 1e-3) * kRate)));
}

std::map<int, LumaPlane> referenceFrames(const QString& source, QSize size) {
  std::map<int, LumaPlane> frames;
  auto reader = platform::media::AssetReader::open(source);
  if (!reader) {
    return frames;
  }
  int index = 0;
  while (auto frame = (*reader)->copyNextFrame()) {
    frames[index++] = LumaPlane::from(frame->toImage(size));
  }
  return frames;
}

struct GifScore {
  qint64 bytes = 0;
  int frames = 0;
  double ssim = 0;
};

GifScore score(const QString& gif, const std::map<int, LumaPlane>& reference, const Case& c) {
  GifScore s;
  s.bytes = QFileInfo(gif).size();
  QImageReader reader(gif, "gif");
  double total = 0;
  for (int k = 0;; ++k) {
    const QImage image = reader.read();
    if (image.isNull()) {
      break;
    }
    const auto it = reference.find(sourceIndex(k, c.fps, c.pingPong));
    if (it != reference.end()) {
      total += meanSsim(LumaPlane::from(image), it->second);
    }
    ++s.frames;
  }
  s.ssim = s.frames ? total / s.frames : 0;
  return s;
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && QByteArray(argv[1]) == "--child") {
    return runChild(argc, argv);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc >= 7 && QByteArray(argv[1]) == "--score") {  // --score recording.mp4 clip.gif width fps pingpong
    const Case c{atoi(argv[4]), atoi(argv[5]), atoi(argv[6]) != 0};
    const GifScore s = score(QString::fromLocal8Bit(argv[3]),
                             referenceFrames(QString::fromLocal8Bit(argv[2]), QSize(c.width, heightFor(c.width))), c);
    std::printf("bytes %lld  SSIM %.4f  frames %d\n", static_cast<long long>(s.bytes), s.ssim, s.frames);
    return 0;
  }
  QTemporaryDir scratch;
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
  QDir().mkpath(work);
  // The engine's folders stay inside the work folder.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = work + "/" + QString::fromLatin1(name).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

  const QString source = work + "/recording.mp4";
  if (!QFileInfo::exists(source)) {
    std::printf("making the 10 s 1280x720 recording...\n");
    std::fflush(stdout);
    if (!makeFixture(source)) {
      return 1;
    }
  }
  const QString self = QCoreApplication::applicationFilePath();
  const Case cases[] = {{480, 15, false}, {480, 15, true}, {640, 23, false},
                        {640, 23, true},  {1280, 30, false}, {1280, 30, true}};
  std::printf("%-22s | %-6s %7s %7s %8s %10s %7s %6s\n", "case", "tool", "wall s", "cpu s", "peak MB", "bytes",
              "SSIM", "frames");
  std::map<int, std::map<int, LumaPlane>> references;
  for (const Case& c : cases) {
    const QString label =
        QStringLiteral("%1x%2 %3fps %4").arg(c.width).arg(heightFor(c.width)).arg(c.fps).arg(c.pingPong ? "pingpong" : "normal");
    const QString ours = work + "/ours.gif";
    const QString theirs = work + "/ffmpeg.gif";
    const QString palette = work + "/palette.png";
    QFile::remove(ours);
    QFile::remove(theirs);

    Measure our = spawnAndMeasure({self, "--child", source, ours, QString::number(c.width), QString::number(c.fps),
                                   QString::number(c.pingPong ? 2 : 0)});
    const QString loop = c.pingPong ? "split[a][b];[b]reverse[r];[a][r]concat=n=2:v=1:a=0," : "";
    const QString chain = QStringLiteral("%1fps=%2,scale=%3:-2:flags=lanczos").arg(loop).arg(c.fps).arg(c.width);
    Measure their = spawnAndMeasure({"ffmpeg", "-v", "error", "-y", "-i", source, "-vf", chain + ",palettegen", palette});
    their.add(spawnAndMeasure({"ffmpeg", "-v", "error", "-y", "-i", source, "-i", palette, "-lavfi",
                               "[0:v]" + chain + "[x];[x][1:v]paletteuse", theirs}));

    auto& reference = references[c.width];
    if (reference.empty()) {
      reference = referenceFrames(source, QSize(c.width, heightFor(c.width)));
    }
    const GifScore ourScore = score(ours, reference, c);
    const GifScore theirScore = score(theirs, reference, c);
    auto row = [&](const char* tool, const Measure& m, const GifScore& s) {
      std::printf("%-22s | %-6s %7.2f %7.2f %8.1f %10lld %7.4f %6d%s\n", qPrintable(label), tool, m.wall, m.cpu,
                  m.peakKb / 1024.0, static_cast<long long>(s.bytes), s.ssim, s.frames, m.ok ? "" : "  FAILED");
    };
    row("korva", our, ourScore);
    row("ffmpeg", their, theirScore);
    std::printf("%-22s | ratio  %7.2f %7.2f %8.2f %10.2f %+7.4f\n", "", our.wall / their.wall, our.cpu / their.cpu,
                double(our.peakKb) / their.peakKb, double(ourScore.bytes) / theirScore.bytes,
                ourScore.ssim - theirScore.ssim);
    std::fflush(stdout);
  }
  return 0;
}
