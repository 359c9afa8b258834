// What a GIF costs and how good it is, on four kinds of footage (a desktop, an interface of gradients and
// text, camera-like grain, a zoom and pan over photographs with a cross-fade; 1280x720 at 30 fps) at the
// three save sizes and rates. The photo footage is made from pictures of a Debian package and is left out,
// with a note, where they are not installed.
//
// Two comparisons, each measured in the same run so that the ratios hold on a busy machine:
//  - "export": the whole export through the engine (movie stage and frame stage, Normal and, for the
//    desktop, Ping-Pong) beside ffmpeg's two-pass palettegen / paletteuse at the same width and rate,
//    and what Ping-Pong costs against Normal over the same trimmed range;
//  - "gif": the GIF writer alone beside gifski at quality 90, both given the same PNG frames (those the
//    frame stage would quantise). gifski is looked up as $GIFSKI or on the PATH; without it its rows are
//    left out.
// A third, "captions" (only when asked for), exports the desktop footage at 640 wide with no caption,
// with one of 40 "W" and with one at the length cap (1,000 "W"): both reach far beyond the picture, so
// the longer one should cost little more.
// Every tool runs in a process of its own under a small launcher, which reads back the process's CPU time
// and its own peak memory. SSIM is the mean over the frames shown at k / fps, against the source frames
// at the GIF's size.
//
//   bench_export [work folder] [--only export|gif|captions] [--footage desktop,interface,camera,photo]
//                [--sizes 480,640,1280]
//                [--gif-options speed,dithering,tolerance,quality,overcanvas,lossiness,hue] [--long-gop]
//                [--repeat N]
//
// The recordings have every frame a key frame, as the capture writes them; --long-gop makes them with the
// encoder's own key-frame intervals and B-frames instead (what a movie from elsewhere would cost, mostly
// in reading it backward). --repeat runs each of our exports N times and keeps the least CPU time: on a
// busy machine one run's time varies by a tenth or more, which the Ping-Pong / Normal ratio doubles.
// The work folder keeps the recordings and PNG frames between runs. Internal modes: --child (one export),
// --gif (the GIF writer on PNG frames), --score (SSIM of one GIF).

#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "bench/export/BenchFootage.h"
#include "bench/export/Ssim.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "export/VQGIFGenerator.h"
#include "platform/gif/GifImageDestination.h"
#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetWriter.h"
#include "tests/support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QLockFile>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

using platform::media::MediaTime;

namespace {

using namespace korva::bench;

struct Case {
  int width;
  int fps;
  bool pingPong;
};

int heightFor(int width) { return width * kHeight / kWidth; }

// --- child: one export through the engine (with a caption of that many "W" over the whole clip when
// an eighth argument gives a number) ---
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
  options.loopType = static_cast<VQLoopType>(loopType);
  options.startTime = MediaTime::zero();
  options.endTime = recording->duration();
  options.fps = fps;
  if (const int captionLength = argc >= 8 ? atoi(argv[7]) : 0; captionLength > 0) {
    recording->editParameters()->setCaptions({std::make_shared<VQTimedCaption>(
        recording->dimensions(), recording->duration(), QString(captionLength, QLatin1Char('W')),
        MediaTime::zero(), recording->duration())});
    options.captionsLayer = VQRecordingOverlays::generateNormalizedCaptionsLayer(*recording);
  }
  int code = 1;
  generator.makeGIF(QUrl::fromLocalFile(output), options, nullptr, [&](platform::Result<void> outcome) {
    if (!outcome.ok()) {
      std::fprintf(stderr, "export failed: %s\n", qPrintable(outcome.error().message));
    }
    code = outcome.ok() ? 0 : 1;
    QCoreApplication::exit(code);
  });
  app.exec();
  return code;
}

