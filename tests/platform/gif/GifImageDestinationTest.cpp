// Animated GIFs written frame by frame, read back by ffmpeg and ImageMagick.
#include "platform/gif/GifFileWriter.h"
#include "platform/gif/GifFrameDiffer.h"
#include "platform/gif/GifImageDestination.h"
#include "platform/gif/GifLzw.h"
#include "platform/gif/GifQuantizer.h"

#include "tests/platform/gif/GifDecoders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <set>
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

QString outputPath(const QString& name) { return QDir(korva::test::scratchDir()).filePath(name); }

platform::Result<std::size_t> writeGif(const QString& path, int frames, double delay,
                                       const GifOptions& options = {}) {
  GifImageDestination destination(path, static_cast<std::size_t>(frames), options);
  destination.setProperties(GifFileProperties{0});
  for (int i = 0; i < frames; ++i) {
    EXPECT_TRUE(destination.addImage(sourceFrame(i), GifFrameProperties{delay}));
  }
  return destination.finalize();
}

}  // namespace

// Every decoder must show the source pictures, whether or not unchanged pixels were left out.
TEST(GifImageDestinationTest, DecodersShowTheSourceFramesInOrder) {
  for (const bool optimize : {true, false}) {
    SCOPED_TRACE(optimize ? "optimized" : "whole frames");
    const QString path = outputPath(optimize ? "optimized.gif" : "whole.gif");
    GifOptions options;
    options.optimizeFrames = optimize;
    options.threads = 3;
    const platform::Result<std::size_t> result = writeGif(path, 24, 0.1, options);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(*result, 24u);

    const auto byFfmpeg = decodeWithFfmpeg(path, kSize);
    const auto byMagick = decodeWithImageMagick(path, kSize);
    ASSERT_EQ(byFfmpeg.size(), 24u);
    ASSERT_EQ(byMagick.size(), 24u);
    for (int i = 0; i < 24; ++i) {
      SCOPED_TRACE(i);
      EXPECT_LT(meanDifference(byFfmpeg[i], sourceFrame(i)), 4.0);
      EXPECT_LT(meanDifference(byMagick[i], byFfmpeg[i]), 0.5);  // the same pictures in both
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
    ASSERT_TRUE(writeGif(path, c.frames, 1.0 / c.fps).ok());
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
  const platform::Result<std::size_t> result = writeGif(path, 3, 0.5);
  ::umask(previous);
  ASSERT_TRUE(result.ok());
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
    const platform::Result<std::size_t> result = destination.finalize();
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.error().message.isEmpty());
  }
  EXPECT_FALSE(QFile::exists(empty));

  // A folder that does not exist.
  const QString nowhere = outputPath("missing/folder/out.gif");
  GifImageDestination destination(nowhere, 1);
  EXPECT_FALSE(destination.addImage(sourceFrame(0), GifFrameProperties{}));
  const platform::Result<std::size_t> result = destination.finalize();
  EXPECT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message.contains("missing/folder/out.gif"))
      << result.error().message.toStdString();

  // Dropped without finishing: an older file stays as it was.
  const QString kept = outputPath("kept.gif");
  ASSERT_TRUE(writeGif(kept, 2, 0.1).ok());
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
  const platform::Result<std::size_t> result = destination.finalize();
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  const auto frames = decodeWithFfmpeg(path, kSize);
  ASSERT_EQ(frames.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_LT(meanDifference(frames[i], sourceFrame(i)), 5.0) << i;
  }
}

// A few pixels of a colour that the rest of the frame outweighs may come out in a wrong colour; they must
// not stay wrong while the picture holds still, nor may slow drifts below the tolerance pile up.
TEST(GifImageDestinationTest, WrongColoursAreRepairedAndSlowDriftsCaughtUp) {
  // A picture of many colours, none of them green, with three green pixels in its middle.
  QImage picture(kSize, QImage::Format_RGB32);
  for (int y = 0; y < kSize.height(); ++y) {
    for (int x = 0; x < kSize.width(); ++x) {
      picture.setPixelColor(x, y, QColor((x * 37 + y * 11) % 256, (x + y) % 40, (x * 3 + y * 7) % 256));
    }
  }
  const QPoint greens[] = {QPoint(40, 30), QPoint(41, 30), QPoint(40, 31)};
  for (const QPoint& at : greens) {
    picture.setPixelColor(at, QColor(0, 255, 0));
  }
  // A flat square whose grey creeps up one level a frame: each step is below the tolerance.
  auto frame = [&](int i) {
    QImage image = picture;
    QPainter(&image).fillRect(QRect(70, 40, 16, 16), QColor(100 + i, 100 + i, 100 + i));
    return image;
  };
  const QString path = outputPath("repaired.gif");
  constexpr int kFrames = 12;
  {
    GifOptions options;
    options.maximumQuality = 60;  // few colours: the green ones are the first to go
    GifImageDestination destination(path, kFrames, options);
    destination.setProperties(GifFileProperties{0});
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_TRUE(destination.addImage(frame(i), GifFrameProperties{0.1}));
    }
    const platform::Result<std::size_t> result = destination.finalize();
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  }
  const auto frames = decodeWithFfmpeg(path, kSize);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  const QImage& last = frames.back();
  for (const QPoint& at : greens) {
    const QColor shown = last.pixelColor(at);
    EXPECT_LT(shown.red() + std::abs(shown.green() - 255) + shown.blue(), 60) << at.x() << "," << at.y();
  }
  const QColor grey = last.pixelColor(78, 48);
  EXPECT_LT(std::abs(grey.red() - (100 + kFrames - 1)), 8);
}

