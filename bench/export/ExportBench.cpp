// What a GIF costs and how good it is, on three kinds of footage (a desktop, an interface of gradients and
// text, camera-like grain; 1280x720 at 30 fps) at the three save sizes and rates.
//
// Two comparisons, each measured in the same run so that the ratios hold on a busy machine:
//  - "export": the whole export through the engine (movie stage and frame stage, Normal and, for the
//    desktop, Ping-Pong) beside ffmpeg's two-pass palettegen / paletteuse at the same width and rate;
//  - "gif": the GIF writer alone beside gifski at quality 90, both given the same PNG frames (those the
//    frame stage would quantise). gifski is looked up as $GIFSKI or on the PATH; without it its rows are
//    left out.
// Every tool runs in a process of its own under a small launcher, which reads back the process's CPU time
// and its own peak memory. SSIM is the mean over the frames shown at k / fps, against the source frames
// at the GIF's size.
//
//   bench_export [work folder] [--only export|gif] [--footage desktop,interface,camera]
//                [--sizes 480,640,1280] [--gif-options speed,dithering,tolerance,quality]
//
// The work folder keeps the recordings and PNG frames between runs. Internal modes: --child (one export),
// --gif (the GIF writer on PNG frames), --score (SSIM of one GIF).

#include "app/library/VQRecording.h"
#include "bench/export/Ssim.h"
#include "export/VQGIFGenerator.h"
#include "platform/gif/GifImageDestination.h"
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
#include <QPainterPath>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <functional>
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
QImage drawDesktop(int i) {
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
                 QStringLiteral("%1  the quick brown fox jumps over the lazy dog %2")
                     .arg(line + (w ? i / 10 : 0))
                     .arg(w));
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
  const QPolygonF arrow(
      {pointer, pointer + QPointF(0, 22), pointer + QPointF(6, 16), pointer + QPointF(14, 16)});
  p.setBrush(Qt::white);
  p.setPen(QPen(Qt::black, 1.5));
  p.drawPolygon(arrow);
  return image;
}

// An application window: soft gradients everywhere (where banding shows), a sidebar list, cards of text,
// a hero panel whose colours drift, a filling progress bar and a notice sliding in.
QImage drawInterface(int i) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient page(0, 0, 0, kHeight);
  page.setColorAt(0, QColor(236, 239, 244));
  page.setColorAt(1, QColor(250, 250, 252));
  p.fillRect(image.rect(), page);
  QLinearGradient sidebar(0, 0, 0, kHeight);
  sidebar.setColorAt(0, QColor(34, 40, 62));
  sidebar.setColorAt(1, QColor(58, 44, 84));
  p.fillRect(QRect(0, 0, 240, kHeight), sidebar);
  QFont font;
  font.setPixelSize(16);
  p.setFont(font);
  const int selected = (i / 25) % 12;
  for (int item = 0; item < 12; ++item) {
    const QRect row(12, 90 + item * 44, 216, 36);
    if (item == selected) {
      QLinearGradient highlight(row.topLeft(), row.topRight());
      highlight.setColorAt(0, QColor(90, 120, 230));
      highlight.setColorAt(1, QColor(150, 90, 220));
      p.setPen(Qt::NoPen);
      p.setBrush(highlight);
      p.drawRoundedRect(row, 8, 8);
    }
    p.setPen(QColor(220, 224, 240));
    p.drawText(row.adjusted(14, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Collection %1").arg(item + 1));
  }
  QLinearGradient header(240, 0, kWidth, 0);
  header.setColorAt(0, QColor(98, 70, 200));
  header.setColorAt(1, QColor(40, 150, 220));
  p.fillRect(QRect(240, 0, kWidth - 240, 64), header);
  font.setPixelSize(22);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(270, 0, 600, 64), Qt::AlignVCenter,
             QStringLiteral("Library — %1 items").arg(120 + i / 30));

  // Hero panel: a large radial gradient whose centre and hues drift every frame.
  const QRect hero(270, 90, 980, 250);
  const double t = i / double(kRate);
  QRadialGradient glow(QPointF(hero.left() + 300 + 200 * std::sin(t * 0.7), hero.top() + 120), 520);
  glow.setColorAt(0, QColor::fromHsvF(std::fmod(0.55 + t * 0.02, 1.0), 0.45, 0.98));
  glow.setColorAt(1, QColor::fromHsvF(std::fmod(0.75 + t * 0.02, 1.0), 0.70, 0.55));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawRoundedRect(hero, 18, 18);
  font.setPixelSize(34);
  p.setFont(font);
  p.setPen(QColor(255, 255, 255, 235));
  p.drawText(hero.adjusted(36, 30, 0, 0), Qt::AlignTop | Qt::AlignLeft, QStringLiteral("Good evening"));
  font.setPixelSize(16);
  p.setFont(font);
  p.drawText(hero.adjusted(36, 90, 0, 0), Qt::AlignTop | Qt::AlignLeft,
             QStringLiteral("Your recordings are ready to share. Last synced %1 s ago.").arg(i / 3));

  // Cards with a soft shadow and text.
  for (int c = 0; c < 3; ++c) {
    const QRect card(270 + c * 330, 370, 310, 300);
    for (int s = 8; s > 0; --s) {
      p.setBrush(QColor(20, 30, 60, 6));
      p.drawRoundedRect(card.adjusted(-s, -s + 4, s, s + 4), 14 + s, 14 + s);
    }
    QLinearGradient face(card.topLeft(), card.bottomLeft());
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(242, 244, 250));
    p.setBrush(face);
    p.drawRoundedRect(card, 14, 14);
    p.setPen(QColor(40, 44, 60));
    for (int line = 0; line < 10; ++line) {
      p.drawText(
          card.left() + 18, card.top() + 36 + line * 24,
          QStringLiteral("Clip %1 · %2 s · %3 KB").arg(c * 10 + line + 1).arg(3 + line).arg(240 + 17 * line));
    }
    p.setPen(Qt::NoPen);
  }
  // Progress bar.
  const QRect track(270, 686, 980, 12);
  p.setBrush(QColor(220, 224, 234));
  p.drawRoundedRect(track, 6, 6);
  QLinearGradient fill(track.topLeft(), track.topRight());
  fill.setColorAt(0, QColor(60, 200, 140));
  fill.setColorAt(1, QColor(40, 120, 230));
  p.setBrush(fill);
  p.drawRoundedRect(QRect(track.topLeft(), QSize(track.width() * (i % kFrames) / kFrames + 12, 12)), 6, 6);
  // A notice sliding in from the right, then staying.
  const int noticeX = kWidth - std::min(360, std::max(0, (i - 60) * 12));
  QLinearGradient notice(noticeX, 0, kWidth, 0);
  notice.setColorAt(0, QColor(255, 180, 80));
  notice.setColorAt(1, QColor(240, 90, 120));
  p.setBrush(notice);
  p.drawRoundedRect(QRect(noticeX, 96, 340, 70), 12, 12);
  p.setPen(Qt::white);
  p.drawText(QRect(noticeX + 20, 96, 320, 70), Qt::AlignVCenter, QStringLiteral("Upload finished"));
  return image;
}