// --- child: the GIF writer on a folder of PNG frames, as the frame stage drives it ---
int runGifChild(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QDir frames(QString::fromLocal8Bit(argv[2]));
  const QString output = QString::fromLocal8Bit(argv[3]);
  const double fps = atof(argv[4]);
  platform::gif::GifOptions options;
  if (argc >= 6) {  // speed,dithering,tolerance,maximum quality,over canvas,lossiness,hue tolerance: trying
                    // other settings
    const QStringList knobs = QString::fromLocal8Bit(argv[5]).split(',');
    options.speed = knobs.value(0, QString::number(options.speed)).toInt();
    options.dithering = knobs.value(1, QString::number(options.dithering)).toFloat();
    options.unchangedTolerance = knobs.value(2, QString::number(options.unchangedTolerance)).toInt();
    options.maximumQuality = knobs.value(3, QString::number(options.maximumQuality)).toInt();
    options.remapOverCanvas = knobs.value(4, QString::number(options.remapOverCanvas)).toInt() != 0;
    options.lossiness = knobs.value(5, QString::number(options.lossiness)).toInt();
    options.hueTolerance = knobs.value(6, QString::number(options.hueTolerance)).toInt();
  }
  const QStringList names = frames.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  platform::gif::GifImageDestination destination(output, static_cast<std::size_t>(names.size()), options);
  destination.setProperties(platform::gif::GifFileProperties{0});
  platform::gif::GifFrameProperties properties;
  properties.delayTime = 1.0 / fps;
  for (const QString& name : names) {
    if (!destination.addImage(QImage(frames.filePath(name)), properties)) {
      std::fprintf(stderr, "frame %s was refused\n", qPrintable(name));
      return 1;
    }
  }
  const platform::Result<std::size_t> result = destination.finalize();
  if (!result) {
    std::fprintf(stderr, "%s\n", qPrintable(result.error().message));
  }
  return result ? 0 : 1;
}

// --- parent: measuring ---
struct Measure {
  double cpu = 0;
  long peakKb = 0;
  bool ok = true;

  void add(const Measure& other) {
    cpu += other.cpu;
    peakKb = std::max(peakKb, other.peakKb);
    ok = ok && other.ok;
  }
};

QString launcherPath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/bench_export_launcher");
}

