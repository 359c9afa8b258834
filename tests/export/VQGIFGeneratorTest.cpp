/*
 * Runs VQGIFGenerator's video, GIF, JPEG and conversion paths on a synthetic fixture movie whose
 * frames each carry a readable pattern number. Each output is decoded and compared frame by frame
 * with the source frames the trim, rate and loop type should select. expectedFrames and
 * sourceFrameAt derive those sequences from kSourceRate, so the fixture and the expectations must
 * share that rate. Every operation is driven through an Outcome, and each test waits on it before
 * checking that it completed once, on the main thread, with or without a message. Most tests also
 * check that no temporary files are left.
 */
#include "export/VQGIFGenerator.h"
#include "platform/layers/Layer.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <cerrno>
#include <cmath>
#include <cstring>

using platform::media::MediaTime;
using namespace korva::test;

namespace {

// The fixture's frame rate, used both to build it and to map times back to frame numbers; changing
// one use without the other breaks every expected sequence.
constexpr double kSourceRate = 20.0;

// A timescale of 600 holds every time used here exactly, for example 3.35 s as 2010 units.
MediaTime seconds(double s) { return MediaTime::fromSeconds(s, 600); }

// The known fixture: 10 s at 20 frames per second, frame i showing pattern i.
std::shared_ptr<VQRecording> tenSecondRecording(int width = 96, int height = 54) {
  // 200 frames at 20 fps make a 10 s movie, so any trim within 0 to 10 s has real frames under it.
  TestMovieOptions o;
  o.width = width;
  o.height = height;
  o.frameCount = 200;
  o.fps = kSourceRate;
  return makeRecording(QStringLiteral("ten-%1x%2.mp4").arg(width).arg(height), o);
}

// The source frame on screen at `t` seconds of the movie.
int sourceFrameAt(double t) { return static_cast<int>(std::floor(t * kSourceRate + 1e-6)); }

// Builds the source frame numbers an output should show. For start 2, end 5 and 10 fps it gives 30
// forward frames 40, 42 … 98, and backward frames 99, 97 … 41. The 1 ms nudge picks the frame
// already on screen just before end - t rather than the one starting exactly there.
QList<int> expectedFrames(int loopType, double start, double end, double fps) {
  // Rounding rather than truncating matters here: (3.6 - 3.0) * 10 comes out just under 6 in
  // floating point and would truncate to 5, while 3.35 * 15 = 50.25 rounds to 50.
  const int count = static_cast<int>(std::lround((end - start) * fps));
  QList<int> forward, backward;
  for (int k = 0; k < count; ++k) {
    forward.append(sourceFrameAt(start + k / fps));
    // Backward, the frame shown at t is the last one that began before end - t.
    backward.append(sourceFrameAt(end - k / fps - 1e-3));
  }
  // Loop type 0 plays forward only.
  if (loopType == 0) {
    return forward;
  }
  // Loop type 1 plays backward only.
  if (loopType == 1) {
    return backward;
  }
  // Any other value, including one that names no loop type, expects forward then backward, which
  // is twice the count.
  return forward + backward;
}

// Outputs go to the scratch directory, so names may repeat across cases and tests.
QString outputPath(const QString& name) { return scratchDir() + "/" + name; }

}  // namespace

