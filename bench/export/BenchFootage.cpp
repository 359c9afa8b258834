/*
 * Draws synthetic benchmark footage frame by frame and encodes it into MP4 fixtures. Each kFootage
 * entry pairs a name with a draw function, which maps a frame index to an image, and an optional
 * check that reports missing input files. makeFixture opens an AssetWriter on a temporary
 * ".part.mp4" path, runs the check, then draws and appends kFrames frames in index order. After
 * finishing the stream it renames the file to the requested path. Every draw function depends only
 * on the frame index, except drawPhoto, which also loads two photographs once into function-local
 * statics.
 */
#include "bench/export/BenchFootage.h"

#include "platform/media/export/AssetWriter.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>

using platform::media::MediaTime;

namespace korva::bench {
namespace {

// Noise of up to `spread` levels on every channel of every pixel, from a xorshift sequence started
// at `seed`, after the channels are scaled by `gain`.
void addGrain(QImage& image, uint32_t seed, int spread, double gain) {
  // A zero seed stays zero under xorshift, so every pixel would get a constant offset of -spread.
  uint32_t state = seed;
  for (int y = 0; y < image.height(); ++y) {
    // Reading a scan line as QRgb requires a 32-bit format; every caller passes a Format_RGB32
    // image.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // One xorshift step per pixel. The sequence carries on across rows, so the same seed always
      // gives the same grain pattern.
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // Maps the state onto -spread..spread; for spread 8 the modulus is 17, giving 0..16 minus 8.
      const int grain = static_cast<int>(state % static_cast<uint32_t>(2 * spread + 1)) - spread;
      // Gain scales the channel before the grain is added, and the sum is clamped to 0..255. The
      // one grain value is shared by all three channels of the pixel.
      auto channel = [&](int v) { return std::clamp(static_cast<int>(v * gain) + grain, 0, 255); };
      line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
    }
  }
}

// A desktop-like picture: a gradient, windows with text, a scrolling text column, a moving photo-like
// blob and a pointer.
QImage drawDesktop(int i) {
  // The image starts uninitialised; the gradient fill below covers every pixel.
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
    // Windows of 540×380 at (60,60) and (680,100), so the second overlaps the first.
    const QRect window(60 + w * 620, 60 + w * 40, 540, 380);
    p.fillRect(window, QColor(245, 245, 240));
    // Trimming the bottom by height−28 leaves a 28-pixel title bar.
    p.fillRect(window.adjusted(0, 0, 0, -(window.height() - 28)), QColor(60, 60, 70));
    for (int line = 0; line < 18; ++line) {
      // Only the second window scrolls: 0, 2, …, 18 pixels, wrapping every 10 frames. The label
      // numbers step up by one (i/10) on that same frame, so the text seems to keep moving upward.
      const int scroll = w == 1 ? (i * 2) % 20 : 0;
      p.setPen(QColor(20 + line * 5, 20, 60));
      p.drawText(window.left() + 12, window.top() + 50 + line * 19 - scroll,
                 QStringLiteral("%1  the quick brown fox jumps over the lazy dog %2")
                     .arg(line + (w ? i / 10 : 0))
                     .arg(w));
    }
  }
  // The blob travels from x=200 toward 1080 across the clip while bobbing ±80 pixels around y=520.
  const QPointF centre(200 + 880.0 * i / kFrames, 520 + 80 * std::sin(i / 15.0));
  QRadialGradient blob(centre, 150);
  blob.setColorAt(0, QColor(255, 230, 90));
  blob.setColorAt(0.5, QColor(220, 60, 140));
  blob.setColorAt(1, QColor(30, 160, 200, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(blob);
  p.drawEllipse(centre, 150, 150);
  // x works out to 600 + 300·sin(i/40), staying between 300 and 900; y swings between 150 and 450.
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
  // The highlighted row advances every 25 frames and wraps after the twelfth.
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
  // The item count rises by one every 30 frames.
  p.drawText(QRect(270, 0, 600, 64), Qt::AlignVCenter,
             QStringLiteral("Library — %1 items").arg(120 + i / 30));

  // Hero panel: a large radial gradient whose centre and hues drift every frame.
  const QRect hero(270, 90, 980, 250);
  const double t = i / double(kRate);
  // The glow centre swings ±200 pixels around hero.left()+300 as time passes.
  QRadialGradient glow(QPointF(hero.left() + 300 + 200 * std::sin(t * 0.7), hero.top() + 120), 520);
  // Both hues advance 0.02 per second, wrapped into 0..1 by fmod, and keep a 0.2 gap between them.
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
    // Eight expanding rounded rectangles at alpha 6, shifted 4 pixels down, overlap most near the
    // card to build a soft shadow. The pen is already NoPen here.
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
    // Clears the text pen so the next shadow and the progress bar are drawn without outlines.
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
  // Width is 980·(i % kFrames)/kFrames + 12 in integer arithmetic: 12 pixels at frame 0, growing
  // by 980/kFrames per frame.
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
    // The sun drifts left at 0.3× the pan.
    QRadialGradient sun(QPointF(900 - pan * 0.3, 200), 140);
    sun.setColorAt(0, QColor(255, 245, 210));
    sun.setColorAt(1, QColor(255, 200, 140, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(900 - pan * 0.3, 200), 140, 140);
    for (int layer = 0; layer < 3; ++layer) {
      QPainterPath hills;
      hills.moveTo(0, kHeight);
      // Layer baselines are 380, 470 and 560. Nearer layers pan faster (0.5, 1.0, 1.5× pan) with
      // shorter wavelengths (divisors 180, 150, 120), giving parallax.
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
      // Trees wrap into x ∈ [−50, kWidth+50). The +2000 keeps the fmod argument positive while
      // pan·1.4 stays below 2000 plus the tree's offset.
      const double x = std::fmod(tree * 97.0 - pan * 1.4 + 2000.0, kWidth + 100.0) - 50;
      // tree % 3 staggers the trees over three rows 30 pixels apart.
      const double y = 600 + (tree % 3) * 30;
      QRadialGradient crown(QPointF(x - 10, y - 50), 60);
      crown.setColorAt(0, QColor(90, 150, 70));
      crown.setColorAt(1, QColor(20, 60, 30));
      p.setBrush(crown);
      p.drawEllipse(QPointF(x, y - 40), 38, 52);
    }
  }
  // Grain: a little noise on every channel of every pixel, new in every frame; the light breathes.
  addGrain(image, 0x9e3779b9u * static_cast<uint32_t>(i + 1), 8, 1.0 + 0.04 * std::sin(i / 9.0));
  return image;
}

// The photographs the photo footage pans over, from Debian's lomiri-wallpapers-20.04.
constexpr const char* kPhotoPackage = "lomiri-wallpapers-20.04";
constexpr const char* kPhotoFirst = "/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg";
constexpr const char* kPhotoSecond = "/usr/share/backgrounds/Infinite-Sea_by_Aury88.jpg";

// A photograph cut to 16:9 and scaled to a bit more than the frame, so that the zoom never enlarges it.
QImage loadPhoto(const char* path) {
  // Returns a null image if the file can't be read or decoded.
  QImage photo(QString::fromLatin1(path));
  if (photo.isNull()) {
    return photo;
  }
  // Centre crop to 16:9: a 4000×3000 photo keeps min(3000, 2250)=2250 rows at full width, i.e.
  // 4000×2250.
  const int height = std::min(photo.height(), photo.width() * 9 / 16);
  const int width = height * 16 / 9;
  photo = photo.copy((photo.width() - width) / 2, (photo.height() - height) / 2, width, height);
  // At 1.5× the frame size, even the smallest view (0.75) is 1.125× the frame, so drawing only
  // ever shrinks.
  return photo.scaled(QSize(kWidth, kHeight) * 3 / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

// Footage from a camera moving over photographs: a slow zoom in and pan over one, a cross-fade to a second
// that pans the other way, and light grain new in every frame. Every pixel moves a little in every frame.
QImage drawPhoto(int i) {
  // Loaded once on first call. A failed load stays null for every later call.
  static const QImage first = loadPhoto(kPhotoFirst);
  static const QImage second = loadPhoto(kPhotoSecond);
  if (first.isNull() || second.isNull()) {
    // photoMissing checks only that the files exist, so this branch covers files that exist but
    // fail to decode.
    return QImage();
  }
  // t runs from 0 at the first frame to 1 at the last.
  const double t = double(i) / (kFrames - 1);
  // The part of a photograph on show: 0.95 of it at first, 0.75 at the end, moving across it.
  const auto view = [t](const QImage& photo, double fromX, double toX, double fromY, double toY) {
    const double scale = 0.95 - 0.2 * t;
    const QSizeF size(photo.width() * scale, photo.height() * scale);
    // The view moves across the spare margin from fraction fromX to toX. With scale 0.95 and fromX
    // 0.1, the first frame starts at 0.005 of the width.
    const double x = (photo.width() - size.width()) * (fromX + (toX - fromX) * t);
    const double y = (photo.height() - size.height()) * (fromY + (toY - fromY) * t);
    return QRectF(QPointF(x, y), size);
  };
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(0, 0, kWidth, kHeight);
    p.drawImage(frame, first, view(first, 0.1, 0.9, 0.3, 0.6));
    // The cross-fade takes two seconds, a third of the way in.
    const double fade = std::clamp((i - kFrames / 3) / (2.0 * kRate), 0.0, 1.0);
    if (fade > 0) {
      p.setOpacity(fade);
      p.drawImage(frame, second, view(second, 0.8, 0.2, 0.5, 0.4));
    }
  }
  // Lighter grain than the camera footage, with a fixed gain.
  addGrain(image, 0x85ebca6bu * static_cast<uint32_t>(i + 1), 3, 1.0);
  return image;
}

QString photoMissing() {
  // Reports only the first missing file; an empty result means both files exist.
  for (const char* path : {kPhotoFirst, kPhotoSecond}) {
    if (!QFile::exists(QString::fromLatin1(path))) {
      return QStringLiteral("%1 is missing (Debian package %2)")
          .arg(QLatin1String(path), QLatin1String(kPhotoPackage));
    }
  }
  return QString();
}

}  // namespace

// A null check means the footage needs no external files.
const Footage kFootage[4] = {{"desktop", drawDesktop, nullptr},
                             {"interface", drawInterface, nullptr},
                             {"camera", drawCamera, nullptr},
                             {"photo", drawPhoto, photoMissing}};

// Footage without a check is always treated as complete.
QString footageMissing(const Footage& footage) { return footage.missing ? footage.missing() : QString(); }

QString fixtureName(const Footage& footage, bool longKeyFrameIntervals) {
  // For example, "camera" with long intervals gives "camera-long-gop.mp4".
  return QStringLiteral("%1-%2.mp4")
      .arg(QLatin1String(footage.name), longKeyFrameIntervals ? "long-gop" : "keyframes");
}

bool makeFixture(const QString& path, const Footage& footage, bool longKeyFrameIntervals) {
  platform::media::WriterSettings settings;
  settings.size = QSize(kWidth, kHeight);
  settings.quality = platform::media::WriterSettings::Quality::Constant;
  settings.crf = 16;
  // The keyframes mode asks for an interval of 1, a key frame on every frame; the long-GOP mode
  // passes 0.
  settings.keyFrameInterval = longKeyFrameIntervals ? 0 : 1;
  settings.frameRate = kRate;
  // Frames are stamped i·1000 ticks of 1/30000 s, i.e. 1/30 s apart.
  settings.timescale = 30000;
  // Writing to a temporary name means the final path only appears after a complete encode; on any
  // failure the ".part.mp4" file is left behind.
  auto writer = platform::media::AssetWriter::create(path + ".part.mp4", settings);
  if (!writer) {
    std::fprintf(stderr, "%s\n", qPrintable(writer.error().message));
    return false;
  }
  // Runs after the writer is created, so a missing photo fails after the temporary file has been
  // opened.
  if (const QString missing = footageMissing(footage); !missing.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(missing));
    return false;
  }
  for (int i = 0; i < kFrames; ++i) {
    // Each frame is drawn and appended immediately, one at a time in index order. The first failed
    // append ends the run.
    if (auto appended = (*writer)->appendImage(footage.draw(i), MediaTime::make(i * 1000, 30000));
        !appended.ok()) {
      std::fprintf(stderr, "%s\n", qPrintable(appended.error().message));
      return false;
    }
  }
  // The end time is one frame past the last frame's stamp. A failure here returns false without
  // printing a message.
  if (!(*writer)->finish(MediaTime::make(kFrames * 1000, 30000)).ok()) {
    return false;
  }
  // QFile::rename returns false if a file already exists at the path.
  return QFile::rename(path + ".part.mp4", path);
}

}  // namespace korva::bench
