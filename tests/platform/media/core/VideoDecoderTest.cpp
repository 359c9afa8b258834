#include "platform/media/core/Asset.h"
#include "platform/media/core/FrameImage.h"
#include "platform/media/core/VideoDecoder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::media;
using korva::test::TestMovieOptions;

namespace {

// The test movies carry their frame index in their colour.
int frameIndex(const DecodedVideoFrame& frame) {
  if (frame.isNull()) return -2;
  const AVFrame& f = *frame.frame;
  SwsContextPtr scaler;
  return korva::test::testFrameIndex(frameToImage(f, QSize(16, 16), SWS_BILINEAR, scaler));
}

struct MovieKind {
  const char* name;
  bool allKeyFrames;
};
const MovieKind kKinds[] = {{"all-key", true}, {"gop", false}};  // the GOP movie has key frames at 0, 12, 24

TestMovieOptions thirtyFrames(bool allKeyFrames) {
  TestMovieOptions options;
  options.frameCount = 30;
  options.fps = 10;
  options.allKeyFrames = allKeyFrames;
  return options;
}

}  // namespace

TEST(VideoDecoder, FrameAtATimeIsTheFrameShownThen) {
  for (const MovieKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const auto asset = korva::test::openScratchMovie(QStringLiteral("%1.mp4").arg(kind.name),
                                                     thirtyFrames(kind.allKeyFrames));
    VideoDecoder decoder;
    const platform::Result<void> opened = decoder.open(*asset);
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    EXPECT_EQ(decoder.frameSize(), QSize(64, 48));

    struct Case {
      MediaTime at;
      int frame;
    };
    const Case cases[] = {
        {MediaTime::zero(), 0},      {MediaTime(15, 10), 15},  // between key frames in the GOP movie
        {MediaTime(1599, 1000), 15},                           // just before the next frame starts
        {MediaTime(23, 10), 23},                               // the last frame before a key frame
        {MediaTime(24, 10), 24},     {MediaTime(11, 10), 11},  // back again
        {MediaTime(29, 10), 29},     {MediaTime(50, 1), 29},   // after the end: the last frame
        {MediaTime(-1, 1), 0},                                 // before the start: the first frame
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.at.seconds());
      DecodedVideoFrame frame;
      ASSERT_TRUE(decoder.decodeFrameAt(c.at, &frame)) << decoder.errorString().toStdString();
      EXPECT_EQ(frameIndex(frame), c.frame);
      EXPECT_EQ(frame.time, MediaTime(c.frame, 10));
      EXPECT_EQ(frame.duration, MediaTime(1, 10));
    }

    // With any tolerance before, the key frame at or before the time does.
    DecodedVideoFrame key;
    ASSERT_TRUE(decoder.decodeFrameAt(MediaTime(15, 10), &key, MediaTime::positiveInfinity()));
    EXPECT_EQ(frameIndex(key), kind.allKeyFrames ? 15 : 12);
    EXPECT_TRUE(key.keyFrame);
    ASSERT_TRUE(decoder.decodeFrameAt(MediaTime(15, 10), &key, MediaTime(2, 10)));
    EXPECT_EQ(frameIndex(key), kind.allKeyFrames ? 15 : 13);
  }
}

TEST(VideoDecoder, StepsBackwardThroughEveryFrame) {
  for (const MovieKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const auto asset = korva::test::openScratchMovie(QStringLiteral("back-%1.mp4").arg(kind.name),
                                                     thirtyFrames(kind.allKeyFrames));
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(*asset));
    std::vector<int> seen;
    MediaTime before = asset->duration();
    DecodedVideoFrame frame;
    while (decoder.decodeFrameBefore(before, &frame)) {
      seen.push_back(frameIndex(frame));
      before = frame.time;
    }
    std::vector<int> expected;
    for (int i = 29; i >= 0; --i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(decoder.decodeFrameBefore(MediaTime::zero(), &frame));
  }
}