// One generator is reused for every loop type, so repeated makeVideo calls on the same instance
// must each produce a fresh, correct file.
TEST(VQGIFGeneratorVideoTest, LoopTypesPlayTheTrimmedRangeForwardBackwardOrBoth) {
  auto recording = tenSecondRecording();
  VQGIFGenerator generator(recording);
  // The value 7 is cast into VQLoopType below and is expected to play like the
  // forward-and-backward case.
  for (int loopType : {0, 1, 2, 7}) {  // stored values: 7 names no loop type
    SCOPED_TRACE(loopType);
    VQGIFGeneratorOptions options;
    options.loopType = static_cast<VQLoopType>(loopType);
    options.startTime = seconds(2.0);
    options.endTime = seconds(5.0);
    // 10 fps over the 3 s trim gives 30 frames per direction.
    options.fps = 10;
    const QString out = outputPath(QStringLiteral("loop%1.mp4").arg(loopType));
    Outcome outcome;
    generator.makeVideo(QUrl::fromLocalFile(out), options, outcome.progressCallback(),
                        outcome.completionCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.completions, 1);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    // The completion is expected on the main thread even though the work runs elsewhere.
    EXPECT_TRUE(outcome.onMainThread);
    const DecodedMovie movie = decodeMovie(out);
    EXPECT_EQ(movie.size, QSize(96, 54));
    EXPECT_EQ(movie.indices, expectedFrames(loopType == 7 ? 2 : loopType, 2.0, 5.0, 10));
    // One direction lasts the trimmed 3 s; both directions last 6 s.
    EXPECT_NEAR(movie.duration, loopType == 0 || loopType == 1 ? 3.0 : 6.0, 1e-6);
    // Checked inside the loop, so a temporary left by one loop type is attributed to that case.
    EXPECT_EQ(leftoverTempFiles(), QStringList());
  }
}

// A cancelled video stops where it is (before it starts, or during the render of a long clip), completes
// once saying so, and leaves neither the output nor a temporary movie.
TEST(VQGIFGeneratorVideoTest, ACancelledVideoStopsAndLeavesNothing) {
  // 600 frames at 60 fps at 640x360 make a render long enough for a cancellation to land while it
  // is still running.
  TestMovieOptions o;
  o.width = 640;
  o.height = 360;
  o.frameCount = 600;
  o.fps = 60;
  auto recording = makeRecording(QStringLiteral("long-640x360.mp4"), o);
  VQGIFGenerator generator(recording);
  for (const bool beforeStart : {true, false}) {
    SCOPED_TRACE(beforeStart);
    VQGIFGeneratorOptions options;
    options.loopType = VQLoopType::PingPong;  // a reversal first, then twice the frames to render
    options.fps = 60;
    const QString out =
        outputPath(beforeStart ? QStringLiteral("cancelled-early.mp4") : QStringLiteral("cancelled.mp4"));
    // The cancellation is shared with the generator, so cancelling after the call still reaches
    // the running export.
    auto cancellation = std::make_shared<VQExportCancellation>();
    // Cancelling before the call covers the path where the export must stop before doing any work.
    if (beforeStart) {
      cancellation->cancel();
    }
    Outcome outcome;
    generator.makeVideo(QUrl::fromLocalFile(out), options, outcome.progressCallback(),
                        outcome.completionCallback(), cancellation);
    if (!beforeStart) {
      // Waits for progress above zero, so the cancel below arrives mid-render rather than before
      // the render starts.
      ASSERT_TRUE(korva::test::waitUntil(
          [&] { return !outcome.progress.isEmpty() && outcome.progress.last() > 0.0f; }));
      cancellation->cancel();
    }
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, QStringLiteral("The export was cancelled."));
    // Progress that never passed 0.9 shows the export stopped early; no progress at all counts as
    // 0.
    EXPECT_LT(outcome.progress.isEmpty() ? 0.0f : outcome.progress.last(), 0.9f);
    // The output path must not exist, even partly written.
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_EQ(leftoverTempFiles(), QStringList());
  }
}