// The quantiser reports exactly the drawn pixels that came out far off their colour, and the differ draws
// them again in the next frame although the picture did not change.
TEST(GifImageDestinationTest, MisdrawnPixelsAreReportedAndDrawnAgain) {
  QImage picture(QSize(32, 32), QImage::Format_RGBA8888);  // 1024 colours
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      picture.setPixelColor(x, y, QColor(x * 8, y * 8, (x + y) * 4));
    }
  }
  GifRgbaFrame frame;
  frame.rect = QRect(QPoint(8, 4), picture.size());  // as if cut out of a larger canvas
  frame.rgba.assign(picture.constBits(), picture.constBits() + picture.sizeInBytes());
  const GifQuantizer quantizer(0.0f, 4, 1);  // a quality ceiling of 1: a handful of colours for all of them
  const auto indexed = quantizer.quantize(frame);
  ASSERT_TRUE(indexed.ok()) << indexed.error().message.toStdString();
  ASSERT_FALSE(indexed->misdrawn.empty());
  std::set<std::pair<int, int>> misdrawn;
  for (const QPoint& at : indexed->misdrawn) {
    misdrawn.insert({at.x(), at.y()});
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto& shown = indexed->palette[indexed->indices[static_cast<std::size_t>(y * 32 + x)]];
      const QColor source = picture.pixelColor(x, y);
      const int off = std::max({std::abs(shown[0] - source.red()), std::abs(shown[1] - source.green()),
                                std::abs(shown[2] - source.blue())});
      EXPECT_EQ(misdrawn.count({x + 8, y + 4}) == 1, off > 32) << x << "," << y;
    }
  }

  GifFrameDiffer differ(QSize(48, 40), true, 5);
  QImage canvas(48, 40, QImage::Format_RGB32);
  canvas.fill(Qt::gray);
  differ.next(canvas, 10);
  EXPECT_EQ(differ.next(canvas, 10).rect, QRect(0, 0, 1, 1));  // nothing changed
  differ.redrawLater({QPoint(9, 5), QPoint(30, 20)});
  const GifRgbaFrame again = differ.next(canvas, 10);
  EXPECT_EQ(again.rect, QRect(QPoint(9, 5), QPoint(30, 20)));
  const auto alphaAt = [&again](QPoint at) {
    const QPoint local = at - again.rect.topLeft();
    return again.rgba[static_cast<std::size_t>(local.y() * again.rect.width() + local.x()) * 4 + 3];
  };
  EXPECT_EQ(alphaAt(QPoint(9, 5)), 255);
  EXPECT_EQ(alphaAt(QPoint(30, 20)), 255);
  EXPECT_EQ(alphaAt(QPoint(10, 5)), 0);                        // the rest is kept
  EXPECT_EQ(differ.next(canvas, 10).rect, QRect(0, 0, 1, 1));  // and drawn once only
}

// A lone pixel whose change is mostly of hue (a slowly drifting gradient leaves a scatter of them) is
// left out up to the hue tolerance; one beside a pixel that changed outright is drawn, and one left out
// is drawn once it has drifted further from what the canvas shows.
TEST(GifImageDestinationTest, LonePixelsThatOnlyChangeHueAreLeftOut) {
  QImage canvas(32, 16, QImage::Format_RGB32);
  canvas.fill(QColor(128, 128, 128));
  const QColor hue(134, 126, 128);  // 6 levels off in red, the luma under one level
  for (const int hueTolerance : {8, 0}) {
    SCOPED_TRACE(hueTolerance);
    GifFrameDiffer differ(canvas.size(), true, 5, false, hueTolerance);
    differ.next(canvas, 10);
    QImage changed = canvas;
    changed.setPixelColor(3, 3, hue);                      // alone
    changed.setPixelColor(10, 5, QColor(134, 134, 134));   // lighter: changed outright
    changed.setPixelColor(11, 5, hue);                     // beside it
    changed.setPixelColor(20, 10, QColor(137, 124, 128));  // 9 levels off: beyond the hue tolerance
    const GifRgbaFrame frame = differ.next(changed, 10);
    const auto drawn = [&frame](QPoint at) {
      if (!frame.rect.contains(at)) {
        return false;
      }
      const QPoint local = at - frame.rect.topLeft();
      return frame.rgba[static_cast<std::size_t>(local.y() * frame.rect.width() + local.x()) * 4 + 3] != 0;
    };
    EXPECT_EQ(drawn(QPoint(3, 3)), hueTolerance == 0);
    EXPECT_TRUE(drawn(QPoint(10, 5)));
    EXPECT_TRUE(drawn(QPoint(11, 5)));
    EXPECT_TRUE(drawn(QPoint(20, 10)));
    // The pixel drifts on: 12 levels off what the canvas shows, beyond the hue tolerance, it is drawn.
    changed.setPixelColor(3, 3, QColor(140, 124, 128));
    EXPECT_EQ(differ.next(changed, 10).rect, QRect(3, 3, 1, 1));
  }
}

// A change shows at fewer levels where the picture is smooth than in fine detail: a patch that brightens
// by a few levels is drawn over a flat picture and left out of a fine checker, where only a larger change is
// drawn.
TEST(GifImageDestinationTest, ChangesCountAsUnchangedByHowBusyThePictureIsAroundThem) {
  const QSize size(48, 32);
  const auto flat = [](int, int) { return 120; };
  const auto checker = [](int x, int y) { return (x + y) % 2 ? 90 : 150; };
  struct Case {
    const char* name;
    std::function<int(int, int)> level;
    int change;
    bool drawn;
  } cases[] = {{"flat, 4 levels", flat, 4, true},
               {"flat, 2 levels", flat, 2, false},
               {"fine checker, 6 levels", checker, 6, false},
               {"fine checker, 9 levels", checker, 9, false},
               {"fine checker, 10 levels", checker, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        const int v = c.level(x, y);
        picture.setPixelColor(x, y, QColor(v, v, v));
      }
    }
    GifFrameDiffer differ(size, true, 5, false, 0);
    differ.next(picture, 10);
    const QRect patch(16, 8, 12, 12);
    for (int y = patch.top(); y <= patch.bottom(); ++y) {
      for (int x = patch.left(); x <= patch.right(); ++x) {
        const int v = c.level(x, y) + c.change;
        picture.setPixelColor(x, y, QColor(v, v, v));
      }
    }
    const GifRgbaFrame frame = differ.next(picture, 10);
    const QPoint centre(22, 14);
    bool drawn = false;
    if (frame.rect.contains(centre)) {
      const QPoint local = centre - frame.rect.topLeft();
      drawn = frame.rgba[static_cast<std::size_t>(local.y() * frame.rect.width() + local.x()) * 4 + 3] != 0;
    }
    EXPECT_EQ(drawn, c.drawn);
  }
}