// A camera-like shot: a landscape panning slowly under changing light, with sensor grain on every pixel.
QImage drawCamera(int i) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double pan = i * 1.5;
    QLinearGradient sky(0, 0, 0, kHeight * 0.6);
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(230, 190, 150));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(900 - pan * 0.3, 200), 140);
    sun.setColorAt(0, QColor(255, 245, 210));
    sun.setColorAt(1, QColor(255, 200, 140, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(900 - pan * 0.3, 200), 140, 140);
    for (int layer = 0; layer < 3; ++layer) {
      QPainterPath hills;
      hills.moveTo(0, kHeight);
      const double base = 380 + layer * 90;
      for (int x = 0; x <= kWidth; x += 16) {
        const double u = (x + pan * (0.5 + layer * 0.5)) / (180.0 - layer * 30);
        hills.lineTo(x, base + 40 * std::sin(u) + 18 * std::sin(u * 2.7 + layer));
      }
      hills.lineTo(kWidth, kHeight);
      hills.closeSubpath();
      QLinearGradient shade(0, base - 60, 0, kHeight);
      shade.setColorAt(0, QColor(60 + layer * 30, 110 + layer * 20, 70 - layer * 10));
      shade.setColorAt(1, QColor(20 + layer * 10, 50 + layer * 10, 30));
      p.setBrush(shade);
      p.drawPath(hills);
    }
    for (int tree = 0; tree < 14; ++tree) {
      const double x = std::fmod(tree * 97.0 - pan * 1.4 + 2000.0, kWidth + 100.0) - 50;
      const double y = 600 + (tree % 3) * 30;
      QRadialGradient crown(QPointF(x - 10, y - 50), 60);
      crown.setColorAt(0, QColor(90, 150, 70));
      crown.setColorAt(1, QColor(20, 60, 30));
      p.setBrush(crown);
      p.drawEllipse(QPointF(x, y - 40), 38, 52);
    }
  }
  // Grain: a little noise on every channel of every pixel, new in every frame; the light breathes.
  uint32_t state = 0x9e3779b9u * static_cast<uint32_t>(i + 1);
  const double gain = 1.0 + 0.04 * std::sin(i / 9.0);
  for (int y = 0; y < kHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const int grain = static_cast<int>(state % 17) - 8;
      auto channel = [&](int v) { return std::clamp(static_cast<int>(v * gain) + grain, 0, 255); };
      line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
    }
  }
  return image;
}

