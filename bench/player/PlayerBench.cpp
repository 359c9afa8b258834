// What the editor's preview costs on a 1920x1080 recording at 60 frames a second (all key frames, the
// capture engine's bit rate): frames shown per second forwards and backwards with late and dropped
// counts, seek latency from the request until the frame is ready and until it is painted, and CPU use
// while playing and while paused; then, with one caption of 40 "W" and one at the length cap (1,000 "W",
// far wider than the picture), how long the interface thread stalls while the caption preview opens,
// plays and closes. Prints the figures beside their targets.
//
//   bench_player [work folder] [preview width]     (default: a temporary folder, 1280 device pixels)
// Pin it to the cores of a small machine: `taskset -c 0,1 build/bench/player/bench_player`.
// Without a display it paints offscreen.

#include "app/core/VQUserSettings.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/CaptionAnimationType.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/model/VQTimedCaptionAnimation.h"
#include "captions/preview/VQCaptionsEditorPlayerView.h"
#include "editor/player/VQPlayerView.h"
#include "platform/media/core/Asset.h"
#include "platform/media/core/VideoDecoder.h"
#include "platform/media/encode/H264CompressionSession.h"
#include "platform/media/encode/Mp4PassThroughWriter.h"
#include "platform/media/encode/PixelConverter.h"
#include "platform/media/player/Player.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform::media;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRate = 60;
constexpr int kFrames = 240;  // four seconds
constexpr int kTimescale = 600;
// The capture engine's bit rate for this size (11.4 bits a pixel a frame at 60 fps, at most 60 Mbit/s).
constexpr int kBitRate = 60'000'000;

// Detailed moving screen content: a gradient, moving blocks and text, different in every frame.
QImage drawFrame(int i) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  const double t = double(i) / kRate;
  QLinearGradient gradient(0, 0, kWidth, kHeight);
  gradient.setColorAt(0, QColor::fromHsvF(std::fmod(t * 0.1, 1.0), 0.6, 0.9));
  gradient.setColorAt(1, QColor::fromHsvF(std::fmod(t * 0.1 + 0.5, 1.0), 0.6, 0.5));
  p.fillRect(image.rect(), gradient);
  for (int b = 0; b < 24; ++b) {
    const double phase = t * (0.5 + b * 0.07) + b;
    const int x = int((std::sin(phase) * 0.5 + 0.5) * (kWidth - 160));
    const int y = int((std::cos(phase * 1.3) * 0.5 + 0.5) * (kHeight - 120));
    p.fillRect(x, y, 160, 120, QColor::fromHsv((b * 37) % 360, 200, 230));
  }
  QFont font;
  font.setPixelSize(22);
  p.setFont(font);
  p.setPen(Qt::black);
  for (int row = 0; row < kHeight; row += 36) {
    p.drawText(10, row + 28,
               QStringLiteral("frame %1 — row %2 — the quick brown fox jumps over the lazy dog %3")
                   .arg(i)
                   .arg(row)
                   .arg(i * 7 + row));
  }
  return image;
}