// Remapping over the canvas: a handed-out pixel whose colour the canvas already shows (one level off)
// stays see-through and is reported with the colour kept, so the differ compares the next frame with
// that; one the canvas shows far off is drawn.
TEST(GifImageDestinationTest, PixelsTheCanvasAlreadyShowsAreKeptWhenRemappingOverIt) {
  GifRgbaFrame frame;
  frame.rect = QRect(4, 2, 32, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const auto r = static_cast<std::uint8_t>(x * 8);
      const auto g = static_cast<std::uint8_t>(y * 16);
      frame.rgba.insert(frame.rgba.end(), {r, g, 90, 255});
      // The left half of the canvas shows nearly the same colours, the right half others.
      const auto shown = static_cast<std::uint8_t>(x < 16 ? r + 1 : r - 60);
      frame.background.insert(frame.background.end(), {shown, g, 90, 255});
    }
  }
  const GifQuantizer quantizer(0.5f, 4, 90);
  const auto indexed = quantizer.quantize(frame);
  ASSERT_TRUE(indexed.ok()) << indexed.error().message.toStdString();
  ASSERT_GE(indexed->transparentIndex, 0);
  std::set<std::pair<int, int>> kept;
  for (const auto& [at, colour] : indexed->kept) {
    kept.insert({at.x(), at.y()});
    const std::size_t local = static_cast<std::size_t>((at.y() - 2) * 32 + (at.x() - 4)) * 4;
    EXPECT_EQ(colour[0], frame.background[local]);
  }
  int keptLeft = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool seeThrough =
          indexed->indices[static_cast<std::size_t>(y * 32 + x)] == indexed->transparentIndex;
      EXPECT_EQ(seeThrough, kept.count({x + 4, y + 2}) == 1) << x << "," << y;
      if (x >= 16) {
        EXPECT_FALSE(seeThrough) << x << "," << y;
      } else {
        keptLeft += seeThrough ? 1 : 0;
      }
    }
  }
  EXPECT_GT(keptLeft, 16 * 16 / 2);
}

// A palette of 66 entries (63 greys, two more colours and the see-through entry) needs a table of 128.
// Two colours beside greys, drawn in a pixel each, give way to those greys and the table halves; two far
// from every grey, drawn in many pixels, would cost too much, and neither they nor greys are dropped.
TEST(GifImageDestinationTest, APaletteJustAboveAPowerOfTwoLosesItsLeastNeededColours) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 3> extra[2];
    int extraPixels;
    bool trimmed;
  } cases[] = {{"beside greys, a pixel each", {{130, 131, 129}, {62, 63, 61}}, 2, true},
               {"far from greys, many pixels", {{200, 60, 60}, {60, 200, 60}}, 300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kWidth = 36;
    constexpr int kPixels = kWidth * 35;
    GifIndexedFrame frame;
    frame.rect = QRect(0, 0, kWidth, kPixels / kWidth);
    for (int g = 0; g < 63; ++g) {
      const auto v = static_cast<std::uint8_t>(g * 4);
      frame.palette.push_back({v, v, v});
    }
    frame.palette.push_back(c.extra[0]);
    frame.palette.push_back(c.extra[1]);
    frame.transparentIndex = 65;
    frame.palette.push_back({0, 0, 0});
    GifRgbaFrame source;
    source.rect = frame.rect;
    for (int p = 0; p < kPixels; ++p) {
      std::array<std::uint8_t, 4> rgba{0, 0, 0, 0};
      int index = 65;
      if (p % 10 == 9) {
        source.hasTransparency = true;
      } else if (p % 10 < 2 && p / 10 < c.extraPixels / 2) {
        index = 63 + p % 2;
        const auto& e = c.extra[p % 2];
        rgba = {e[0], e[1], e[2], 255};
      } else {
        index = (p / 10) % 63;
        const auto v = static_cast<std::uint8_t>(std::clamp(index * 4 + (p % 2 ? 1 : -1), 0, 255));
        rgba = {v, v, v, 255};
      }
      frame.indices.push_back(static_cast<std::uint8_t>(index));
      source.rgba.insert(source.rgba.end(), rgba.begin(), rgba.end());
    }
    const GifIndexedFrame given = frame;
    trimPaletteToPowerOfTwo(frame, source);
    if (!c.trimmed) {
      EXPECT_EQ(frame.palette, given.palette);
      EXPECT_EQ(frame.indices, given.indices);
      continue;
    }
    ASSERT_EQ(frame.palette.size(), 64u);
    ASSERT_GE(frame.transparentIndex, 0);
    for (int p = 0; p < kPixels; ++p) {
      const std::uint8_t* px = source.rgba.data() + static_cast<std::size_t>(p) * 4;
      const int index = frame.indices[static_cast<std::size_t>(p)];
      EXPECT_EQ(index == frame.transparentIndex, px[3] == 0) << p;
      if (px[3] != 0) {
        const auto& shown = frame.palette[static_cast<std::size_t>(index)];
        EXPECT_LE(
            std::max({std::abs(shown[0] - px[0]), std::abs(shown[1] - px[1]), std::abs(shown[2] - px[2])}), 3)
            << p;
      }
    }
  }
}