// The 98x54 fixture tests sizing. Missing or exact dimensions keep the movie's size and its
// constant-quality encoding. A fractional height such as 54.25 forces a re-encode and comes back
// as 54. 64 x 35.27 comes back as 64 x 36.
TEST(VQGIFGeneratorVideoTest, CopiesAtTheMovieSizeAndResizesOtherwiseToWholeEvenPixels) {
  auto recording = tenSecondRecording(98, 54);
  VQGIFGenerator generator(recording);
  struct Case {
    std::optional<double> width, height;
    QSize expected;
    const char* rateControl;  // a copy keeps the export's constant quality; a resize re-encodes
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {98, 54}, "rc=crf"},
      {98.0, 54.0, {98, 54}, "rc=crf"},
      {98.0, 54.25, {98, 54}, "rc=abr"},
      {64.0, 54.0 * 64 / 98, {64, 36}, "rc=abr"},  // 35.27 high
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.height());
    VQGIFGeneratorOptions options;
    options.width = c.width;
    options.height = c.height;
    options.startTime = seconds(1.0);
    options.endTime = seconds(2.0);
    const QString out = outputPath("sized.mp4");
    {
      // Writes a placeholder at the output path first, so each case also checks that an existing
      // file is replaced.
      QFile old(out);  // an earlier file of that name is replaced
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("an older file");
    }
    Outcome outcome;
    // A null progress callback is accepted.
    generator.makeVideo(QUrl::fromLocalFile(out), options, nullptr, outcome.completionCallback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    const DecodedMovie movie = decodeMovie(out);
    EXPECT_EQ(movie.size, c.expected);
    // Without fps the output keeps the source's 20 fps, so the 1 s trim holds frames 20 to 39.
    EXPECT_EQ(movie.indices, expectedFrames(0, 1.0, 2.0, kSourceRate));  // no "fps": the movie's own rate
    // The written encoder settings show whether the stream was copied (rc=crf) or re-encoded
    // (rc=abr).
    EXPECT_TRUE(encoderSettings(out).contains(c.rateControl)) << encoderSettings(out).toStdString();
  }
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}

// The red caption covers x 0–64 and the blue watermark covers x 32–96. A pixel at x 12 sees only
// the caption, while one at x 48 sees both and must be blue, which proves the watermark is drawn
// last.
TEST(VQGIFGeneratorVideoTest, WatermarkLiesAboveCaptions) {
  auto recording = tenSecondRecording();
  auto captions = platform::layers::Layer::create();
  captions->setFrame(QRectF(0, 0, 96, 54));
  auto caption = platform::layers::Layer::create();
  caption->setFrame(QRectF(0, 0, 64, 54));
  caption->setBackgroundColor(Qt::red);
  captions->addSublayer(caption);
  auto watermark = platform::layers::Layer::create();
  watermark->setFrame(QRectF(0, 0, 96, 54));
  auto mark = platform::layers::Layer::create();
  mark->setFrame(QRectF(32, 0, 64, 54));
  mark->setBackgroundColor(Qt::blue);
  watermark->addSublayer(mark);

  VQGIFGenerator generator(recording);
  VQGIFGeneratorOptions options;
  // 0.5 s at the source's 20 fps gives the 10 frames checked below.
  options.endTime = seconds(0.5);
  options.captionsLayer = captions;
  options.watermarkLayer = watermark;
  const QString out = outputPath("overlay.mp4");
  Outcome outcome;
  generator.makeVideo(QUrl::fromLocalFile(out), options, nullptr, outcome.completionCallback());
  ASSERT_TRUE(outcome.wait());
  ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
  const DecodedMovie movie = decodeMovie(out, true);
  ASSERT_EQ(movie.images.size(), 10);
  for (const QImage& image : movie.images) {
    const QColor captionOnly = image.pixelColor(12, 27);
    const QColor both = image.pixelColor(48, 27);
    EXPECT_GT(captionOnly.red(), 200);
    EXPECT_LT(captionOnly.blue(), 60);
    EXPECT_GT(both.blue(), 200);
    EXPECT_LT(both.red(), 60);
  }
}

