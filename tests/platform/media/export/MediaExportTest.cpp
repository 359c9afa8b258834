#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetResize.h"
#include "platform/media/export/AssetReversal.h"
#include "platform/media/export/AssetWriter.h"
#include "platform/media/export/Composition.h"
#include "platform/media/export/ExportSession.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include <atomic>
#include <cmath>

using namespace platform::media;
using korva::test::makeScratchMovie;
using korva::test::TestMovieOptions;

namespace {

TestMovieOptions movie(int frames, double fps, bool allKeyFrames = true) {
  TestMovieOptions o;
  o.width = 64;
  o.height = 48;
  o.frameCount = frames;
  o.fps = fps;
  o.allKeyFrames = allKeyFrames;
  return o;
}

struct Decoded {
  QList<int> indices;
  QList<double> times;
  QSize size;
};

Decoded decodeAll(const QString& path, const QList<MediaTimeRange>& ranges = {}) {
  Decoded out;
  auto reader = AssetReader::open(path);
  EXPECT_TRUE(reader.ok()) << reader.error().message.toStdString();
  if (!reader) {
    return out;
  }
  if (!ranges.isEmpty()) {
    EXPECT_TRUE((*reader)->resetForReadingTimeRanges(ranges).ok());
  }
  out.size = (*reader)->track().naturalSize.toSize();
  while (auto frame = (*reader)->copyNextFrame()) {
    out.indices.append(korva::test::testFrameIndex(frame->toImage()));
    out.times.append(frame->presentationTime.seconds());
  }
  EXPECT_FALSE((*reader)->error());
  return out;
}

QList<int> range(int from, int to) {  // inclusive, either direction
  QList<int> out;
  for (int i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i) {
    out.append(i);
  }
  return out;
}

MediaTime seconds(double s) { return MediaTime::fromSeconds(s, 600); }

}  // namespace

TEST(AssetReaderTest, ReadsRangesFromTheFrameOnScreenAtTheirStartAndCanReadAgain) {
  for (bool allKeyFrames : {true, false}) {
    SCOPED_TRACE(allKeyFrames ? "all key frames" : "key frame every 12");
    const QString path = makeScratchMovie(allKeyFrames ? "r1.mp4" : "r2.mp4", movie(30, 10, allKeyFrames));
    EXPECT_EQ(decodeAll(path).indices, range(0, 29));
    // A range on a frame boundary starts with that frame; one between frames with the frame shown then.
    EXPECT_EQ(decodeAll(path, {{seconds(1.0), seconds(0.5)}}).indices, range(10, 14));
    EXPECT_EQ(decodeAll(path, {{seconds(1.05), seconds(0.5)}}).indices, range(10, 15));
    // Several ranges, given backward, and reading again after a reset.
    auto reader = AssetReader::open(path);
    ASSERT_TRUE(reader.ok());
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(
          (*reader)
              ->resetForReadingTimeRanges({{seconds(2.0), seconds(0.3)}, {seconds(0.0), seconds(0.2)}})
              .ok());
      QList<int> got;
      while (auto frame = (*reader)->copyNextFrame()) {
        got.append(korva::test::testFrameIndex(frame->toImage()));
      }
      EXPECT_EQ(got, (QList<int>{20, 21, 22, 0, 1}));
    }
  }
}

TEST(AssetReaderTest, RefusesWhatIsNotAMovieWithVideo) {
  TestMovieOptions audioOnly = movie(10, 10);
  audioOnly.videoTrack = false;
  const QString noVideo = makeScratchMovie("audio.mp4", audioOnly);
  const QString garbage = korva::test::scratchDir() + "/garbage.mp4";
  QFile file(garbage);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a movie at all");
  file.close();
  for (const QString& path : {noVideo, garbage, korva::test::scratchDir() + "/missing.mp4"}) {
    auto reader = AssetReader::open(path);
    EXPECT_FALSE(reader.ok()) << path.toStdString();
    EXPECT_FALSE(reader.error().message.isEmpty());
    const QString out = korva::test::scratchDir() + "/out.mp4";
    EXPECT_FALSE(AssetReversal::reverse(path, out).ok());
    EXPECT_FALSE(AssetResize::resize(path, out, QSizeF(32, 24)).ok());
    EXPECT_FALSE(QFile::exists(out));
  }
}