// A picture shown again (the way back of a Ping-Pong) is mapped onto the colours found for it the first
// time when they serve it about as well, and gets colours of its own when they do not; either way the
// way back shows the source pictures.
TEST(GifImageDestinationTest, APictureShownAgainReusesItsColoursAndShowsTheSource) {
  const QString path = outputPath("pingpong.gif");
  std::vector<int> order;
  for (int i = 0; i < 12; ++i) {
    order.push_back(i);
  }
  for (int i = 11; i >= 0; --i) {
    order.push_back(i);
  }
  {
    GifOptions options;
    options.threads = 4;
    GifImageDestination destination(path, order.size(), options);
    destination.setProperties(GifFileProperties{0});
    for (const int i : order) {
      ASSERT_TRUE(destination.addImage(sourceFrame(i), GifFrameProperties{0.1}));
    }
    const platform::Result<std::size_t> result = destination.finalize();
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  }
  const auto frames = decodeWithFfmpeg(path, kSize);
  ASSERT_EQ(frames.size(), order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_LT(meanDifference(frames[k], sourceFrame(order[k])), 4.0);
  }

  // The quantiser itself: the colours of the same picture serve; two colours for a gradient do not.
  GifRgbaFrame frame;
  frame.rect = QRect(QPoint(0, 0), kSize);
  const QImage picture = sourceFrame(3).convertToFormat(QImage::Format_RGBA8888);
  frame.rgba.assign(picture.constBits(), picture.constBits() + picture.sizeInBytes());
  const GifQuantizer quantizer(0.5f, 4, 90);
  GifPalette own;
  const auto first = quantizer.quantize(frame, nullptr, &own);
  ASSERT_TRUE(first.ok()) << first.error().message.toStdString();
  ASSERT_GE(own.meanSquaredError, 0.0);
  GifPalette reused;
  const auto again = quantizer.quantize(frame, &own, &reused);
  ASSERT_TRUE(again.ok()) << again.error().message.toStdString();
  EXPECT_EQ(reused.colours, own.colours);
  const GifPalette poor{{{0, 0, 0, 255}, {255, 255, 255, 255}}, own.meanSquaredError};
  GifPalette replaced;
  const auto replacedResult = quantizer.quantize(frame, &poor, &replaced);
  ASSERT_TRUE(replacedResult.ok()) << replacedResult.error().message.toStdString();
  EXPECT_GT(replaced.colours.size(), 2u);
}