// Each case pairs a requested rate with the rate actually used. A request of 60 is capped to 30,
// 30 frames in 1 s. 15 fps over 3.35 s rounds 50.25 down to 50 frames. No rate falls back to the
// source's 20.
TEST(VQGIFGeneratorGIFTest, FramesAtTheCappedRateLoopingForever) {
  auto recording = tenSecondRecording();
  VQGIFGenerator generator(recording);
  struct Case {
    std::optional<double> fps;
    double start, end;
    int frames;
    double rate;
  };
  const Case cases[] = {
      {60.0, 1.0, 2.0, 30, 30.0},   // capped to 30
      {15.0, 0.0, 3.35, 50, 15.0},  // 3.35 s at 15 fps
      {23.0, 4.0, 5.0, 23, 23.0},
      {std::nullopt, 6.0, 7.0, 20, 20.0},  // the movie's own rate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    VQGIFGeneratorOptions options;
    options.fps = c.fps;
    options.startTime = seconds(c.start);
    options.endTime = seconds(c.end);
    const QString out = outputPath("clip.gif");
    Outcome outcome;
    generator.makeGIF(QUrl::fromLocalFile(out), options, outcome.progressCallback(),
                      outcome.completionCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.completions, 1);
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    EXPECT_TRUE(outcome.onMainThread);

    const DecodedGIF gif = decodeGIF(out);
    ASSERT_TRUE(gif.ok);
    // -1 is how decodeGIF reports a GIF that repeats forever.
    EXPECT_EQ(gif.loopCount, -1);  // forever
    EXPECT_EQ(gif.size, QSize(96, 54));
    QList<int> expected;
    // Builds the forward sequence from the capped rate, not the requested one.
    for (int i = 0; i < c.frames; ++i) {
      expected.append(sourceFrameAt(c.start + i / c.rate));
    }
    EXPECT_EQ(gif.indices, expected);
    int total = 0;
    for (int delay : gif.delaysMs) {
      total += delay;
    }
    // Total display time must match frames / rate, for example 50 / 15 s = 3333 ms. The 10 ms
    // tolerance absorbs rounding of each frame's delay.
    EXPECT_NEAR(total, 1000.0 * c.frames / c.rate, 10.0);

    // Progress climbs through the video stage (to 0.5) and the frame stage (to 1.0).
    ASSERT_FALSE(outcome.progress.isEmpty());
    // Progress must never go backwards, must start no later than the video stage's end, and must
    // end exactly at 1.0.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_LE(outcome.progress.first(), 0.5f);
    EXPECT_FLOAT_EQ(outcome.progress.last(), 1.0f);
    // A value strictly between 0.5 and 1.0 is only required for clips of 30 frames or more;
    // shorter ones may jump straight to the end.
    EXPECT_TRUE(std::any_of(outcome.progress.begin(), outcome.progress.end(),
                            [](float p) { return p > 0.5f && p < 1.0f; }) ||
                c.frames < 30);
    EXPECT_EQ(leftoverTempFiles(), QStringList());
  }
}

// The same 98x54 fixture and 64-wide request as the video test, but the GIF takes height 35 where
// the video takes 36.
TEST(VQGIFGeneratorGIFTest, PingPongAndFractionalHeightsInGIFs) {
  auto recording = tenSecondRecording(98, 54);
  VQGIFGenerator generator(recording);
  VQGIFGeneratorOptions options;
  options.loopType = VQLoopType::PingPong;
  options.startTime = seconds(3.0);
  options.endTime = seconds(3.6);
  options.fps = 10;
  options.width = 64;
  options.height = 54.0 * 64 / 98;  // 35.27: GIFs take any whole height
  const QString out = outputPath("pingpong.gif");
  Outcome outcome;
  generator.makeGIF(QUrl::fromLocalFile(out), options, nullptr, outcome.completionCallback());
  ASSERT_TRUE(outcome.wait());
  ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
  const DecodedGIF gif = decodeGIF(out);
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.size, QSize(64, 35));
  // 0.6 s at 10 fps is 6 frames each way: 60, 62 … 70, then 71, 69 … 61.
  EXPECT_EQ(gif.indices, expectedFrames(2, 3.0, 3.6, 10));
}

// The video export's largest picture is 1920 x 1080; a GIF at the recording's own size is fitted
// into it as the video is.
TEST(VQGIFGeneratorGIFTest, GIFsAndVideosOfALargerRecordingFitInsideTheLargestPicture) {
  // A 2560x1440 source, larger than the 1920x1080 limit, with only 3 frames to keep the render
  // short.
  TestMovieOptions o;
  o.width = 2560;
  o.height = 1440;
  o.frameCount = 3;
  o.fps = 10;
  auto recording = makeRecording(QStringLiteral("large.mp4"), o);
  VQGIFGenerator generator(recording);
  VQGIFGeneratorOptions options;
  options.width = 2560;
  options.height = 1440;
  options.fps = 10;
  const QString gifPath = outputPath("large.gif");
  const QString videoPath = outputPath("large.mp4");
  Outcome gif, video;
  // Both exports are started on one generator before either is awaited, so they run at the same
  // time.
  generator.makeGIF(QUrl::fromLocalFile(gifPath), options, nullptr, gif.completionCallback());
  generator.makeVideo(QUrl::fromLocalFile(videoPath), options, nullptr, video.completionCallback());
  for (Outcome* outcome : {&gif, &video}) {
    ASSERT_TRUE(outcome->wait());
    ASSERT_FALSE(outcome->error) << outcome->error->toStdString();
  }
  const DecodedGIF decoded = decodeGIF(gifPath);
  ASSERT_TRUE(decoded.ok);
  // 2560x1440 and 1920x1080 share the 16:9 shape, so fitting gives exactly the limit.
  EXPECT_EQ(decoded.size, QSize(1920, 1080));
  EXPECT_EQ(decoded.indices, QList<int>({0, 1, 2}));
  EXPECT_EQ(decodeMovie(videoPath).size, QSize(1920, 1080));
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}