Measure spawnAndMeasure(const QStringList& command, const QString& work) {
  const QString resultFile = work + QStringLiteral("/launcher-result.txt");
  QFile::remove(resultFile);
  // The child's output goes on to ours, as if it had been started from the terminal.
  const korva::test::ChildRun run =
      korva::test::runChild(launcherPath(), QStringList{resultFile} + command, std::chrono::hours(1));
  std::fwrite(run.output.constData(), 1, size_t(run.output.size()), stdout);
  Measure m;
  if (!run.finished) {
    m.ok = false;
    return m;
  }
  QFile result(resultFile);
  if (!result.open(QIODevice::ReadOnly)) {
    m.ok = false;
    return m;
  }
  const QList<QByteArray> fields = result.readAll().simplified().split(' ');
  m.cpu = fields.value(0).toDouble();
  m.peakKb = fields.value(1).toLong();
  m.ok = fields.value(2) == "0";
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

int frameCount(const Case& c) { return kFrames * c.fps / kRate * (c.pingPong ? 2 : 1); }

// Every source frame at one size, as luma; with `pngFolder`, the frames shown at k / fps are also saved
// there as PNG files (the GIF writers' input).
std::map<int, LumaPlane> referenceFrames(const QString& source, QSize size, const QString& pngFolder,
                                         int fps) {
  std::map<int, LumaPlane> frames;
  auto reader = platform::media::AssetReader::open(source);
  if (!reader) {
    return frames;
  }
  std::multimap<int, int> outputsOf;  // source index -> output frame numbers
  if (!pngFolder.isEmpty()) {
    QDir().mkpath(pngFolder);
    for (int k = 0; k < frameCount({size.width(), fps, false}); ++k) {
      outputsOf.emplace(sourceIndex(k, fps, false), k);
    }
  }
  int index = 0;
  while (auto frame = (*reader)->copyNextFrame()) {
    const QImage image = frame->toImage(size);
    const auto range = outputsOf.equal_range(index);
    for (auto it = range.first; it != range.second; ++it) {
      image.save(QStringLiteral("%1/frame%2.png").arg(pngFolder).arg(it->second, 5, 10, QChar('0')));
    }
    frames[index++] = LumaPlane::from(image);
  }
  return frames;
}

struct GifScore {
  qint64 bytes = 0;
  int frames = 0;
  double ssim = 0;
};

// Mean SSIM of the pictures shown at k / fps (k < count) against their sources. Frames are matched by
// time, so a writer that merges identical frames into a longer one is scored fairly.
GifScore score(const QString& gif, const std::map<int, LumaPlane>& reference, const Case& c) {
  GifScore s;
  s.bytes = QFileInfo(gif).size();
  QImageReader reader(gif, "gif");
  std::vector<std::pair<double, LumaPlane>> shown;  // start time in ms, picture
  double start = 0;
  for (;;) {
    const QImage image = reader.read();
    if (image.isNull()) {
      break;
    }
    shown.emplace_back(start, LumaPlane::from(image));
    start += std::max(0, reader.nextImageDelay());
  }
  s.frames = static_cast<int>(shown.size());
  if (shown.empty()) {
    return s;
  }
  const int count = frameCount(c);
  double total = 0;
  size_t at = 0;
  for (int k = 0; k < count; ++k) {
    const double t = 1000.0 * k / c.fps + 500.0 / c.fps;  // half a frame of slack for hundredths
    while (at + 1 < shown.size() && shown[at + 1].first <= t) {
      ++at;
    }
    const auto it = reference.find(sourceIndex(k, c.fps, c.pingPong));
    if (it != reference.end()) {
      total += meanSsim(shown[at].second, it->second);
    }
  }
  s.ssim = total / count;
  return s;
}

void printRow(const QString& label, const char* tool, const Measure& m, const GifScore& s) {
  std::printf("%-28s | %-9s %8.2f %8.1f %10lld %7.4f %6d%s\n", qPrintable(label), tool, m.cpu,
              m.peakKb / 1024.0, static_cast<long long>(s.bytes), s.ssim, s.frames, m.ok ? "" : "  FAILED");
}

// The whole export with no caption, a caption of 40 "W" and one of 1,000 (the length cap), each the
// least CPU time of `repeat` runs, and the wall time of that run.
int runCaptionCase(const QString& work, const QString& self, bool longGop, int repeat) {
  const Footage& footage = kFootage[0];
  const QString source = work + "/" + fixtureName(footage, longGop);
  if (!QFileInfo::exists(source)) {
    std::printf("making the 10 s 1280x720 %s recording...\n", footage.name);
    std::fflush(stdout);
    if (!makeFixture(source, footage, longGop)) {
      return 1;
    }
  }
  const int width = 640;
  const int fps = 23;
  std::printf("%s %dx%d %dfps normal, exported whole (least CPU of %d runs)\n", footage.name, width,
              heightFor(width), fps, repeat);
  std::printf("%-28s %8s %8s %8s\n", "caption", "cpu s", "wall s", "peak MB");
  std::map<int, Measure> cpuOf;
  for (const int length : {0, 40, 1000}) {
    const QString ours = work + "/caption.gif";
    Measure best;
    double bestWall = 0;
    for (int run = 0; run < repeat; ++run) {
      QFile::remove(ours);
      QElapsedTimer wall;
      wall.start();
      const Measure m = spawnAndMeasure({self, "--child", source, ours, QString::number(width),
                                         QString::number(fps), "0", QString::number(length)},
                                        work);
      const double seconds = wall.nsecsElapsed() / 1e9;
      if (run == 0 || m.cpu < best.cpu) {
        best = m;
        bestWall = seconds;
      }
    }
    cpuOf[length] = best;
    const QString name = length == 0 ? QStringLiteral("none") : QStringLiteral("%1 \"W\"").arg(length);
    std::printf("%-28s %8.2f %8.2f %8.1f%s\n", qPrintable(name), best.cpu, bestWall, best.peakKb / 1024.0,
                best.ok ? "" : "  FAILED");
    std::fflush(stdout);
  }
  if (cpuOf[40].cpu > 0) {
    std::printf("1,000 \"W\" against 40: CPU %.2fx (goal: a little over 1x)\n",
                cpuOf[1000].cpu / cpuOf[40].cpu);
  }
  return 0;
}

QString gifskiPath() {
  const QString fromEnvironment = qEnvironmentVariable("GIFSKI");
  if (!fromEnvironment.isEmpty() && QFileInfo(fromEnvironment).isExecutable()) {
    return fromEnvironment;
  }
  return QStandardPaths::findExecutable(QStringLiteral("gifski"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && QByteArray(argv[1]) == "--child") {
    return runChild(argc, argv);
  }
  if (argc >= 5 && QByteArray(argv[1]) == "--gif") {
    return runGifChild(argc, argv);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc >= 7 && QByteArray(argv[1]) == "--score") {  // --score recording.mp4 clip.gif width fps pingpong
    const Case c{atoi(argv[4]), atoi(argv[5]), atoi(argv[6]) != 0};
    const GifScore s = score(QString::fromLocal8Bit(argv[3]),
                             referenceFrames(QString::fromLocal8Bit(argv[2]),
                                             QSize(c.width, heightFor(c.width)), QString(), c.fps),
                             c);
    std::printf("bytes %lld  SSIM %.5f  frames %d\n", static_cast<long long>(s.bytes), s.ssim, s.frames);
    return 0;
  }
  QTemporaryDir scratch;
  QString work = scratch.path();
  QString only;
  QStringList footageNames{QStringLiteral("desktop"), QStringLiteral("interface"), QStringLiteral("camera"),
                           QStringLiteral("photo")};
  QList<int> widths{480, 640, 1280};
  QString gifKnobs;
  bool longGop = false;
  int repeat = 1;
  const QStringList arguments = app.arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (a == QLatin1String("--only") && hasValue) {
      only = arguments[++i];
    } else if (a == QLatin1String("--footage") && hasValue) {
      footageNames = arguments[++i].split(',');
    } else if (a == QLatin1String("--sizes") && hasValue) {
      widths.clear();
      for (const QString& w : arguments[++i].split(',')) {
        widths.append(w.toInt());
      }
    } else if (a == QLatin1String("--repeat") && hasValue) {
      repeat = std::max(1, arguments[++i].toInt());
    } else if (a == QLatin1String("--long-gop")) {
      longGop = true;
    } else if (a == QLatin1String("--gif-options") && hasValue) {
      gifKnobs = arguments[++i];
    } else if (!a.startsWith(QLatin1Char('-'))) {
      work = a;
    } else {
      std::fprintf(stderr,
                   "usage: bench_export [work folder] [--only export|gif|captions] "
                   "[--footage desktop,interface,camera,photo]\n"
                   "                    [--sizes 480,640,1280] [--gif-options s,d,t,q,o,l,h] [--long-gop] "
                   "[--repeat N]\n");
      return a == QLatin1String("--help") ? 0 : 2;
    }
  }
  QDir().mkpath(work);
  work = QFileInfo(work).absoluteFilePath();
  // The runs' files (each tool's output and figures) have fixed names in the work folder: one run at a time.
  QLockFile workLock(work + QStringLiteral("/bench_export.lock"));
  workLock.setStaleLockTime(0);
  if (!workLock.tryLock()) {
    std::fprintf(stderr, "another bench_export is using %s: give this one a work folder of its own\n",
                 qPrintable(work));
    return 1;
  }
  // The engine's folders stay inside the work folder.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = work + "/" + QString::fromLatin1(name).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
  if (!QFileInfo(launcherPath()).isExecutable()) {
    std::fprintf(stderr, "bench_export_launcher is missing beside this program\n");
    return 1;
  }
  const QString self = QCoreApplication::applicationFilePath();
  if (only == QLatin1String("captions")) {
    return runCaptionCase(work, self, longGop, repeat);
  }
  const QString gifski = gifskiPath();
  const std::map<int, int> rateOf{{480, 15}, {640, 23}, {1280, 30}};
  std::printf("cpu in CPU seconds, peak in MB (each process on its own)%s\n",
              gifski.isEmpty() ? "; gifski not found ($GIFSKI or PATH): its rows are left out" : "");
  std::printf("%-28s | %-9s %8s %8s %10s %7s %6s\n", "case", "tool", "cpu s", "peak MB", "bytes", "SSIM",
              "frames");
  struct Summary {
    QString label;
    double bytes, ssim, cpu;
  };
  std::vector<Summary> summary;
  std::vector<std::pair<QString, double>> pingPongRatios;

  for (const Footage& footage : kFootage) {
    if (!footageNames.contains(QLatin1String(footage.name))) {
      continue;
    }
    const QString source = work + "/" + fixtureName(footage, longGop);
    if (const QString missing = footageMissing(footage); !missing.isEmpty() && !QFileInfo::exists(source)) {
      std::printf("%s footage left out: %s\n", footage.name, qPrintable(missing));
      continue;
    }
    if (!QFileInfo::exists(source)) {
      std::printf("making the 10 s 1280x720 %s recording...\n", footage.name);
      std::fflush(stdout);
      if (!makeFixture(source, footage, longGop)) {
        return 1;
      }
    }
    for (const int width : widths) {
      const int fps = rateOf.count(width) ? rateOf.at(width) : 30;
      const QSize size(width, heightFor(width));
      const QString pngFolder =
          QStringLiteral("%1/%2-%3-%4").arg(work, QFileInfo(source).baseName()).arg(width).arg(fps);
      const bool needPngs = only != QLatin1String("export") && !QFileInfo::exists(pngFolder + "/done");
      const std::map<int, LumaPlane> reference =
          referenceFrames(source, size, needPngs ? pngFolder : QString(), fps);
      if (needPngs) {
        QFile done(pngFolder + "/done");
        done.open(QIODevice::WriteOnly);
      }
      if (only != QLatin1String("gif")) {
        Measure normalRun;
        for (const bool pingPong : {false, true}) {
          if (pingPong && QLatin1String(footage.name) != QLatin1String("desktop")) {
            continue;
          }
          const Case c{width, fps, pingPong};
          const QString label = QStringLiteral("%1 %2x%3 %4fps %5")
                                    .arg(QLatin1String(footage.name))
                                    .arg(width)
                                    .arg(size.height())
                                    .arg(fps)
                                    .arg(pingPong ? "pingpong" : "normal");
          const QString ours = work + "/ours.gif";
          const QString theirs = work + "/ffmpeg.gif";
          const QString palette = work + "/palette.png";
          QFile::remove(ours);
          QFile::remove(theirs);
          Measure our;
          for (int run = 0; run < repeat; ++run) {
            QFile::remove(ours);
            const Measure m = spawnAndMeasure({self, "--child", source, ours, QString::number(width),
                                               QString::number(fps), QString::number(pingPong ? 2 : 0)},
                                              work);
            const bool ok = our.ok && m.ok;
            if (run == 0 || m.cpu < our.cpu) {
              our = m;
            }
            our.ok = ok;
          }
          const QString loop = pingPong ? "split[a][b];[b]reverse[r];[a][r]concat=n=2:v=1:a=0," : "";
          const QString chain =
              QStringLiteral("%1fps=%2,scale=%3:-2:flags=lanczos").arg(loop).arg(fps).arg(width);
          Measure their = spawnAndMeasure(
              {"ffmpeg", "-v", "error", "-y", "-i", source, "-vf", chain + ",palettegen", palette}, work);
          their.add(spawnAndMeasure({"ffmpeg", "-v", "error", "-y", "-i", source, "-i", palette, "-lavfi",
                                     "[0:v]" + chain + "[x];[x][1:v]paletteuse", theirs},
                                    work));
          const GifScore ourScore = score(ours, reference, c);
          const GifScore theirScore = score(theirs, reference, c);
          printRow(label, "export", our, ourScore);
          printRow(label, "ffmpeg", their, theirScore);
          std::printf("%-28s | ratio     %8.2f %8.2f %10.2f %+7.4f\n", "", our.cpu / their.cpu,
                      double(our.peakKb) / their.peakKb, double(ourScore.bytes) / theirScore.bytes,
                      ourScore.ssim - theirScore.ssim);
          if (!pingPong) {
            normalRun = our;
          } else if (normalRun.cpu > 0) {
            std::printf("%-28s | pingpong/normal cpu %.2fx (goal <= 1.30x)\n", "", our.cpu / normalRun.cpu);
            pingPongRatios.push_back({label, our.cpu / normalRun.cpu});
          }
          std::fflush(stdout);
        }
      }
      if (only != QLatin1String("export")) {
        const Case c{width, fps, false};
        const QString label = QStringLiteral("%1 %2x%3 %4fps frames")
                                  .arg(QLatin1String(footage.name))
                                  .arg(width)
                                  .arg(size.height())
                                  .arg(fps);
        const QString ours = work + "/ours-frames.gif";
        const QString theirs = work + "/gifski.gif";
        QFile::remove(ours);
        QFile::remove(theirs);
        QStringList gifCommand{self, "--gif", pngFolder, ours, QString::number(fps)};
        if (!gifKnobs.isEmpty()) {
          gifCommand << gifKnobs;
        }
        const Measure our = spawnAndMeasure(gifCommand, work);
        const GifScore ourScore = score(ours, reference, c);
        printRow(label, "gif", our, ourScore);
        if (!gifski.isEmpty()) {
          QStringList command{gifski,      "--quiet",
                              "--quality", "90",
                              "--fps",     QString::number(fps),
                              "--width",   QString::number(width),
                              "--height",  QString::number(size.height()),
                              "--output",  theirs};
          for (const QString& name :
               QDir(pngFolder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
            command << pngFolder + "/" + name;
          }
          const Measure their = spawnAndMeasure(command, work);
          const GifScore theirScore = score(theirs, reference, c);
          printRow(label, "gifski", their, theirScore);
          std::printf("%-28s | ratio     %8.2f %8.2f %10.2f %+7.4f\n", "", our.cpu / their.cpu,
                      double(our.peakKb) / their.peakKb, double(ourScore.bytes) / theirScore.bytes,
                      ourScore.ssim - theirScore.ssim);
          summary.push_back({label, double(ourScore.bytes) / theirScore.bytes,
                             ourScore.ssim - theirScore.ssim, our.cpu / their.cpu});
        }
        std::fflush(stdout);
      }
    }
  }
  if (!pingPongRatios.empty()) {
    std::printf("\nPing-Pong against Normal over the same trimmed range (goal: CPU <= 1.30x)\n");
    for (const auto& [label, ratio] : pingPongRatios) {
      std::printf("  %-32s %.2fx  %s\n", qPrintable(label), ratio, ratio <= 1.30 ? "met" : "not met");
    }
  }
  if (!summary.empty()) {
    std::printf(
        "\nGIF writer against gifski q90 on the same frames (goal: bytes <= 0.80x, SSIM >= gifski's, "
        "CPU <= 1.00x)\n");
    int met = 0;
    for (const Summary& s : summary) {
      const bool ok = s.bytes <= 0.80 && s.ssim >= 0 && s.cpu <= 1.0;
      met += ok ? 1 : 0;
      std::printf("  %-28s bytes %.2fx  SSIM %+.4f  CPU %.2fx  %s\n", qPrintable(s.label), s.bytes, s.ssim,
                  s.cpu, ok ? "met" : "not met");
    }
    std::printf("  %d of %zu cases meet the goal\n", met, summary.size());
  }
  return 0;
}