namespace {

std::uint32_t nextRandom(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// One frame of palette indices written through the file writer as compressIndices packs it.
bool writeCompressed(const QString& path, const GifIndexedFrame& frame) {
  GifFileWriter writer(path);
  return writer.begin(frame.rect.size(), 0) && writer.writeFrame(frame) && writer.commit();
}

// Every decoder shows exactly the palette colours of `indices`.
void expectShows(const QString& path, const GifIndexedFrame& frame) {
  const auto byFfmpeg = decodeWithFfmpeg(path, frame.rect.size());
  const auto byMagick = decodeWithImageMagick(path, frame.rect.size());
  ASSERT_EQ(byFfmpeg.size(), 1u);
  ASSERT_EQ(byMagick.size(), 1u);
  int wrong = 0;
  for (int y = 0; y < frame.rect.height(); ++y) {
    for (int x = 0; x < frame.rect.width(); ++x) {
      const auto& c = frame.palette[frame.indices[static_cast<std::size_t>(y * frame.rect.width() + x)]];
      const QRgb expected = qRgb(c[0], c[1], c[2]);
      wrong += (byFfmpeg[0].pixel(x, y) & 0xffffff) != (expected & 0xffffff) ? 1 : 0;
      wrong += (byMagick[0].pixel(x, y) & 0xffffff) != (expected & 0xffffff) ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A shaded ball over a gradient sky, its centre `x` across: colours a lossy compressor may trade.
QImage ballOverSky(QSize size, qreal x) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(40, 70, 120));
  sky.setColorAt(1, QColor(200, 120, 80));
  painter.fillRect(image.rect(), sky);
  const QPointF centre(x, 60);
  QRadialGradient ball(centre, 36);
  ball.setColorAt(0, QColor(255, 230, 90));
  ball.setColorAt(1, QColor(220, 60, 140));
  painter.setPen(Qt::NoPen);
  painter.setBrush(ball);
  painter.drawEllipse(centre, 36, 36);
  return image;
}

// How far a decoded picture is from its source: the largest difference in a channel, and the pixels more
// than 8 levels off in one.
struct Difference {
  int worst = 0;
  int off = 0;
};

Difference differenceFrom(const QImage& shown, const QImage& source) {
  Difference difference;
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      const QColor a = shown.pixelColor(x, y);
      const QColor b = source.pixelColor(x, y);
      const int d = std::max(
          {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
      difference.worst = std::max(difference.worst, d);
      difference.off += d > 8 ? 1 : 0;
    }
  }
  return difference;
}

}  // namespace

// The compressor's codes decode back to the very indices it was given: the smallest code size, growing
// code widths, the table cleared and refilled many times, and runs that use a code as soon as it is made.
TEST(GifImageDestinationTest, CompressedIndicesDecodeExactly) {
  struct Case {
    const char* name;
    QSize size;
    int colours;
    std::function<int(int x, int y, std::uint32_t& random)> index;
  } cases[] = {{"one colour", QSize(40, 30), 1, [](int, int, std::uint32_t&) { return 0; }},
               {"checker of two", QSize(33, 17), 2, [](int x, int y, std::uint32_t&) { return (x + y) % 2; }},
               {"noise of 256", QSize(320, 240), 256,
                [](int, int, std::uint32_t& random) { return static_cast<int>(nextRandom(random) % 256); }},
               {"noise of 5", QSize(301, 211), 5,
                [](int, int, std::uint32_t& random) { return static_cast<int>(nextRandom(random) % 5); }},
               {"runs growing by one", QSize(500, 120), 4, [](int x, int y, std::uint32_t&) {
                  const int at = y * 500 + x;
                  const int run = static_cast<int>(std::sqrt(2.0 * at));
                  return run % 4 == 3 ? 3 : (run % 3);
                }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifIndexedFrame frame;
    frame.rect = QRect(QPoint(0, 0), c.size);
    for (int i = 0; i < c.colours; ++i) {
      frame.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>((i * 7) % 256)});
    }
    std::uint32_t random = 12345;
    for (int y = 0; y < c.size.height(); ++y) {
      for (int x = 0; x < c.size.width(); ++x) {
        frame.indices.push_back(static_cast<std::uint8_t>(c.index(x, y, random)));
      }
    }
    const std::vector<std::uint8_t> given = frame.indices;
    frame.compressed = compressIndices(frame.indices, c.size.width(), frame.palette, -1, 0);
    EXPECT_EQ(frame.indices, given);
    const QString path = outputPath(QStringLiteral("lzw-%1.gif").arg(QLatin1String(c.name)));
    ASSERT_TRUE(writeCompressed(path, frame));
    expectShows(path, frame);
    // Each table size on its own, cleared while its codes are 9 to 12 bits wide; the smallest is kept.
    std::size_t smallest = std::numeric_limits<std::size_t>::max();
    std::size_t whole = 0;
    for (const int limit : {4095, 2047, 1023, 511}) {
      SCOPED_TRACE(limit);
      GifIndexedFrame alone = frame;
      alone.compressed = compressIndicesWithTable(alone.indices, c.size.width(), alone.palette, -1, 0, limit);
      if (limit != 511) {
        smallest = std::min(smallest, alone.compressed.size());
      }
      if (limit == 4095) {
        whole = alone.compressed.size();
      }
      const QString tablePath =
          outputPath(QStringLiteral("lzw-%1-%2.gif").arg(QLatin1String(c.name)).arg(limit));
      ASSERT_TRUE(writeCompressed(tablePath, alone));
      expectShows(tablePath, alone);
    }
    EXPECT_LE(frame.compressed.size(), smallest);
    if (QLatin1String(c.name) == QLatin1String("noise of 256")) {
      EXPECT_LT(frame.compressed.size(), whole);  // few strings worth keeping: a smaller table wins
    }
  }
}

// Strings that come back long after the table filled: a table kept once full (cleared again where a fresh
// one pays) codes them in fewer bytes than any table cleared at a fixed size, with or without loss, and
// every decoder shows the same pixels.
TEST(GifImageDestinationTest, FullTableKeptWhileItPays) {
  struct Case {
    const char* name;
    QSize size;
    int colours;
    int lossiness;
    std::function<int(int x, int y)> index;
  };
  std::uint32_t random = 4242;
  std::vector<int> rowA(300), rowB(300), bits(4099);
  for (auto* row : {&rowA, &rowB}) {
    for (int& index : *row) {
      index = static_cast<int>(nextRandom(random) % 64);
    }
  }
  for (int& bit : bits) {
    bit = static_cast<int>(nextRandom(random) % 2);
  }
  const Case cases[] = {{"one row of noise again and again", QSize(300, 200), 64, 0,
                         [&](int x, int) { return rowA[static_cast<std::size_t>(x)]; }},
                        {"one row of noise, then another", QSize(300, 240), 64, 0,
                         [&](int x, int y) { return (y < 120 ? rowA : rowB)[static_cast<std::size_t>(x)]; }},
                        {"two colours, a long run of them again", QSize(256, 300), 2, 0,
                         [&](int x, int y) { return bits[static_cast<std::size_t>((y * 256 + x) % 4099)]; }},
                        {"greys of one row again, with loss", QSize(300, 200), 64, 6,
                         [&](int x, int) { return rowA[static_cast<std::size_t>(x)]; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifIndexedFrame frame;
    frame.rect = QRect(QPoint(0, 0), c.size);
    for (int i = 0; i < c.colours; ++i) {
      const auto level = static_cast<std::uint8_t>(i * 4);
      frame.palette.push_back(c.lossiness > 0
                                  ? std::array<std::uint8_t, 3>{level, level, level}
                                  : std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(i),
                                                                static_cast<std::uint8_t>(255 - i),
                                                                static_cast<std::uint8_t>(i * 7)});
    }
    for (int y = 0; y < c.size.height(); ++y) {
      for (int x = 0; x < c.size.width(); ++x) {
        frame.indices.push_back(static_cast<std::uint8_t>(c.index(x, y)));
      }
    }
    // The smallest a table cleared at a fixed size makes of the same colours.
    std::size_t fixedTables = std::numeric_limits<std::size_t>::max();
    std::vector<std::uint8_t> drawn = frame.indices;
    if (c.lossiness > 0) {
      fixedTables =
          compressIndicesWithTable(drawn, c.size.width(), frame.palette, -1, c.lossiness, 4095).size();
    } else {
      for (const int limit : {4095, 2047, 1023}) {
        std::vector<std::uint8_t> copy = frame.indices;
        fixedTables = std::min(
            fixedTables, compressIndicesWithTable(copy, c.size.width(), frame.palette, -1, 0, limit).size());
      }
    }
    frame.compressed = compressIndices(frame.indices, c.size.width(), frame.palette, -1, c.lossiness);
    EXPECT_EQ(frame.indices, drawn);
    EXPECT_LT(frame.compressed.size(), fixedTables);
    const QString path = outputPath(QStringLiteral("lzw-kept-%1.gif").arg(QLatin1String(c.name)));
    ASSERT_TRUE(writeCompressed(path, frame));
    expectShows(path, frame);
  }
}

// With a loss allowed, pixels change only to a colour near the one they were given and within the colours
// given around them: flat patches and see-through pixels stay as they were, and the file shows the colours
// reported.
TEST(GifImageDestinationTest, LossyCompressionMovesOnlyDitheredPixelsANearColour) {
  const QSize size(200, 120);
  constexpr int kLossiness = 6;
  GifIndexedFrame frame;
  frame.rect = QRect(QPoint(0, 0), size);
  for (int i = 0; i < 64; ++i) {  // greys four levels apart, then see-through
    const auto level = static_cast<std::uint8_t>(i * 4);
    frame.palette.push_back({level, level, level});
  }
  frame.palette.push_back({0, 0, 0});
  const int transparent = 64;
  std::uint32_t random = 777;
  // A dithered ramp on the left; on the right a flat grey above black and white stripes.
  const auto area = [](int x, int y) { return x < 100 ? 0 : (y < 60 ? 1 : 2); };
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      int index = 0;
      switch (area(x, y)) {
        case 0:  // a horizontal ramp dithered between neighbouring greys, with see-through specks
          index = nextRandom(random) % 23 == 0
                      ? transparent
                      : std::min(63, x * 63 / 100 + static_cast<int>(nextRandom(random) % 2));
          break;
        case 1:
          index = 40;
          break;
        default:  // black and white in stripes four pixels wide
          index = (x / 4) % 2 ? 63 : 0;
      }
      frame.indices.push_back(static_cast<std::uint8_t>(index));
    }
  }
  const std::vector<std::uint8_t> given = frame.indices;
  // Against the tables the loss is taken on, without it (a table kept once full gains little from loss).
  std::size_t lossless = std::numeric_limits<std::size_t>::max();
  for (const int limit : {4095, 2047, 1023}) {
    std::vector<std::uint8_t> copy = given;
    lossless = std::min(
        lossless, compressIndicesWithTable(copy, size.width(), frame.palette, transparent, 0, limit).size());
  }
  frame.compressed = compressIndices(frame.indices, size.width(), frame.palette, transparent, kLossiness);
  EXPECT_LT(frame.compressed.size(), lossless * 3 / 4);