TEST(VideoDecoder, ReadsForwardFromTheKeyFrameAndStopsBeforeALimit) {
  const auto asset = korva::test::openScratchMovie("forward.mp4", thirtyFrames(false));
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(*asset));
  ASSERT_TRUE(decoder.seekToKeyFrame(MediaTime(17, 10)));
  DecodedVideoFrame frame;
  std::vector<int> seen;
  while (decoder.decodeNextBefore(MediaTime(20, 10), &frame)) seen.push_back(frameIndex(frame));
  EXPECT_EQ(seen, (std::vector<int>{12, 13, 14, 15, 16, 17, 18, 19}));
  // The frame at the limit was not handed out: the next read starts with it.
  ASSERT_TRUE(decoder.decodeNext(&frame));
  EXPECT_EQ(frameIndex(frame), 20);
  MediaTime end = frame.endTime();
  while (decoder.decodeNext(&frame)) end = frame.endTime();
  EXPECT_TRUE(decoder.atEnd());
  EXPECT_EQ(end, asset->duration());

  ASSERT_TRUE(decoder.seekToKeyFrameBefore(MediaTime(12, 10)));
  ASSERT_TRUE(decoder.decodeNext(&frame));
  EXPECT_EQ(frameIndex(frame), 0);
}

TEST(VideoDecoder, ListsSamplesWithoutDecodingThenReadsAgainFromTheStart) {
  for (const MovieKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const auto asset = korva::test::openScratchMovie(QStringLiteral("samples-%1.mp4").arg(kind.name),
                                                     thirtyFrames(kind.allKeyFrames));
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.open(*asset));
    // Midway through the track, with frames still inside the codec.
    DecodedVideoFrame frame;
    ASSERT_TRUE(decoder.decodeFrameAt(MediaTime(17, 10), &frame));

    QList<VideoSample> samples;
    ASSERT_TRUE(decoder.readSamples(&samples)) << decoder.errorString().toStdString();
    ASSERT_EQ(samples.size(), 30);
    for (int i = 0; i < 30; ++i) {
      EXPECT_EQ(samples[i].time, MediaTime(i, 10)) << i;
      EXPECT_EQ(samples[i].keyFrame, kind.allKeyFrames || i % 12 == 0) << i;
    }
    std::vector<int> seen;
    while (decoder.decodeNext(&frame)) seen.push_back(frameIndex(frame));
    ASSERT_EQ(seen.size(), 30u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 29);
  }
}

TEST(VideoDecoder, VariableFrameTimesAreKeptExactly) {
  TestMovieOptions options;
  options.timescale = 1000;
  options.frameTimes = {0, 40, 100, 250, 260, 700};
  options.lastFrameDuration = 300;
  const auto asset = korva::test::openScratchMovie("vfr.mp4", options);
  VideoDecoder decoder;
  ASSERT_TRUE(decoder.open(*asset));
  DecodedVideoFrame frame;
  ASSERT_TRUE(decoder.decodeFrameAt(MediaTime(259, 1000), &frame));
  EXPECT_EQ(frameIndex(frame), 3);
  EXPECT_EQ(frame.time, MediaTime(250, 1000));
  EXPECT_EQ(frame.endTime(), MediaTime(260, 1000));
  ASSERT_TRUE(decoder.decodeFrameBefore(MediaTime(700, 1000), &frame));
  EXPECT_EQ(frameIndex(frame), 4);
  ASSERT_TRUE(decoder.decodeFrameAt(MediaTime(2, 1), &frame));
  EXPECT_EQ(frame.endTime(), MediaTime(1, 1));
}

TEST(VideoDecoder, MoviesWithoutPicturesAreRefused) {
  TestMovieOptions audioOnly;
  audioOnly.videoTrack = false;
  struct Case {
    const char* name;
    std::shared_ptr<const Asset> asset;
  };
  const Case cases[] = {
      {"missing file", Asset::openFile(korva::test::scratchDir() + "/none.mp4")},
      {"no video track", korva::test::openScratchMovie("audio.mp4", audioOnly)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDecoder decoder;
    const platform::Result<void> opened = decoder.open(*c.asset);
    ASSERT_FALSE(opened.ok());
    EXPECT_FALSE(opened.error().message.isEmpty());
    EXPECT_FALSE(decoder.isOpen());
    DecodedVideoFrame frame;
    EXPECT_FALSE(decoder.decodeFrameAt(MediaTime::zero(), &frame));
    EXPECT_FALSE(decoder.decodeNext(&frame));
  }
}