// Each case gives a time and a bounding size. The still keeps the movie's 16:9 shape inside that
// box, is never enlarged past 96x54, and shows the frame on screen at that time.
TEST(VQGIFGeneratorJPEGTest, StillOfTheMovieFittedWithinTheSize) {
  auto recording = tenSecondRecording();
  // An overlay must not reach the still picture: none can be given, and the pattern reads back whole.
  VQGIFGenerator generator(recording);
  struct Case {
    double at;
    QSizeF size;
    QSize expected;
  };
  // 9.99 s is 199.8 frames in, so the still must show the last frame, 199.
  const Case cases[] = {
      {2.5, {48, 27}, {48, 27}},  {0.0, {48, 48}, {48, 27}},
      {9.99, {96, 54}, {96, 54}}, {1.0, {192, 108}, {96, 54}},  // never scaled up
      {1.0, {200, 27}, {48, 27}},                               // fitted by the side that does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width());
    const QString out = outputPath("still.jpg");
    Outcome outcome;
    generator.makeJPEG(QUrl::fromLocalFile(out), seconds(c.at), c.size, outcome.completionCallback());
    ASSERT_TRUE(outcome.wait());
    ASSERT_FALSE(outcome.error) << outcome.error->toStdString();
    QImageReader reader(out);
    // Checks the decoded format, not just the file extension.
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), c.expected);
    // Reading the pattern back proves both the chosen frame and that nothing was drawn over it.
    EXPECT_EQ(testFrameIndex(image), sourceFrameAt(c.at));
  }
}

// Starts a still, a video and two GIFs on one generator without waiting in between. Each must
// complete exactly once and write its own file.
TEST(VQGIFGeneratorBatchTest, FourOperationsAtOnceCompleteFourTimesWithFourFiles) {
  auto recording = tenSecondRecording();
  VQGIFGenerator generator(recording);
  const QString folder = outputPath("Clip");
  ASSERT_TRUE(QDir().mkpath(folder));
  VQGIFGeneratorOptions video;
  video.width = 96;
  video.height = 54;
  video.loopType = VQLoopType::PingPong;
  video.startTime = seconds(2.0);
  video.endTime = seconds(4.0);
  // small copies the video's options, then narrows the size, trim and rate; large keeps the
  // video's size and trim at 15 fps.
  VQGIFGeneratorOptions small = video;
  small.width = 48;
  small.height = 27;
  small.endTime = seconds(3.0);
  small.fps = 10;
  VQGIFGeneratorOptions large = video;
  large.fps = 15;

  Outcome still, movie, smallGIF, largeGIF;
  generator.makeJPEG(QUrl::fromLocalFile(folder + "/still.jpg"), seconds(2.0), QSizeF(96, 54),
                     still.completionCallback());
  // The video sets no fps, so it plays at the source's 20 fps: 40 frames forward and 40 back over
  // the 2 s trim.
  generator.makeVideo(QUrl::fromLocalFile(folder + "/video.mp4"), video, nullptr, movie.completionCallback());
  generator.makeGIF(QUrl::fromLocalFile(folder + "/small.gif"), small, nullptr,
                    smallGIF.completionCallback());
  generator.makeGIF(QUrl::fromLocalFile(folder + "/large.gif"), large, largeGIF.progressCallback(),
                    largeGIF.completionCallback());
  // Waiting on all four before checking files keeps one slow operation from hiding another's
  // missing completion.
  for (Outcome* outcome : {&still, &movie, &smallGIF, &largeGIF}) {
    ASSERT_TRUE(outcome->wait());
    EXPECT_EQ(outcome->completions, 1);
    EXPECT_FALSE(outcome->error) << outcome->error->toStdString();
  }
  EXPECT_EQ(QImage(folder + "/still.jpg").size(), QSize(96, 54));
  EXPECT_EQ(decodeMovie(folder + "/video.mp4").indices, expectedFrames(2, 2.0, 4.0, kSourceRate));
  const DecodedGIF smallDecoded = decodeGIF(folder + "/small.gif");
  EXPECT_EQ(smallDecoded.size, QSize(48, 27));
  EXPECT_EQ(smallDecoded.indices, expectedFrames(2, 2.0, 3.0, 10));
  const DecodedGIF largeDecoded = decodeGIF(folder + "/large.gif");
  EXPECT_EQ(largeDecoded.indices, expectedFrames(2, 2.0, 4.0, 15));
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}