TEST(AssetReversalTest, WritesTheFramesBackwardOnTheMoviesOwnTimes) {
  // 5.5 s spans three reading segments; the segment edges fall on frames and between frames. With
  // B-frames the track's times are shifted in the file, which must not make the start look like the end.
  for (const int keyFrames : {0, 1, 2}) {
    SCOPED_TRACE(keyFrames == 0 ? "all key frames" : keyFrames == 1 ? "key frame every 12" : "and B-frames");
    TestMovieOptions options = movie(55, 10, keyFrames == 0);
    options.bFrames = keyFrames == 2 ? 2 : 0;
    const QString source = makeScratchMovie("fwd.mp4", options);
    const QString reversed = korva::test::scratchDir() + "/rev.mp4";
    ASSERT_TRUE(AssetReversal::reverse(source, reversed).ok());
    const Decoded forward = decodeAll(source);
    const Decoded backward = decodeAll(reversed);
    EXPECT_EQ(backward.indices, range(54, 0));
    EXPECT_EQ(backward.times, forward.times);
    EXPECT_EQ(backward.size, QSize(64, 48));
  }
}

TEST(AssetResizeTest, KeepsEveryFrameAndItsTimeAtTheNewSize) {
  TestMovieOptions options = movie(0, 10);
  options.frameTimes = {300, 360, 420, 500, 620};  // variable rate, first frame at 0.5 s
  const QString source = makeScratchMovie("vfr.mp4", options);
  struct Case {
    QSizeF requested;
    bool intermediate;
    QSize expected;
  };
  for (const Case& c : {Case{{32, 24}, false, {32, 24}}, Case{{33.4, 17.56}, false, {34, 18}},
                        Case{{31, 23}, true, {31, 23}}, Case{{359.56, 269.86}, false, {360, 270}}}) {
    const QString out = korva::test::scratchDir() + "/resized.mp4";
    ASSERT_TRUE(AssetResize::resize(source, out, c.requested, c.intermediate).ok());
    const Decoded decoded = decodeAll(out);
    EXPECT_EQ(decoded.size, c.expected);
    EXPECT_EQ(decoded.indices, range(0, 4));
    EXPECT_EQ(decoded.times, (QList<double>{0.5, 0.6, 0.7, 500 / 600.0, 620 / 600.0}));
  }
}

