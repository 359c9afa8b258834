#include "platform/media/core/Asset.h"
#include "platform/media/core/ImageGenerator.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace platform::media;
using korva::test::makeScratchMovie;
using korva::test::TestMovieOptions;

TEST(Asset, ReadsExactTimingAndTrackFacts) {
  TestMovieOptions options;
  options.width = 96;
  options.height = 54;
  options.frameCount = 30;
  options.fps = 30;
  options.timescale = 600;
  const auto asset = Asset::openFile(makeScratchMovie("cfr.mp4", options));
  ASSERT_TRUE(asset->isReadable()) << asset->errorString().toStdString();
  EXPECT_EQ(asset->duration(), MediaTime(1, 1));
  const AssetTrack* video = asset->lastVideoTrack();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->naturalSize, QSizeF(96, 54));
  EXPECT_FLOAT_EQ(video->nominalFrameRate, 30.0f);
  EXPECT_EQ(video->formatDescription, "avc1");
  EXPECT_GT(video->estimatedDataRate, 0.0f);
  EXPECT_EQ(video->sampleCount, 30);
  EXPECT_EQ(video->timeRange, (MediaTimeRange{MediaTime::zero(), MediaTime(600, 600)}));
  EXPECT_EQ(video->timeRange.duration.timescale(), 600);  // the track's own timescale, not a rounded one
  EXPECT_TRUE(asset->tracksWithMediaType(MediaType::Audio).isEmpty());
}

TEST(Asset, VariableFrameRateKeepsTheChosenTimes) {
  TestMovieOptions options;
  options.timescale = 1000;
  options.frameTimes = {0, 40, 100, 250, 260, 700};
  options.lastFrameDuration = 300;
  const auto asset = Asset::openFile(makeScratchMovie("vfr.mp4", options));
  ASSERT_TRUE(asset->isReadable());
  EXPECT_EQ(asset->duration(), MediaTime(1, 1));
  EXPECT_EQ(asset->lastVideoTrack()->sampleCount, 6);
  EXPECT_FLOAT_EQ(asset->lastVideoTrack()->nominalFrameRate, 6.0f);
}

TEST(TestMovies, FramesReadBackWithTheirTimesAndIndices) {
  TestMovieOptions options;
  options.timescale = 90000;
  options.frameTimes = {0, 3003, 6006, 12012, 90000};
  options.allKeyFrames = false;
  const QString path = makeScratchMovie("read-back.mp4", options);
  const auto frames = korva::test::readMovieFrames(path, QSize(32, 32));
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].time, MediaTime(options.frameTimes[i], 90000));
    EXPECT_EQ(korva::test::testFrameIndex(frames[i].image), int(i));
    EXPECT_EQ(frames[i].image.size(), QSize(32, 24));
  }
  EXPECT_TRUE(frames[0].keyFrame);
  EXPECT_FALSE(frames[1].keyFrame);
  EXPECT_EQ(korva::test::testFrameIndex(QImage()), -1);
  QImage between(8, 8, QImage::Format_RGB32);
  between.fill(QColor(38, 82, 126));  // halfway between the levels: no frame's colour
  EXPECT_EQ(korva::test::testFrameIndex(between), -1);
}

TEST(Asset, MissingUnreadableAndVideolessFilesGiveZeroValues) {
  QFile garbage(korva::test::scratchDir() + "/garbage.mp4");
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(QByteArray(4096, '\x5a'));
  garbage.close();
  QFile empty(korva::test::scratchDir() + "/empty.mp4");
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  TestMovieOptions audioOnly;
  audioOnly.videoTrack = false;

  struct Case {
    const char* name;
    std::shared_ptr<const Asset> asset;
    bool readable;
  };
  const Case cases[] = {
      {"missing", Asset::openFile(korva::test::scratchDir() + "/nothing-here.mp4"), false},
      {"garbage", Asset::openFile(garbage.fileName()), false},
      {"empty", Asset::openFile(empty.fileName()), false},
      {"folder", Asset::openFile(korva::test::scratchDir()), false},
      {"not a file URL", Asset::open(QUrl("https://example.invalid/a.mp4")), false},
      {"no URL", Asset::open(QUrl()), false},
      {"audio only", Asset::openFile(makeScratchMovie("audio.mp4", audioOnly)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.asset->isReadable(), c.readable);
    EXPECT_EQ(c.asset->lastVideoTrack(), nullptr);
    if (!c.readable) {
      EXPECT_EQ(c.asset->duration(), MediaTime::zero());
      EXPECT_FALSE(c.asset->errorString().isEmpty());
    }
    ImageGenerator generator(c.asset);
    const auto image = generator.copyImageAtTime(MediaTime::zero());
    ASSERT_FALSE(image.ok());
    EXPECT_FALSE(image.error().message.isEmpty());
  }
  EXPECT_GT(cases[6].asset->duration().seconds(), 0.9);
}
