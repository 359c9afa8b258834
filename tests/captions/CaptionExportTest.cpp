// Captions burnt into real exports: the clip is rendered through the export engine with the options a
// save builds, decoded back, and the caption's pixels looked for at chosen output times.

#include "app/core/VQUserSettings.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "export/VQGIFGenerator.h"
#include "platform/media/export/AssetReader.h"
#include "tests/captions/CaptionTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <cmath>
#include <optional>

using namespace korva::test;

namespace {

// The recording's picture size. The watermark test's expected square (42, 0, 108, 108) follows
// from it: a square fitted to the 108 height and centred in the 192 width starts at (192 - 108) /
// 2 = 42.
constexpr QSize kMovieSize(192, 108);
// Output frames fall every 0.1 s at this rate, so the output times chosen in the cases (0.5, 1.9,
// 2.1 and so on) land on real frame times.
constexpr double kExportRate = 10.0;

// Two parallel lists: times[i] is the output time in seconds of images[i], in decode order.
struct Frames {
  QList<double> times;
  QList<QImage> images;

  // The frame shown at output time t.
  QImage at(double t) const {
    // A linear search with a 1e-3 s tolerance, so times from timestamps or from summed GIF delays
    // still match. A time with no frame records a non-fatal failure and returns a null image, and
    // the caller's pixel check then runs on that null image.
    for (qsizetype i = 0; i < times.size(); ++i) {
      if (std::abs(times[i] - t) < 1e-3) return images[i];
    }
    ADD_FAILURE() << "no frame at " << t;
    return {};
  }
};

// Reads frames until copyNextFrame returns nothing. Each frame is converted to RGB32 so pixel
// checks see one format for both outputs. If the file cannot be opened, it records a failure and
// returns no frames, which the caller's ASSERT on an empty image list then stops.
Frames decodeVideo(const QString& path) {
  Frames frames;
  auto reader = platform::media::AssetReader::open(path);
  EXPECT_TRUE(reader.ok()) << reader.error().message.toStdString();
  if (!reader) return frames;
  while (auto frame = (*reader)->copyNextFrame()) {
    frames.times.append(frame->presentationTime.seconds());
    frames.images.append(frame->toImage().convertToFormat(QImage::Format_RGB32));
  }
  return frames;
}

// A GIF holds no timestamps, so each frame's time is the sum of the delays before it. The first
// frame is at 0, and with 100 ms delays the times run 0, 0.1, 0.2. nextImageDelay is read after
// read(), so it gives the delay of the frame just read.
Frames decodeGIF(const QString& path) {
  Frames frames;
  QImageReader reader(path, "gif");
  double t = 0;
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    frames.times.append(t);
    frames.images.append(image.convertToFormat(QImage::Format_RGB32));
    t += reader.nextImageDelay() / 1000.0;
  }
  EXPECT_FALSE(frames.images.isEmpty()) << reader.errorString().toStdString();
  return frames;
}

enum class Output { Video, GIF };

// captionArea is the caption's rectangle on the output picture, returned by placeOnlyCaption. The
// pixel checks look for the caption only inside it.
struct Render {
  Frames frames;
  QRectF captionArea;
};

// Renders the recording's edit with one caption through the export engine.
Render render(const std::shared_ptr<VQRecording>& recording, const std::shared_ptr<VQTimedCaption>& caption,
              Output output, const QString& name) {
  // The caption is placed before the export options are built, so the options made from the
  // recording include it. captionArea is set even when the export fails.
  Render result;
  result.captionArea = placeOnlyCaption(*recording, caption);

  VQGIFGeneratorOptions options = VQRecordingOverlays::makeExportOptions(*recording);
  options.fps = kExportRate;
  VQGIFGenerator generator(recording);
  const QString path = scratchDir() + "/" + name + (output == Output::Video ? ".mp4" : ".gif");
  // Stays empty until the completion callback runs. This tells "still running" apart from
  // "finished with an error".
  std::optional<platform::Result<void>> outcome;
  auto done = [&outcome](platform::Result<void> result) { outcome = std::move(result); };
  if (output == Output::Video) {
    generator.makeVideo(QUrl::fromLocalFile(path), options, nullptr, done);
  } else {
    generator.makeGIF(QUrl::fromLocalFile(path), options, nullptr, done);
  }
  // Polls for up to 180 s. On failure or timeout the Render comes back with no frames.
  EXPECT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }, std::chrono::seconds(180)));
  if (!outcome || !outcome->ok()) {
    ADD_FAILURE() << "export failed: " << (outcome ? outcome->error().message.toStdString() : "timed out");
    return result;
  }
  result.frames = output == Output::Video ? decodeVideo(path) : decodeGIF(path);
  return result;
}

// Static, so the movie is made once and both tests share it. Its edit state therefore persists,
// and each user resets the edit parameters before setting its own edit.
std::shared_ptr<VQRecording> sixSecondRecording() {
  static auto recording = makeCaptionRecording(QStringLiteral("six.mp4"), kMovieSize, 120, 20.0);
  return recording;
}

}  // namespace