TEST(ExportSessionTest, RendersCompositionAtFrameRateWithOverlayAndReportsProgress) {
  const QString source = makeScratchMovie("src.mp4", movie(40, 20));  // 2 s
  const QString reversed = korva::test::scratchDir() + "/src-rev.mp4";
  ASSERT_TRUE(AssetReversal::reverse(source, reversed).ok());
  // Ping-pong of 0.5 s to 1.5 s: forward, then the same stretch backward.
  Composition composition;
  ASSERT_TRUE(composition.insertTimeRange({seconds(0.5), seconds(1.0)}, source, MediaTime::zero()).ok());
  ASSERT_TRUE(composition.insertTimeRange({seconds(2.0 - 1.5), seconds(1.0)}, reversed, seconds(1.0)).ok());
  EXPECT_EQ(composition.duration(), seconds(2.0));

  const QString out = korva::test::scratchDir() + "/export.mp4";
  ExportSession session(composition, out);
  VideoComposition video;
  video.frameDuration = MediaTime::make(1, 10);
  video.renderSize = QSize(64, 48);
  std::atomic<int> painted{0};
  video.overlay = [&painted](QPainter& painter, const QSize& size, const MediaTime&) {
    painter.fillRect(QRect(0, 0, size.width() / 4, size.height() / 4), Qt::white);
    ++painted;
  };
  session.setVideoComposition(video);
  std::atomic<bool> done{false};
  session.exportAsynchronously([&done] { done = true; });
  ASSERT_TRUE(korva::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  ASSERT_EQ(session.status(), ExportSession::Status::Completed) << session.error()->message.toStdString();
  EXPECT_FLOAT_EQ(session.progress(), 1.0f);
  EXPECT_EQ(painted.load(), 20);

  auto reader = AssetReader::open(out);
  ASSERT_TRUE(reader.ok());
  QList<int> indices;
  QList<double> times;
  while (auto frame = (*reader)->copyNextFrame()) {
    const QImage image = frame->toImage();
    indices.append(korva::test::testFrameIndex(image));
    times.append(frame->presentationTime.seconds());
    EXPECT_GT(qGray(image.pixel(3, 3)), 230);  // the overlay is burnt in
  }
  // Forward 10..28 every other source frame, then back from 29 (shown at 1.5 s backward) to 11.
  EXPECT_EQ(indices,
            (QList<int>{10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11}));
  ASSERT_EQ(times.size(), 20);
  EXPECT_DOUBLE_EQ(times[0], 0.0);
  EXPECT_NEAR(times[19], 1.9, 1e-9);
}

// A reversed range is read straight from the movie, backward (over stretches of it, or frame by frame when
// every frame is a key frame, as in recordings): at u it shows the last frame that began before the range's
// end - u, down to the frame on screen at the range's start.
TEST(ExportSessionTest, PlaysAReversedRangeOfTheMovieBackward) {
  TestMovieOptions longGop = movie(65, 10, false);  // 6.5 s, a key frame every 12, B-frames
  longGop.bFrames = 2;
  const QString sources[] = {makeScratchMovie("long-gop.mp4", longGop),
                             makeScratchMovie("key-frames.mp4", movie(65, 10))};
  struct Case {
    double start, end;
  };
  for (const QString& source : sources) {
    for (const Case c : {Case{1.25, 4.0}, Case{0.0, 6.5}, Case{5.5, 6.5}, Case{2.0, 2.05}}) {
      SCOPED_TRACE(QStringLiteral("%1 from %2 to %3").arg(source).arg(c.start).arg(c.end).toStdString());
      Composition composition;
      ASSERT_TRUE(composition
                      .insertReversedTimeRange(MediaTimeRange::fromStartEnd(seconds(c.start), seconds(c.end)),
                                               source, MediaTime::zero())
                      .ok());
      const QString out = korva::test::scratchDir() + "/reversed-range.mp4";
      ExportSession session(composition, out);
      VideoComposition video;
      video.frameDuration = MediaTime::make(1, 20);  // each source frame is shown twice
      session.setVideoComposition(video);
      std::atomic<bool> done{false};
      session.exportAsynchronously([&done] { done = true; });
      ASSERT_TRUE(korva::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
      ASSERT_EQ(session.status(), ExportSession::Status::Completed) << session.error()->message.toStdString();
      QList<int> expected;
      const int first = static_cast<int>(std::floor(c.start * 10 + 1e-9));
      for (int k = 0; k < std::max(1L, std::lround((c.end - c.start) * 20)); ++k) {
        const double before = c.end - k / 20.0;
        expected.append(std::max(first, static_cast<int>(std::ceil(before * 10 - 1e-9)) - 1));
      }
      EXPECT_EQ(decodeAll(out).indices, expected);
    }
  }
}

TEST(ExportSessionTest, FitsLargePicturesInside1920x1080AndFailsCleanly) {
  EXPECT_EQ(ExportSession::outputSizeFor({2560, 1440}, ExportSession::Encoding::Delivery), QSize(1920, 1080));
  EXPECT_EQ(ExportSession::outputSizeFor({3000, 1000}, ExportSession::Encoding::Delivery), QSize(1920, 640));
  EXPECT_EQ(ExportSession::outputSizeFor({1000, 3000}, ExportSession::Encoding::Intermediate),
            QSize(360, 1080));
  EXPECT_EQ(ExportSession::outputSizeFor({1280, 720}, ExportSession::Encoding::Delivery), QSize(1280, 720));

  TestMovieOptions big = movie(3, 10);
  big.width = 2560;
  big.height = 1440;
  const QString source = makeScratchMovie("big.mp4", big);
  Composition composition;
  ASSERT_TRUE(composition.insertTimeRange({MediaTime::zero(), seconds(0.3)}, source, MediaTime::zero()).ok());
  const QString out = korva::test::scratchDir() + "/big-out.mp4";
  ExportSession session(composition, out);
  std::atomic<bool> done{false};
  session.exportAsynchronously([&done] { done = true; });
  ASSERT_TRUE(korva::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  ASSERT_EQ(session.status(), ExportSession::Status::Completed);
  const Decoded decoded = decodeAll(out);
  EXPECT_EQ(decoded.size, QSize(1920, 1080));
  EXPECT_EQ(decoded.indices, range(0, 2));

  // An empty composition fails, leaves no file and still completes.
  ExportSession empty(Composition{}, korva::test::scratchDir() + "/empty.mp4");
  done = false;
  empty.exportAsynchronously([&done] { done = true; });
  ASSERT_TRUE(korva::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  EXPECT_EQ(empty.status(), ExportSession::Status::Failed);
  EXPECT_TRUE(empty.error().has_value());
  EXPECT_FALSE(QFile::exists(korva::test::scratchDir() + "/empty.mp4"));
}