  int moved = 0;
  std::set<int> movedAt;
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      const std::size_t p = static_cast<std::size_t>(y * size.width() + x);
      if (frame.indices[p] == given[p]) {
        continue;
      }
      ++moved;
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_NE(given[p], transparent);
      EXPECT_NE(frame.indices[p], transparent);
      // Greys: the level moved by at most the lossiness, within the levels given around the pixel.
      const int level = frame.palette[frame.indices[p]][0];
      EXPECT_LE(std::abs(level - frame.palette[given[p]][0]), kLossiness);
      int lowest = 255, highest = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= size.width() || ny >= size.height()) {
            continue;
          }
          const int around = given[static_cast<std::size_t>(ny * size.width() + nx)];
          if (around != transparent) {
            lowest = std::min<int>(lowest, frame.palette[around][0]);
            highest = std::max<int>(highest, frame.palette[around][0]);
          }
        }
      }
      EXPECT_GE(level, lowest);
      EXPECT_LE(level, highest);
      EXPECT_LT(lowest, highest);  // never inside a flat patch
      movedAt.insert(area(x, y));
    }
  }
  EXPECT_EQ(movedAt.count(0), 1u);
  EXPECT_GT(moved, 0);
  const QString path = outputPath("lzw-lossy.gif");
  ASSERT_TRUE(writeCompressed(path, frame));
  expectShows(path, frame);
}

// A shaded ball moves over a gradient, then stops. While it moves the compressor may draw its pixels in
// near colours; once the picture holds still, those are drawn again, so the still picture comes out about
// as close to its source as it does without any trade.
TEST(GifImageDestinationTest, ColoursTradedForBytesAreMadeGoodOnceThePictureHoldsStill) {
  const QSize size(160, 120);
  const auto picture = [&size](int i) { return ballOverSky(size, 40 + 6 * std::min(i, 10)); };
  // Moving for ten frames, then still for longer than the frames the pixels to draw again take to reach
  // the differ (a worker reports them once it has compressed their frame).
  constexpr int kFrames = 40;
  struct Written {
    int lastOff;
  };
  const auto write = [&](int lossiness) {
    const QString path = outputPath(QStringLiteral("traded-%1.gif").arg(lossiness));
    GifOptions options;
    options.lossiness = lossiness;
    options.maximumQuality = 100;  // the same colours found with and without the trade
    options.threads = 1;
    GifImageDestination destination(path, kFrames, options);
    destination.setProperties(GifFileProperties{0});
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(destination.addImage(picture(i), GifFrameProperties{0.1}));
    }
    EXPECT_TRUE(destination.finalize().ok());
    const auto frames = decodeWithFfmpeg(path, size);
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_LT(meanDifference(frames[i], picture(static_cast<int>(i))), 4.0) << i;
    }
    // Pixels of the still picture more than 8 levels off in a channel.
    return Written{frames.empty() ? 0 : differenceFrom(frames.back(), picture(kFrames - 1)).off};
  };
  const Written exact = write(0);
  const Written traded = write(12);
  EXPECT_LE(traded.lastOff, exact.lastOff + 4);  // left as traded, some fifteen pixels stay off
}

// The same ball, in clips too short for the reports of pixels to draw again to come back from the workers
// before the end: the picture the clip ends on must still come out as close to its source everywhere as
// it does without any trade, whether the ball moves up to the last frame or stops a few frames before.
TEST(GifImageDestinationTest, TheLastPictureShowsNoColourTradedForBytes) {
  const QSize size(160, 120);
  constexpr int kMoving = 8;
  const auto picture = [&size](int i) { return ballOverSky(size, 40 + 6 * std::min(i, kMoving - 1)); };
  const auto write = [&](int frames, int lossiness) {
    const QString path = outputPath(QStringLiteral("ends-%1-%2.gif").arg(frames).arg(lossiness));
    GifOptions options;
    options.lossiness = lossiness;
    options.maximumQuality = 100;  // the same colours found with and without the trade
    options.threads = 4;
    GifImageDestination destination(path, frames, options);
    destination.setProperties(GifFileProperties{0});
    for (int i = 0; i < frames; ++i) {
      EXPECT_TRUE(destination.addImage(picture(i), GifFrameProperties{0.1}));
    }
    EXPECT_TRUE(destination.finalize().ok());
    // The clip keeps its frames and its length.
    EXPECT_EQ(delaysHundredths(path), std::vector<int>(static_cast<std::size_t>(frames), 10));
    const auto decoded = decodeWithFfmpeg(path, size);
    if (decoded.size() != static_cast<std::size_t>(frames)) {
      ADD_FAILURE() << decoded.size() << " frames";
      return Difference{255, size.width() * size.height()};
    }
    return differenceFrom(decoded.back(), picture(frames - 1));
  };
  for (const int stillFrames : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << stillFrames << " still frames");
    const Difference exact = write(kMoving + stillFrames, 0);
    const Difference traded = write(kMoving + stillFrames, 12);
    EXPECT_LE(traded.worst, exact.worst + 2);
    EXPECT_LE(traded.off, exact.off + 2);
  }
}