// Writes the recording as the capture engine does: x264, every frame a key frame, passed into MPEG-4.
bool makeRecording(const QString& path) {
  H264SessionSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.averageBitRate = kBitRate;
  settings.maxKeyFrameInterval = 1;
  settings.inputPixelFormat = PixelFormat::Nv12;
  std::mutex mutex;
  std::vector<EncodedSample> samples;
  auto created = H264CompressionSession::create(settings, [&](const EncodedSample& sample) {
    std::lock_guard lock(mutex);
    samples.push_back(sample);
  });
  if (!created) {
    std::fprintf(stderr, "encoder: %s\n", qPrintable(created.error().message));
    return false;
  }
  auto session = std::move(created).value();
  PixelConverter converter;
  for (int i = 0; i < kFrames; ++i) {
    const QImage picture = drawFrame(i);
    auto buffer = PixelBuffer::create(PixelFormat::Nv12, kWidth, kHeight);
    const ImageView view{picture.constBits(), int(picture.bytesPerLine()), kWidth, kHeight,
                         PixelFormat::Bgra32};
    if (!converter.convert(view, *buffer)) return false;
    session->encodeFrame(buffer, MediaTime(i * kTimescale / kRate, kTimescale),
                         MediaTime(kTimescale / kRate, kTimescale), true);
    session->completeFrames();  // the encoder drops frames that arrive while it is behind
  }
  session->completeFrames();
  if (int(samples.size()) != kFrames) {
    std::fprintf(stderr, "encoder gave %zu of %d frames\n", samples.size(), kFrames);
    return false;
  }
  auto opened = Mp4PassThroughWriter::create(path, samples.front().format);
  if (!opened) {
    std::fprintf(stderr, "writer: %s\n", qPrintable(opened.error().message));
    return false;
  }
  auto writer = std::move(opened).value();
  if (!writer->startSession(MediaTime::zero())) {
    std::fprintf(stderr, "writer: %s\n", qPrintable(writer->errorString()));
    return false;
  }
  for (const EncodedSample& sample : samples) {
    if (!writer->append(sample)) return false;
  }
  return writer->finish();
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop (sleeping between events) until `done` holds or `seconds` pass.
bool runUntil(const std::function<bool()>& done, double seconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > seconds * 1000) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void idle(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

// A view that notes how long each of its paints takes on the interface thread (milliseconds).
template <typename View>
class PaintTimed : public View {
 public:
  using View::View;
  std::vector<double> paintMs;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QElapsedTimer timer;
    timer.start();
    View::paintEvent(event);
    paintMs.push_back(timer.nsecsElapsed() / 1e6);
  }
};

// The preview, noting when each frame is painted.
class TimedView : public PaintTimed<VQPlayerView> {
 public:
  QElapsedTimer* clock = nullptr;
  MediaTime paintedTime;
  qint64 paintedNs = 0;

 protected:
  void paintOverlay(QPainter&, const QRectF&, const MediaTime& itemTime) override {
    paintedTime = itemTime;
    paintedNs = clock->nsecsElapsed();
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, size_t(std::ceil(p * values.size())) - 1);
  return values[index];
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// What painting a frame cost the interface thread while playing both ways.
void printPaintFigures(const std::vector<double>& paintMs) {
  std::printf("%-34s %7.2f ms %7.2f ms %7.2f ms (median, p95, largest of %zu)\n", "painting a frame",
              percentile(paintMs, 0.5), percentile(paintMs, 0.95), percentile(paintMs, 1.0), paintMs.size());
}

struct PlayFigures {
  double fps = 0;
  Player::Statistics statistics;
  double cpuPercent = 0;
  bool reachedEnd = false;
};

PlayFigures playThrough(Player& player, float rate) {
  PlayFigures figures;
  bool ended = false;
  const auto connection = QObject::connect(&player, &Player::itemDidPlayToEnd, [&] { ended = true; });
  player.resetStatistics();
  QElapsedTimer wall;
  const double cpuBefore = cpuSeconds();
  wall.start();
  player.setRate(rate);
  figures.reachedEnd = runUntil([&] { return ended; }, double(kFrames) / kRate * 3);
  const double seconds = wall.nsecsElapsed() / 1e9;
  figures.cpuPercent = (cpuSeconds() - cpuBefore) / seconds * 100;
  figures.statistics = player.statistics();
  figures.fps = figures.statistics.presented / seconds;
  QObject::disconnect(connection);
  return figures;
}

// Plays the whole movie forwards, then backwards, and prints both rows under `title`.
void playBothWays(Player& player, const char* title) {
  std::printf("%-34s %10s %8s %8s %8s %10s\n", title, "frames/s", "shown", "late", "dropped", "CPU");
  const PlayFigures forward = playThrough(player, 1.0f);
  player.seekToTime(player.currentItem()->duration(), MediaTime::zero(), MediaTime::zero());
  runUntil([&] { return player.currentFrame().itemTime == MediaTime(kFrames - 1, kRate); }, 5);
  const PlayFigures backward = playThrough(player, -1.0f);
  for (const auto& [name, f] : {std::pair{"forward (target 60, 0 dropped)", forward},
                                std::pair{"backward (target 60, 0 dropped)", backward}}) {
    std::printf("%-34s %10.1f %8llu %8llu %8llu %9.0f%%   %s\n", name, f.fps,
                (unsigned long long)f.statistics.presented, (unsigned long long)f.statistics.late,
                (unsigned long long)f.statistics.dropped, f.cpuPercent,
                verdict(f.reachedEnd && f.fps >= kRate * 0.98 && f.statistics.dropped == 0 &&
                        f.statistics.presented == quint64(kFrames)));
  }
}

// The same playback with the editor's caption preview: three animated captions and a watermark drawn
// over every frame.
void playWithCaptions(const QString& path, int previewWidth, const QString& folder) {
  QImage mark(200, 80, QImage::Format_ARGB32_Premultiplied);
  mark.fill(QColor(255, 255, 255, 160));
  const QString markPath = folder + "/watermark.png";
  mark.save(markPath);
  VQUserSettings::getCurrentInstance().setWatermark(QUrl::fromLocalFile(markPath));

  auto recording = VQRecording::recordingWithURL(QUrl::fromLocalFile(path));
  VQCaptionList captions;
  const qint64 types[] = {1, 3, 4};  // Fade, Move, Drop
  for (int i = 0; i < 3; ++i) {
    auto caption =
        std::make_shared<VQTimedCaption>(recording->dimensions(), recording->duration(),
                                         QStringLiteral("Caption %1 over the picture").arg(i + 1),
                                         MediaTime(i * 30, kRate), MediaTime(kFrames - i * 30, kRate));
    caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(types[i]));
    captions.push_back(caption);
  }
  recording->editParameters()->setCaptions(captions);

  Player player;
  player.replaceCurrentItem(std::make_shared<PlayerItem>(recording->asset()));
  PaintTimed<VQCaptionsEditorPlayerView> view(recording);
  view.resize(QSize(previewWidth, previewWidth * 9 / 16) / view.devicePixelRatioF());
  view.setPlayer(&player);
  view.show();
  if (!runUntil([&] { return player.isReadyForDisplay(); }, 10)) {
    std::fprintf(stderr, "the first frame never came\n");
    return;
  }
  view.reloadData();
  idle(0.2);
  std::printf("\n");
  view.paintMs.clear();
  playBothWays(player, "with 3 captions and a watermark");
  printPaintFigures(view.paintMs);
}

// The longest time the interface thread went without getting back to its event loop, from a timer due
// every 2 ms: what a user meets as a stall.
class StallWatch {
 public:
  StallWatch() {
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    m_longestMs = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
  }
  // The longest stall since start(), in milliseconds.
  double stop() {
    tick();
    m_timer.stop();
    return m_longestMs;
  }

 private:
  void tick() {
    const qint64 now = m_clock.nsecsElapsed();
    m_longestMs = std::max(m_longestMs, (now - m_lastNs) / 1e6);
    m_lastNs = now;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_lastNs = 0;
  double m_longestMs = 0;
};

// One caption of `length` "W" over the whole movie (in at 0.5 s, out at 3.5 s) in the preview, as the
// editor shows it (with the selection box in edit mode): the longest stall while the preview opens
// (until its first picture with the caption is painted), plays forwards to the end and closes, and the
// longest paint while playing.
void captionStalls(const QString& path, int previewWidth, int length, qint64 animationType, bool editMode,
                   const char* name) {
  auto recording = VQRecording::recordingWithURL(QUrl::fromLocalFile(path));
  auto caption = std::make_shared<VQTimedCaption>(recording->dimensions(), recording->duration(),
                                                  QString(length, QLatin1Char('W')), MediaTime(30, kRate),
                                                  MediaTime(kFrames - 30, kRate));
  caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(animationType));
  caption->setSelected(true);
  recording->editParameters()->setCaptions({caption});

  StallWatch watch;
  QElapsedTimer wall;
  watch.start();
  wall.start();
  auto player = std::make_unique<Player>();
  player->replaceCurrentItem(std::make_shared<PlayerItem>(recording->asset()));
  auto view = std::make_unique<PaintTimed<VQCaptionsEditorPlayerView>>(recording);
  view->resize(QSize(previewWidth, previewWidth * 9 / 16) / view->devicePixelRatioF());
  view->setPlayer(player.get());
  view->setEditModeEnabled(editMode);  // builds the overlay
  view->show();
  const bool opened = runUntil([&] { return player->isReadyForDisplay() && !view->paintMs.empty(); }, 60);
  idle(0.1);  // a paint the first one left pending
  const double openMs = wall.nsecsElapsed() / 1e6;
  const double openStall = watch.stop();

  view->paintMs.clear();
  watch.start();
  bool ended = false;
  const auto connection = QObject::connect(player.get(), &Player::itemDidPlayToEnd, [&] { ended = true; });
  player->setRate(1.0f);
  const bool played = runUntil([&] { return ended; }, double(kFrames) / kRate * 20);
  QObject::disconnect(connection);
  const double playStall = watch.stop();
  const double longestPaint = percentile(view->paintMs, 1.0);

  watch.start();
  view->close();
  view.reset();
  player.reset();
  idle(0.05);
  const double closeStall = watch.stop();
  const double worst = std::max({openStall, playStall, closeStall});
  std::printf("%-26s %8.0f %10.1f %10.1f %10.1f %10.1f   %s\n", name, openMs, openStall, playStall,
              closeStall, longestPaint, opened && played ? verdict(worst <= 100.0) : "did not play");
  std::fflush(stdout);
}

void captionAtTheCap(const QString& path, int previewWidth) {
  std::printf("\none caption of 40 or 1,000 \"W\" (stalls of the interface thread, target <= 100 ms)\n");
  std::printf("%-26s %8s %10s %10s %10s %10s\n", "", "open ms", "opening", "playing", "closing", "paint max");
  struct Row {
    int length;
    qint64 animation;
    bool editMode;
    const char* name;
  };
  const Row rows[] = {
      {40, CaptionAnimationTypeFade, false, "40 W, fade"},
      {1000, CaptionAnimationTypeFade, false, "1,000 W, fade"},
      {40, CaptionAnimationTypeFade, true, "40 W, fade, edit mode"},
      {1000, CaptionAnimationTypeFade, true, "1,000 W, fade, edit mode"},
      {40, CaptionAnimationTypeScale, false, "40 W, scale"},
      {1000, CaptionAnimationTypeScale, false, "1,000 W, scale"},
      {40, CaptionAnimationTypeMove, false, "40 W, move"},
      {1000, CaptionAnimationTypeMove, false, "1,000 W, move"},
  };
  for (const Row& row : rows) {
    captionStalls(path, previewWidth, row.length, row.animation, row.editMode, row.name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The watermark case writes settings and a watermark copy: keep them out of the user's own folders.
  QTemporaryDir privateHome;
  qputenv("XDG_CONFIG_HOME", (privateHome.path() + "/config").toLocal8Bit());
  qputenv("XDG_DATA_HOME", (privateHome.path() + "/data").toLocal8Bit());
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("korva-capture"));
  QApplication::setApplicationName(QStringLiteral("korva-capture"));
  QTemporaryDir temporary;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  const int previewWidth = argc > 2 ? std::max(64, std::atoi(argv[2])) : 1280;
  QDir().mkpath(folder);
  const QString path = folder + "/recording-1920x1080-60.mp4";
  if (!QFileInfo::exists(path)) {
    std::printf("making a %dx%d %d fps recording of %d frames...\n", kWidth, kHeight, kRate, kFrames);
    std::fflush(stdout);
    bool made = false;
    std::thread maker([&] { made = makeRecording(path); });
    maker.join();
    if (!made) return 1;
  }
  auto asset = Asset::openFile(path);
  if (!asset->lastVideoTrack()) {
    std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(asset->errorString()));
    return 1;
  }
  std::printf("recording: %s (%.1f MB, %.2f s)\n", qPrintable(path), QFileInfo(path).size() / 1e6,
              asset->duration().seconds());

  {
    // Most of a seek is one decode; the rest is the conversion to the preview's size and the hand-over.
    VideoDecoder decoder;
    if (const auto opened = decoder.open(*asset); !opened.ok()) {
      std::fprintf(stderr, "cannot decode %s: %s\n", qPrintable(path), qPrintable(opened.error().message));
      return 1;
    }
    std::vector<double> decode;
    QElapsedTimer timer;
    for (int i = 0; i < 60; ++i) {
      DecodedVideoFrame frame;
      timer.start();
      decoder.decodeFrameAt(MediaTime((i * 37) % kFrames, kRate), &frame);
      decode.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("one exact frame decoded: median %.2f ms, p95 %.2f ms\n", percentile(decode, 0.5),
                percentile(decode, 0.95));
  }

  Player player;
  auto item = std::make_shared<PlayerItem>(asset);
  player.replaceCurrentItem(item);
  QElapsedTimer clock;
  clock.start();
  TimedView view;
  view.clock = &clock;
  // The preview's picture: `previewWidth` device pixels wide, 16:9.
  const qreal ratio = view.devicePixelRatioF();
  view.resize(QSize(previewWidth, previewWidth * 9 / 16) / ratio);
  view.setPlayer(&player);
  view.show();
  if (!runUntil([&] { return player.isReadyForDisplay(); }, 10)) {
    std::fprintf(stderr, "the first frame never came\n");
    return 1;
  }
  std::printf("preview: %dx%d device pixels\n\n", player.videoOutputSize().width(),
              player.videoOutputSize().height());

  const double interval = 1.0 / kRate;
  view.paintMs.clear();
  playBothWays(player, "playback (all 240 frames)");
  printPaintFigures(view.paintMs);

  // Exact seeks while paused, to random frames, one after another.
  std::vector<double> ready;
  std::vector<double> painted;
  QRandomGenerator random(12345);
  qint64 readyNs = 0;
  MediaTime expected;
  const auto connection = QObject::connect(&player, &Player::frameChanged, [&] {
    if (player.currentFrame().itemTime == expected) readyNs = clock.nsecsElapsed();
  });
  int previous = -1;
  for (int i = 0; i < 120; ++i) {
    int frame = int(random.bounded(kFrames));
    if (frame == previous) frame = (frame + 1) % kFrames;
    previous = frame;
    expected = MediaTime(frame, kRate);
    readyNs = 0;
    view.paintedNs = 0;
    const qint64 start = clock.nsecsElapsed();
    player.seekToTime(MediaTime(frame, kRate), MediaTime::zero(), MediaTime::zero());
    if (!runUntil([&] { return readyNs != 0 && view.paintedTime == expected; }, 5)) {
      std::fprintf(stderr, "seek to frame %d never showed\n", frame);
      return 1;
    }
    ready.push_back((readyNs - start) / 1e6);
    painted.push_back((view.paintedNs - start) / 1e6);
  }
  QObject::disconnect(connection);
  std::printf("\n%-34s %10s %10s\n", "seek latency (120 exact seeks)", "median", "p95");
  std::printf("%-34s %8.2f ms %8.2f ms   %s\n", "request -> frame ready", percentile(ready, 0.5),
              percentile(ready, 0.95), verdict(percentile(ready, 0.95) < interval * 1000));
  std::printf("%-34s %8.2f ms %8.2f ms   %s\n", "request -> frame painted", percentile(painted, 0.5),
              percentile(painted, 0.95), verdict(percentile(painted, 0.95) < interval * 1000));

  idle(0.5);
  const double cpuBefore = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  idle(5.0);
  const double pausedPercent = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9) * 100;
  std::printf("\n%-34s %9.2f%%   %s\n", "CPU while paused (target < 1%)", pausedPercent,
              verdict(pausedPercent < 1.0));

  playWithCaptions(path, previewWidth, folder);
  captionAtTheCap(path, previewWidth);
  return 0;
}