// Each case is a separate failure. Every one must complete once on the main thread with a
// non-empty message. The message names the file the caller chose and, where given, the system's
// reason.
TEST(VQGIFGeneratorFailureTest, EveryFailureCompletesOnceWithAMessage) {
  auto good = tenSecondRecording();
  // This path is never created, so the recording points at nothing.
  auto missing = VQRecording::recordingWithURL(QUrl::fromLocalFile(scratchDir() + "/gone.mp4"));
  TestMovieOptions audioOnly;
  audioOnly.videoTrack = false;
  auto noVideo = makeRecording("audio-only.mp4", audioOnly);
  // A file with a movie's extension but no movie inside, used as a conversion source.
  const QString notAMovie = outputPath("not-a-movie.mp4");
  {
    QFile file(notAMovie);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("garbage");
  }
  // Start and end at the same time leave nothing to render.
  VQGIFGeneratorOptions emptyTrim;
  emptyTrim.startTime = seconds(4.0);
  emptyTrim.endTime = seconds(4.0);
  VQGIFGeneratorOptions reverse;
  reverse.loopType = VQLoopType::Reverse;

  const QUrl mp4 = QUrl::fromLocalFile(outputPath("failed.mp4"));
  const QUrl gif = QUrl::fromLocalFile(outputPath("failed.gif"));
  const QUrl jpg = QUrl::fromLocalFile(outputPath("failed.jpg"));
  using Operation = std::function<void(VQGIFGenerator::Completion)>;
  struct Case {
    const char* name;
    Operation operation;
    QString reason = {};  // what the message must name (the system's reason, the file in question)
    QString chosen = {};  // the file the caller asked for, which every failure names
  };
  const QString noSuchFolder = scratchDir() + "/no/such/dir/";
  // The system's own text for a missing directory, which the message must include.
  const QString missingFolder = QString::fromLocal8Bit(std::strerror(ENOENT));
  VQGIFGeneratorOptions oneSecond;
  oneSecond.endTime = seconds(1.0);
  // The resized variants force a re-encode, so both the copy path and the re-encode path are shown
  // to report the missing folder.
  VQGIFGeneratorOptions oneSecondResized = oneSecond;
  oneSecondResized.width = 48;
  oneSecondResized.height = 28;
  // Below a plain file nothing can be written, whoever runs the test.
  const QString plainFile = outputPath("plain-file");
  {
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The system's text for a path component that is not a directory.
  const QString notAFolder = QString::fromLocal8Bit(std::strerror(ENOTDIR));
  // Each lambda builds its own temporary generator and starts one operation. An empty reason
  // places no extra demand, since every string contains the empty string.
  const QList<Case> cases = {
      {"video of a missing movie",
       [&](auto done) { VQGIFGenerator(missing).makeVideo(mp4, {}, nullptr, done); }, "gone.mp4",
       "failed.mp4"},
      {"GIF of a missing movie", [&](auto done) { VQGIFGenerator(missing).makeGIF(gif, {}, nullptr, done); },
       "gone.mp4", "failed.gif"},
      {"reversed movie without video",
       [&](auto done) { VQGIFGenerator(noVideo).makeVideo(mp4, reverse, nullptr, done); },
       {},
       "failed.mp4"},
      {"GIF of an empty trim",
       [&](auto done) { VQGIFGenerator(good).makeGIF(gif, emptyTrim, nullptr, done); },
       {},
       "failed.gif"},
      {"GIF of no movie",
       [&](auto done) {
         // Converts the garbage file directly, bypassing the recording.
         VQGIFGenerator(good).convertVideo(QUrl::fromLocalFile(notAMovie), gif, {}, nullptr, done);
       },
       {},
       "failed.gif"},
      {"JPEG of a missing movie",
       [&](auto done) { VQGIFGenerator(missing).makeJPEG(jpg, seconds(1), QSizeF(10, 10), done); },
       {},
       "failed.jpg"},
      {"video to a folder that does not exist",
       [&](auto done) {
         VQGIFGenerator(good).makeVideo(QUrl::fromLocalFile(noSuchFolder + "x.mp4"), oneSecond, nullptr,
                                        done);
       },
       missingFolder, "x.mp4"},
      {"resized video to a folder that does not exist",
       [&](auto done) {
         VQGIFGenerator(good).makeVideo(QUrl::fromLocalFile(noSuchFolder + "x.mp4"), oneSecondResized,
                                        nullptr, done);
       },
       missingFolder, "x.mp4"},
      {"video below a plain file",
       [&](auto done) {
         VQGIFGenerator(good).makeVideo(QUrl::fromLocalFile(plainFile + "/failvid.mp4"), oneSecond, nullptr,
                                        done);
       },
       notAFolder, "failvid.mp4"},
      {"resized video below a plain file",
       [&](auto done) {
         VQGIFGenerator(good).makeVideo(QUrl::fromLocalFile(plainFile + "/failvid.mp4"), oneSecondResized,
                                        nullptr, done);
       },
       notAFolder, "failvid.mp4"},
      {"GIF to a folder that does not exist",
       [&](auto done) {
         VQGIFGenerator(good).makeGIF(QUrl::fromLocalFile(noSuchFolder + "x.gif"), oneSecond, nullptr, done);
       },
       missingFolder, "x.gif"},
      {"GIF below a plain file",
       [&](auto done) {
         VQGIFGenerator(good).makeGIF(QUrl::fromLocalFile(plainFile + "/failgif.gif"), oneSecond, nullptr,
                                      done);
       },
       notAFolder, "failgif.gif"},
      {"JPEG to a folder that does not exist",
       [&](auto done) {
         VQGIFGenerator(good).makeJPEG(QUrl::fromLocalFile(noSuchFolder + "x.jpg"), seconds(1),
                                       QSizeF(10, 10), done);
       },
       missingFolder, "x.jpg"},
      {"JPEG below a plain file",
       [&](auto done) {
         VQGIFGenerator(good).makeJPEG(QUrl::fromLocalFile(plainFile + "/failpic.jpg"), seconds(1),
                                       QSizeF(10, 10), done);
       },
       notAFolder, "failpic.jpg"},
  };
  // Runs each case to completion before the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome;
    c.operation(outcome.completionCallback());
    ASSERT_TRUE(outcome.wait());
    EXPECT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_FALSE(outcome.error->isEmpty());
    EXPECT_TRUE(outcome.error->contains(c.reason)) << outcome.error->toStdString();
    // The file the caller chose, by its own name: never a file written on the way to it.
    EXPECT_TRUE(outcome.error->contains("“" + c.chosen + "”")) << outcome.error->toStdString();
    // The message must not name a temporary file created on the way to the output.
    EXPECT_FALSE(outcome.error->contains(".partial-")) << outcome.error->toStdString();
    EXPECT_TRUE(outcome.onMainThread);
  }
  // None of the three default failure outputs may exist afterwards.
  EXPECT_FALSE(QFile::exists(mp4.toLocalFile()));
  EXPECT_FALSE(QFile::exists(gif.toLocalFile()));
  EXPECT_FALSE(QFile::exists(jpg.toLocalFile()));
  // Failed operations must also remove their temporaries.
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}