// The same frames make the same file whatever the number of workers and however busy the machine keeps
// them: what the workers report back (pixels to draw again, colours the canvas kept) must be applied at a
// fixed point of the clip, not whenever it happens to arrive.
TEST(GifImageDestinationTest, TheSameFramesMakeTheSameFileWithAnyNumberOfWorkersAndAnyLoad) {
  const QSize size(120, 90);
  // A ball that moves over a gradient (colours traded for bytes, pixels drawn again), with a patch whose
  // colour jumps every frame (pixels far off the palette made for the rest).
  const auto picture = [&size](int i) {
    QImage image = ballOverSky(size, 30 + 4 * i);
    QPainter(&image).fillRect(QRect(100, 75, 6, 5), QColor::fromHsv((i * 71) % 360, 255, 255));
    return image;
  };
  constexpr int kFrames = 20;
  const auto write = [&](const QString& path, int threads, bool overCanvas) {
    GifOptions options;
    options.threads = threads;
    options.remapOverCanvas = overCanvas;
    GifImageDestination destination(path, kFrames, options);
    destination.setProperties(GifFileProperties{0});
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_TRUE(destination.addImage(picture(i), GifFrameProperties{1.0 / 15}));
    }
    EXPECT_TRUE(destination.finalize().ok());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // Threads that keep every core busy while the GIF is written.
  class Load {
   public:
    explicit Load(bool on) {
      for (unsigned i = 0; on && i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
        m_threads.emplace_back([this] {
          std::uint32_t state = 1;
          while (!m_stop.load(std::memory_order_relaxed)) {
            nextRandom(state);
          }
        });
      }
    }
    ~Load() {
      m_stop = true;
      for (auto& thread : m_threads) {
        thread.join();
      }
    }

   private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
  };

  for (const bool overCanvas : {false, true}) {
    SCOPED_TRACE(overCanvas ? "remapped over the canvas" : "default options");
    const QString first = outputPath(QStringLiteral("same-%1.gif").arg(overCanvas));
    const QByteArray reference = write(first, 1, overCanvas);
    ASSERT_FALSE(reference.isEmpty());
    for (const bool loaded : {false, true}) {
      const Load load(loaded);
      for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << threads << " workers" << (loaded ? ", loaded" : ""));
        const QByteArray bytes = write(outputPath(QStringLiteral("same-again.gif")), threads, overCanvas);
        EXPECT_EQ(bytes.size(), reference.size());
        EXPECT_TRUE(bytes == reference);
      }
    }
    const auto frames = decodeWithFfmpeg(first, size);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
      EXPECT_LT(meanDifference(frames[static_cast<std::size_t>(i)], picture(i)), 4.0) << i;
    }
  }
}

namespace {

// A frame of the given size whose pixels take `colour` where `drawn` says so and are see-through elsewhere.
GifRgbaFrame cutOut(QSize size, const std::function<bool(int, int)>& drawn,
                    const std::function<std::array<std::uint8_t, 3>(int, int)>& colour) {
  GifRgbaFrame frame;
  frame.rect = QRect(QPoint(0, 0), size);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      if (drawn(x, y)) {
        const auto c = colour(x, y);
        frame.rgba.insert(frame.rgba.end(), {c[0], c[1], c[2], 255});
      } else {
        frame.rgba.insert(frame.rgba.end(), {0, 0, 0, 0});
        frame.hasTransparency = true;
      }
    }
  }
  return frame;
}

}  // namespace

// Dithering spreads a pixel's error over its drawn neighbours. Pixels that lie scattered among see-through
// ones (grain, a slow drift) have none to spread it to: they come out the same with dithering asked for as
// without, while the same colours drawn side by side are dithered.
TEST(GifImageDestinationTest, ScatteredPixelsAreNotDithered) {
  const QSize size(96, 64);
  // Far more colours than a palette holds.
  const auto noise = [](int x, int y) {
    std::uint32_t state = static_cast<std::uint32_t>(y * 1000 + x + 1);
    const std::uint32_t random = nextRandom(state);
    return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(random),
                                       static_cast<std::uint8_t>(random >> 8),
                                       static_cast<std::uint8_t>(random >> 16)};
  };
  const auto indices = [](const GifRgbaFrame& frame, float dithering) {
    auto indexed = GifQuantizer(dithering, 4, 100).quantize(frame);
    EXPECT_TRUE(indexed.ok());
    return indexed ? indexed->indices : std::vector<std::uint8_t>();
  };
  const GifRgbaFrame scattered = cutOut(
      size, [](int x, int y) { return (x + y) % 2 == 0; }, noise);
  const GifRgbaFrame whole = cutOut(
      size, [](int, int) { return true; }, noise);
  EXPECT_EQ(indices(scattered, 0.5f), indices(scattered, 0.0f));
  EXPECT_NE(indices(whole, 0.5f), indices(whole, 0.0f));
}