// Each case sets a trim, a loop and one caption, then checks output times counted from the start
// of the output. In "fade-normal" the caption covers movie 1 to 4 and the trim starts at 2, so it
// covers output 0 to 2, ending in a fade: 0.5 and 1.5 show, 2.5 does not. Reversed, output t shows
// movie 5 - t, so the same caption covers output 1 to 3 and 0.5 (movie 4.5) is hidden.
TEST(CaptionExportTest, CaptionsShowOnTheOutputOverTheStretchTheyCover) {
  const struct Case {
    const char* name;
    qint64 kind;
    double start, end, trimStart, trimEnd;
    VQLoopType loop;
    Output output;
    std::vector<double> shown, hidden;  // output times
  } cases[] = {
      {"none-whole-trim",
       CaptionAnimationTypeNone,
       1,
       3,
       0,
       5,
       VQLoopType::Normal,
       Output::Video,
       {1.5, 2.5},
       {0.5, 3.5, 4.5}},
      {"none-trimmed-to-it",
       CaptionAnimationTypeNone,
       1,
       3,
       1,
       3,
       VQLoopType::Normal,
       Output::Video,
       {0.0, 1.0, 1.9},
       {}},
      {"fade-normal",
       CaptionAnimationTypeFade,
       1,
       4,
       2,
       5,
       VQLoopType::Normal,
       Output::Video,
       {0.5, 1.5},
       {2.5}},
      {"fade-reverse",
       CaptionAnimationTypeFade,
       1,
       4,
       2,
       5,
       VQLoopType::Reverse,
       Output::Video,
       {1.5, 2.5},
       {0.5}},
      {"fade-inside-reverse",
       CaptionAnimationTypeFade,
       2.5,
       3.5,
       2,
       5,
       VQLoopType::Reverse,
       Output::GIF,
       {2.0},
       {0.5, 1.0, 2.8}},
      // Ping-Pong through the turn-around at 2.0 s: from its forward start (0.5 s) to its mirrored
      // end (3.5 s), including the frame exactly at the turn-around.
      {"none-ping-pong",
       CaptionAnimationTypeNone,
       1.5,
       3,
       1,
       3,
       VQLoopType::PingPong,
       Output::Video,
       {0.6, 1.0, 1.9, 2.0, 2.1, 3.0, 3.4},
       {0.0, 0.4, 3.6, 3.9}},
      {"none-ping-pong-gif",
       CaptionAnimationTypeNone,
       1.5,
       3,
       1,
       3,
       VQLoopType::PingPong,
       Output::GIF,
       {1.0, 2.0, 3.0},
       {0.2, 3.8}},
  };
  auto recording = sixSecondRecording();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh edit parameters for every case, so the previous case's captions and edit do not carry
    // into this render.
    recording->setEditParameters(std::make_shared<VQEditParameters>());
    setEdit(*recording, c.trimStart, c.trimEnd, c.loop);
    auto caption = makeCaption(*recording, QStringLiteral("HI"), c.kind, c.start, c.end);
    const Render result = render(recording, caption, c.output, QString::fromLatin1(c.name));
    ASSERT_FALSE(result.frames.images.isEmpty());
    for (double t : c.shown) EXPECT_TRUE(captionShows(result.frames.at(t), result.captionArea)) << "at " << t;
    for (double t : c.hidden)
      EXPECT_FALSE(captionShows(result.frames.at(t), result.captionArea)) << "at " << t;
  }
}

TEST(CaptionExportTest, TheWatermarkIsFittedAndDrawnAboveTheCaptions) {
  const QString markPath = scratchDir() + "/mark.png";
  QImage mark(50, 50, QImage::Format_ARGB32);
  mark.fill(Qt::blue);
  ASSERT_TRUE(mark.save(markPath));
  // The watermark comes from the current user settings, which are shared state. It is cleared
  // right after rendering and before any ASSERT can return early, so it never stays set for other
  // tests.
  VQUserSettings::getCurrentInstance().setWatermarkURL(QUrl::fromLocalFile(markPath));

  auto recording = sixSecondRecording();
  recording->setEditParameters(std::make_shared<VQEditParameters>());
  setEdit(*recording, 0, 1, VQLoopType::Normal);
  auto caption = makeCaption(*recording, QStringLiteral("HI"), CaptionAnimationTypeNone, 0, 1);
  const Render result = render(recording, caption, Output::Video, QStringLiteral("watermark"));
  VQUserSettings::getCurrentInstance().setWatermarkURL(QUrl());
  ASSERT_FALSE(result.frames.images.isEmpty());

  // A square over 192 x 108 covers (42, 0, 108, 108): over the caption it hides the text.
  const QImage frame = result.frames.at(0.5);
  // Points near the square's centre and just inside two of its corners. The loose limits allow for
  // colour drift from video encoding.
  for (const QPoint p : {QPoint(96, 24), QPoint(45, 5), QPoint(146, 100)}) {
    const QColor c = frame.pixelColor(p);
    EXPECT_GT(c.blue(), 200) << p.x() << "," << p.y();
    EXPECT_LT(c.red() + c.green(), 80) << p.x() << "," << p.y();
  }
  // None of the caption's white fill or black outline shows through.
  const QRect covered = result.captionArea.intersected(QRectF(42, 0, 108, 108)).toAlignedRect();
  // Requires more than 100 covered pixels, so the check below cannot pass on a nearly empty
  // overlap. Under 2% of those pixels may fall below blue 180.
  ASSERT_GT(covered.width() * covered.height(), 100);
  int notBlue = 0;
  for (int y = covered.top(); y <= covered.bottom(); ++y)
    for (int x = covered.left(); x <= covered.right(); ++x) notBlue += frame.pixelColor(x, y).blue() < 180;
  EXPECT_LT(notBlue, covered.width() * covered.height() / 50);
  // Four pixels left of 42 and four right of 150, compared with a corner pixel of the plain movie:
  // the blue must not spread past the square's edges.
  for (const QPoint p : {QPoint(38, 54), QPoint(154, 54)}) {  // just outside the watermark
    EXPECT_LT(frame.pixelColor(p).blue() - frame.pixelColor(4, 104).blue(), 30);
  }
}
