#include "platform/media/core/Asset.h"
#include "platform/media/core/ImageGenerator.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

using namespace platform::media;
using korva::test::TestMovieOptions;

TEST(ImageGenerator, ExactToleranceGivesTheFrameShownAtEachTime) {
  TestMovieOptions options;
  options.timescale = 1000;
  options.frameTimes = {0, 40, 100, 250, 260, 700};  // variable rate
  options.lastFrameDuration = 300;
  ImageGenerator generator(korva::test::openScratchMovie("vfr.mp4", options));
  generator.setRequestedTimeToleranceBefore(MediaTime::zero());
  generator.setRequestedTimeToleranceAfter(MediaTime::zero());

  struct Case {
    MediaTime at;
    int frame;
    MediaTime actual;
  };
  const Case cases[] = {
      {MediaTime::zero(), 0, MediaTime(0, 1000)},
      {MediaTime(39, 1000), 0, MediaTime(0, 1000)},
      {MediaTime(40, 1000), 1, MediaTime(40, 1000)},
      {MediaTime(1, 4), 3, MediaTime(250, 1000)},  // another timescale, same instant
      {MediaTime(259, 1000), 3, MediaTime(250, 1000)},
      {MediaTime(26, 100), 4, MediaTime(260, 1000)},
      {MediaTime(699, 1000), 4, MediaTime(260, 1000)},
      {MediaTime(7, 10), 5, MediaTime(700, 1000)},
      {MediaTime(5, 1), 5, MediaTime(700, 1000)},   // past the end: the last frame
      {MediaTime(1, 10), 2, MediaTime(100, 1000)},  // going back after going forward
      {MediaTime(-1, 1), 0, MediaTime(0, 1000)},    // before the start: the first frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.seconds());
    const auto image = generator.copyImageAtTime(c.at);
    ASSERT_TRUE(image.ok()) << image.error().message.toStdString();
    ASSERT_FALSE(image->image.isNull());
    EXPECT_EQ(korva::test::testFrameIndex(image->image), c.frame);
    EXPECT_EQ(image->actualTime, c.actual);
    EXPECT_EQ(image->image.size(), QSize(64, 48));
  }
}

TEST(ImageGenerator, DefaultToleranceTakesTheKeyFrameBefore) {
  TestMovieOptions options;
  options.frameCount = 30;
  options.fps = 10;
  options.allKeyFrames = false;  // key frames at 0 and 12 and 24
  ImageGenerator generator(korva::test::openScratchMovie("gop.mp4", options));
  EXPECT_EQ(korva::test::testFrameIndex(generator.copyImageAtTime(MediaTime(15, 10))->image), 12);
  generator.setRequestedTimeToleranceBefore(MediaTime::zero());
  generator.setRequestedTimeToleranceAfter(MediaTime::zero());
  EXPECT_EQ(korva::test::testFrameIndex(generator.copyImageAtTime(MediaTime(15, 10))->image), 15);
}

TEST(ImageGenerator, FitsWithinTheMaximumSizeKeepingProportions) {
  TestMovieOptions options;
  options.width = 640;
  options.height = 360;
  options.frameCount = 2;
  const auto asset = korva::test::openScratchMovie("wide.mp4", options);
  struct Case {
    QSize maximum;
    QSize expected;
  };
  const Case cases[] = {
      {QSize(250, 250), QSize(250, 141)}, {QSize(100, 1000), QSize(100, 56)},
      {QSize(1000, 90), QSize(160, 90)},  {QSize(2000, 2000), QSize(640, 360)},  // never scaled up
      {QSize(), QSize(640, 360)},
  };
  for (const Case& c : cases) {
    ImageGenerator generator(asset);
    generator.setMaximumSize(c.maximum);
    const auto image = generator.copyImageAtTime(MediaTime::zero());
    EXPECT_EQ(image->image.size(), c.expected) << c.maximum.width() << "x" << c.maximum.height();
    EXPECT_EQ(korva::test::testFrameIndex(image->image), 0);
  }
}

// The pixel converter's vector code writes in blocks; the picture it draws into must leave room for
// that at every width (a 200 x 120 thumbnail once overran its buffer and corrupted the heap).
TEST(ImageGenerator, ConvertsAtWidthsThatAreNotMultiplesOfTheVectorBlock) {
  for (const QSize size : {QSize(200, 120), QSize(162, 98), QSize(250, 142), QSize(34, 18)}) {
    TestMovieOptions options;
    options.width = size.width();
    options.height = size.height();
    options.frameCount = 1;
    const auto asset =
        korva::test::openScratchMovie(QStringLiteral("width-%1.mp4").arg(size.width()), options);
    for (const QSize maximum : {QSize(), QSize(250, 250), QSize(61, 61)}) {
      ImageGenerator generator(asset);
      generator.setMaximumSize(maximum);
      const auto image = generator.copyImageAtTime(MediaTime::zero());
      ASSERT_TRUE(image.ok()) << size.width();
      ASSERT_FALSE(image->image.isNull()) << size.width();
      EXPECT_EQ(korva::test::testFrameIndex(image->image), 0) << size.width();
    }
  }
}

TEST(ImageGenerator, AppliesTheTrackTransformOnlyWhenAsked) {
  TestMovieOptions options;
  options.width = 320;
  options.height = 240;
  options.frameCount = 1;
  options.rotationDegrees = 90;
  const auto asset = korva::test::openScratchMovie("rotated.mp4", options);
  ASSERT_NE(asset->lastVideoTrack(), nullptr);
  EXPECT_EQ(asset->lastVideoTrack()->naturalSize, QSizeF(320, 240));
  EXPECT_TRUE(asset->lastVideoTrack()->preferredTransform.isRotating());

  ImageGenerator plain(asset);
  EXPECT_EQ(plain.copyImageAtTime(MediaTime::zero())->image.size(), QSize(320, 240));
  ImageGenerator turned(asset);
  turned.setAppliesPreferredTrackTransform(true);
  turned.setMaximumSize(QSize(120, 120));
  const auto image = turned.copyImageAtTime(MediaTime::zero());
  EXPECT_EQ(image->image.size(), QSize(90, 120));  // upright, then fitted
  EXPECT_EQ(korva::test::testFrameIndex(image->image), 0);
}