// A frame that draws most of the canvas (a pan, a zoom, a cross-fade) trades its colours for bytes at half
// the lossiness: the moves show over a continuous-tone picture that changes everywhere. (Such a frame is
// not dithered either, so the frames are compared undithered.)
TEST(GifImageDestinationTest, AFrameThatDrawsMostOfTheCanvasTradesHalfAsFar) {
  const QSize size(160, 120);
  const QImage picture = ballOverSky(size, 70).convertToFormat(QImage::Format_RGBA8888);
  GifRgbaFrame frame = cutOut(
      size, [](int, int) { return true; },
      [&picture](int x, int y) {
        const std::uint8_t* px = picture.constScanLine(y) + x * 4;
        return std::array<std::uint8_t, 3>{px[0], px[1], px[2]};
      });
  const auto quantize = [&frame](double canvasShare, int lossiness) {
    frame.canvasShare = canvasShare;
    auto indexed = GifQuantizer(0.0f, 4, 90, lossiness).quantize(frame);
    EXPECT_TRUE(indexed.ok());
    return indexed ? indexed->compressed : std::vector<std::uint8_t>();
  };
  const std::vector<std::uint8_t> sweeping = quantize(0.9, 10);
  EXPECT_EQ(sweeping, quantize(0.2, 5));
  EXPECT_NE(sweeping, quantize(0.2, 10));
}

// A picture that moves as a whole (a pan, a zoom, a cross-fade: nearly every pixel changes a little) is
// drawn by areas where it is smooth: each 8x8 tile whole, once its mean change passes 1.9 levels, or not at
// all, instead of a scatter of the pixels that passed the tolerance; fine detail, which hides a change,
// takes 7 more levels; heavy grain is told apart from such motion.
TEST(GifImageDestinationTest, APictureThatMovesAsAWholeIsDrawnByAreas) {
  const QSize size(48, 32);
  const auto gradient = [](int x, int) { return 100 + x / 4; };
  const auto checker = [](int x, int y) { return (x + y) % 2 ? 90 : 150; };
  // Drawn everywhere, nowhere, or by whole tiles (the tiles of the first 8 columns not, all others); grain
  // is left to the tolerance.
  enum class Drawn { Everywhere, Nowhere, TilesFromColumn8, ByTolerance };
  struct Case {
    const char* name;
    std::function<int(int, int)> level;
    std::function<int(int, int, std::uint32_t&)> change;
    Drawn drawn;
    bool grainy;
  } cases[] = {
      {"smooth, 3 levels brighter", gradient, [](int, int, std::uint32_t&) { return 3; }, Drawn::Everywhere,
       false},
      {"smooth, 1 or 2 levels brighter in the first 8 columns, 2 to 5 beyond", gradient,
       [](int x, int y, std::uint32_t&) { return x < 8 ? 1 + (x + y) % 2 : 2 + (x + 4) * 3 / 48; },
       Drawn::TilesFromColumn8, false},
      {"fine checker, 16 levels brighter", checker, [](int, int, std::uint32_t&) { return 16; },
       Drawn::Nowhere, false},
      {"fine checker, 17 levels brighter", checker, [](int, int, std::uint32_t&) { return 17; },
       Drawn::Everywhere, false},
      {"smooth, new grain of 8 levels", gradient,
       [](int, int, std::uint32_t& random) { return static_cast<int>(nextRandom(random) % 17) - 8; },
       Drawn::ByTolerance, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t random = 7;
    const auto picture = [&](bool changed) {
      QImage image(size, QImage::Format_RGB32);
      for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
          const int v = c.level(x, y) + (changed ? c.change(x, y, random) : 0);
          image.setPixelColor(x, y, QColor(v, v, v));
        }
      }
      return image;
    };
    GifFrameDiffer differ(size, true, 5, false, 10);
    differ.next(picture(false), 10);
    const GifRgbaFrame frame = differ.next(picture(true), 10);
    EXPECT_TRUE(frame.movesAsAWhole);
    EXPECT_EQ(frame.grainy, c.grainy);
    for (int y = 0; c.drawn != Drawn::ByTolerance && y < size.height(); ++y) {
      for (int x = 0; x < size.width(); ++x) {
        bool drawn = false;
        if (frame.rect.contains(QPoint(x, y))) {
          const QPoint local = QPoint(x, y) - frame.rect.topLeft();
          drawn =
              frame.rgba[static_cast<std::size_t>(local.y() * frame.rect.width() + local.x()) * 4 + 3] != 0;
        }
        const bool expected = c.drawn == Drawn::Everywhere || (c.drawn == Drawn::TilesFromColumn8 && x >= 8);
        ASSERT_EQ(drawn, expected) << "at " << x << ", " << y;
      }
    }
  }
}

// Such a picture trades no colours for bytes (its traded pixels would lie all over it), and one that
// carries heavy grain, which hides a palette's error, is reduced with a quality ceiling 10 lower.
TEST(GifImageDestinationTest, APictureThatMovesAsAWholeTradesNoColoursAndHeavyGrainTakesFewer) {
  const QSize size(160, 120);
  const QImage picture = ballOverSky(size, 70).convertToFormat(QImage::Format_RGBA8888);
  const GifRgbaFrame frame = cutOut(
      size, [](int x, int y) { return (x / 8 + y / 8) % 3 != 0; },
      [&picture](int x, int y) {
        const std::uint8_t* px = picture.constScanLine(y) + x * 4;
        return std::array<std::uint8_t, 3>{px[0], px[1], px[2]};
      });
  const auto compressed = [&frame](bool moving, bool grainy, int quality, int lossiness) {
    GifRgbaFrame copy = frame;
    copy.movesAsAWhole = moving;
    copy.grainy = grainy;
    auto indexed = GifQuantizer(0.0f, 4, quality, lossiness).quantize(copy);
    EXPECT_TRUE(indexed.ok());
    return indexed ? indexed->compressed : std::vector<std::uint8_t>();
  };
  EXPECT_EQ(compressed(true, false, 90, 10), compressed(false, false, 90, 0));
  EXPECT_NE(compressed(false, false, 90, 10), compressed(false, false, 90, 0));
  EXPECT_EQ(compressed(true, true, 90, 10), compressed(false, false, 80, 0));
  EXPECT_NE(compressed(true, true, 90, 10), compressed(true, false, 90, 10));
}
