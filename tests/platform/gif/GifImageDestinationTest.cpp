// Animated GIFs written frame by frame, read back by ffmpeg and ImageMagick.
#include "platform/gif/GifImageDestination.h"

#include "tests/platform/gif/GifDecoders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <sys/stat.h>

#include <numeric>
#include <thread>

using namespace platform::gif;
using namespace gif_test;

namespace {

const QSize kSize(96, 64);

// A picture a quantiser must work for: a smooth gradient, a square that moves with the frame index and
// whose colour tells the index, and a corner that never changes.
QImage sourceFrame(int index) {
  QImage image(kSize, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, kSize.width(), 0);
  gradient.setColorAt(0, QColor(20, 40, 160));
  gradient.setColorAt(1, QColor(230, 200, 60));
  painter.fillRect(image.rect(), gradient);
  painter.fillRect(QRect(0, 0, 20, 20), Qt::white);
  painter.fillRect(QRect(20 + (index * 5) % 60, 30, 16, 16), QColor::fromHsv((index * 37) % 360, 255, 255));
  painter.end();
  return image;
}

QString outputPath(const QString& name) {
  return QDir(korva::test::scratchDir()).filePath(name);
}

GifResult writeGif(const QString& path, int frames, double delay, const GifOptions& options = {}) {
  GifImageDestination destination(path, static_cast<std::size_t>(frames), options);
  destination.setProperties(GifFileProperties{0});
  for (int i = 0; i < frames; ++i) {
    EXPECT_TRUE(destination.addImage(sourceFrame(i), GifFrameProperties{delay}));
  }
  return destination.finalize();
}

} // namespace

// Every decoder must show the source pictures, whether or not unchanged pixels were left out.
TEST(GifImageDestinationTest, DecodersShowTheSourceFramesInOrder) {
  for (const bool optimize : {true, false}) {
    SCOPED_TRACE(optimize ? "optimized" : "whole frames");
    const QString path = outputPath(optimize ? "optimized.gif" : "whole.gif");
    GifOptions options;
    options.optimizeFrames = optimize;
    options.threads = 3;
    const GifResult result = writeGif(path, 24, 0.1, options);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.frames, 24u);

    const auto byFfmpeg = decodeWithFfmpeg(path, kSize);
    const auto byMagick = decodeWithImageMagick(path, kSize);
    ASSERT_EQ(byFfmpeg.size(), 24u);
    ASSERT_EQ(byMagick.size(), 24u);
    for (int i = 0; i < 24; ++i) {
      SCOPED_TRACE(i);
      EXPECT_LT(meanDifference(byFfmpeg[i], sourceFrame(i)), 4.0);
      EXPECT_LT(meanDifference(byMagick[i], byFfmpeg[i]), 0.5); // the same pictures in both
      // The square of this frame sits where it should, in its own colour.
      const QColor expected = QColor::fromHsv((i * 37) % 360, 255, 255);
      const QColor shown = byFfmpeg[i].pixelColor(20 + (i * 5) % 60 + 8, 38);
      EXPECT_LT(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green()) +
                    std::abs(shown.blue() - expected.blue()),
                60);
    }
  }
  // Leaving unchanged pixels out makes the file smaller.
  EXPECT_LT(QFileInfo(outputPath("optimized.gif")).size(), QFileInfo(outputPath("whole.gif")).size());
}

TEST(GifImageDestinationTest, LoopsForeverWithDelaysThatKeepTheClipLength) {
  struct Case {
    double fps;
    int frames;
    int totalHundredths;
  } cases[] = {{30, 30, 100}, {23, 23, 100}, {15, 50, 333}, {10, 7, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    const QString path = outputPath(QString("delays-%1.gif").arg(c.fps));
    ASSERT_TRUE(writeGif(path, c.frames, 1.0 / c.fps).ok);
    const std::vector<int> delays = delaysHundredths(path);
    ASSERT_EQ(delays.size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(std::accumulate(delays.begin(), delays.end(), 0), c.totalHundredths);
    for (int d : delays) {
      EXPECT_NEAR(d, 100.0 / c.fps, 1.0);
    }
    EXPECT_EQ(iterations(path), "0");
  }
}

TEST(GifImageDestinationTest, FileIsCreatedWithTheUsualModeAndReplacesAnOldOne) {
  const QString path = outputPath("mode.gif");
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a gif");
  }
  const mode_t previous = ::umask(022);
  const GifResult result = writeGif(path, 3, 0.5);
  ::umask(previous);
  ASSERT_TRUE(result.ok);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(decodeWithFfmpeg(path, kSize).size(), 3u);
  // No helper file is left beside it.
  EXPECT_EQ(QDir(korva::test::scratchDir()).entryList({"mode.gif*"}, QDir::Files).size(), 1);
}

TEST(GifImageDestinationTest, FailuresAreReportedAndLeaveTheDestinationAlone) {
  // Nothing added.
  const QString empty = outputPath("empty.gif");
  {
    GifImageDestination destination(empty, 0);
    EXPECT_FALSE(destination.addImage(QImage(), GifFrameProperties{}));
    const GifResult result = destination.finalize();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
  }
  EXPECT_FALSE(QFile::exists(empty));

  // A folder that does not exist.
  const QString nowhere = outputPath("missing/folder/out.gif");
  GifImageDestination destination(nowhere, 1);
  EXPECT_FALSE(destination.addImage(sourceFrame(0), GifFrameProperties{}));
  const GifResult result = destination.finalize();
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.contains("missing/folder/out.gif")) << result.error.toStdString();

  // Dropped without finishing: an older file stays as it was.
  const QString kept = outputPath("kept.gif");
  ASSERT_TRUE(writeGif(kept, 2, 0.1).ok);
  const qint64 before = QFileInfo(kept).size();
  {
    GifImageDestination abandoned(kept, 5);
    abandoned.addImage(sourceFrame(0), GifFrameProperties{});
  }
  EXPECT_EQ(QFileInfo(kept).size(), before);
  EXPECT_EQ(QDir(korva::test::scratchDir()).entryList({"kept.gif*"}, QDir::Files).size(), 1);
}

// Frames come from a producer thread; frames of another size are fitted to the first.
TEST(GifImageDestinationTest, ProducerThreadAndOddSizedFrames) {
  const QString path = outputPath("producer.gif");
  GifImageDestination destination(path, 40);
  std::thread producer([&destination] {
    for (int i = 0; i < 40; ++i) {
      const QImage frame = i == 7 ? sourceFrame(i).scaled(kSize * 2) : sourceFrame(i);
      destination.addImage(frame, GifFrameProperties{1.0 / 15});
    }
  });
  producer.join();
  const GifResult result = destination.finalize();
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  const auto frames = decodeWithFfmpeg(path, kSize);
  ASSERT_EQ(frames.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_LT(meanDifference(frames[i], sourceFrame(i)), 5.0) << i;
  }
}