struct Footage {
  const char* name;
  std::function<QImage(int)> draw;
};

const Footage kFootage[] = {{"desktop", drawDesktop}, {"interface", drawInterface}, {"camera", drawCamera}};

bool makeFixture(const QString& path, const Footage& footage) {
  platform::media::WriterSettings settings;
  settings.size = QSize(kWidth, kHeight);
  settings.quality = platform::media::WriterSettings::Quality::Constant;
  settings.crf = 16;
  settings.frameRate = kRate;
  settings.timescale = 30000;
  auto writer = platform::media::AssetWriter::create(path + ".part.mp4", settings);
  if (!writer) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.error().message));
    return false;
  }
  for (int i = 0; i < kFrames; ++i) {
    if (auto error = (*writer)->appendImage(footage.draw(i), MediaTime::make(i * 1000, 30000))) {
      std::fprintf(stderr, "%s\n", qPrintable(error->message));
      return false;
    }
  }
  if ((*writer)->finish(MediaTime::make(kFrames * 1000, 30000))) {
    return false;
  }
  return QFile::rename(path + ".part.mp4", path);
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
  generator.makeGIF(QUrl::fromLocalFile(output), options, nullptr, [&](std::optional<QString> error) {
    if (error) {
      std::fprintf(stderr, "export failed: %s\n", qPrintable(*error));
    }
    code = error ? 1 : 0;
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
  if (argc >= 6) {  // speed,dithering,tolerance,maximum quality: trying other settings
    const QStringList knobs = QString::fromLocal8Bit(argv[5]).split(',');
    options.speed = knobs.value(0, QString::number(options.speed)).toInt();
    options.dithering = knobs.value(1, QString::number(options.dithering)).toFloat();
    options.unchangedTolerance = knobs.value(2, QString::number(options.unchangedTolerance)).toInt();
    options.maximumQuality = knobs.value(3, QString::number(options.maximumQuality)).toInt();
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
  const platform::gif::GifResult result = destination.finalize();
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", qPrintable(result.error));
  }
  return result.ok ? 0 : 1;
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
  const QStringList arguments = QStringList{launcherPath(), resultFile} + command;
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
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    m.ok = false;
    return m;
  }
  int status = 0;
  waitpid(pid, &status, 0);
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
    std::printf("bytes %lld  SSIM %.4f  frames %d\n", static_cast<long long>(s.bytes), s.ssim, s.frames);
    return 0;
  }
  QTemporaryDir scratch;
  QString work = scratch.path();
  QString only;
  QStringList footageNames{QStringLiteral("desktop"), QStringLiteral("interface"), QStringLiteral("camera")};
  QList<int> widths{480, 640, 1280};
  QString gifKnobs;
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
    } else if (a == QLatin1String("--gif-options") && hasValue) {
      gifKnobs = arguments[++i];
    } else {
      work = a;
    }
  }
  QDir().mkpath(work);
  work = QFileInfo(work).absoluteFilePath();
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
  const QString gifski = gifskiPath();
  const QString self = QCoreApplication::applicationFilePath();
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

  for (const Footage& footage : kFootage) {
    if (!footageNames.contains(QLatin1String(footage.name))) {
      continue;
    }
    const QString source = QStringLiteral("%1/%2.mp4").arg(work, QLatin1String(footage.name));
    if (!QFileInfo::exists(source)) {
      std::printf("making the 10 s 1280x720 %s recording...\n", footage.name);
      std::fflush(stdout);
      if (!makeFixture(source, footage)) {
        return 1;
      }
    }
    for (const int width : widths) {
      const int fps = rateOf.count(width) ? rateOf.at(width) : 30;
      const QSize size(width, heightFor(width));
      const QString pngFolder =
          QStringLiteral("%1/%2-%3-%4").arg(work, QLatin1String(footage.name)).arg(width).arg(fps);
      const bool needPngs = only != QLatin1String("export") && !QFileInfo::exists(pngFolder + "/done");
      const std::map<int, LumaPlane> reference =
          referenceFrames(source, size, needPngs ? pngFolder : QString(), fps);
      if (needPngs) {
        QFile done(pngFolder + "/done");
        done.open(QIODevice::WriteOnly);
      }
      if (only != QLatin1String("gif")) {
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
          const Measure our = spawnAndMeasure({self, "--child", source, ours, QString::number(width),
                                               QString::number(fps), QString::number(pingPong ? 2 : 0)},
                                              work);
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
