// Runs on a real display; the same tests run again with a device pixel ratio of 2 (see CMakeLists.txt).
#include "editor/player/VQPlayerView.h"
#include "platform/media/core/Asset.h"
#include "platform/media/player/Player.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"
#include "ui/palette/KORVAColors.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace platform::media;
using korva::test::waitUntil;

namespace {

// 4:3 pictures, 10 frames at 10 fps.
std::shared_ptr<PlayerItem> item() {
  // The movie is written only on the first call and its path kept in a static; every call after
  // that reuses the file but opens a new Asset and wraps it in a new PlayerItem, so each player
  // gets its own item.
  static const QString path = [] {
    const QString file = korva::test::scratchDir() + "/view.mp4";
    korva::test::TestMovieOptions options;
    options.width = 320;
    options.height = 240;
    options.frameCount = 10;
    options.fps = 10;
    QString error;
    EXPECT_TRUE(korva::test::makeTestMovie(file, options, &error)) << error.toStdString();
    return file;
  }();
  return std::make_shared<PlayerItem>(Asset::openFile(path));
}

// Records the rect and item time of the last overlay paint, so tests can check both. The 4 x 4
// white square at the picture's top-left is what the pixel check at device topLeft + (1, 1) looks
// for.
class OverlayView : public VQPlayerView {
 public:
  MediaTime overlayTime;
  QRectF overlayRect;
  int overlayPaints = 0;

 protected:
  void paintOverlay(QPainter& painter, const QRectF& videoRect, const MediaTime& itemTime) override {
    overlayTime = itemTime;
    overlayRect = videoRect;
    ++overlayPaints;
    painter.fillRect(QRectF(videoRect.topLeft(), QSizeF(4, 4)), Qt::white);
  }
};

// What the display shows of the view, in device pixels.
QImage onScreen(QWidget& view) {
  // grabWindow works in device pixels, so at a ratio of 2 the image is twice the view's logical
  // size. Converting to RGB32 lets pixels be compared as opaque QColors.
  return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Each edge is rounded on its own, and one is taken off right and bottom because QRect's right()
// and bottom() are inclusive. Example: logical x 66.667 .. 333.333 at ratio 1 gives left 67 and
// right 332, a width of 266; at ratio 2 it gives 133 .. 666, a width of 534.
QRect deviceRect(const QRectF& logical, qreal ratio) {
  return QRect(
      QPoint(int(std::lround(logical.left() * ratio)), int(std::lround(logical.top() * ratio))),
      QPoint(int(std::lround(logical.right() * ratio)) - 1, int(std::lround(logical.bottom() * ratio)) - 1));
}

void showAndWait(QWidget& view, QSize size) {
  view.resize(size);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, korva::test::kWindowWaitMs));
}

}  // namespace

TEST(VQPlayerView, PictureIsAspectFittedWithDarkGreyAround) {
  struct Case {
    QSize view;
    QRectF video;
  };
  // The movie is 4:3. At 400 x 200 the height limits it: the width is 200 * 4 / 3 = 266.667,
  // centred at x = (400 - 266.667) / 2. At 200 x 400 the width limits it: the height is 150,
  // centred at y = (400 - 150) / 2 = 125.
  const Case cases[] = {
      {QSize(400, 200), QRectF(400 / 2.0 - 133.33333, 0, 266.66667, 200)},  // pillar box
      {QSize(200, 400), QRectF(0, 125, 200, 150)},                          // letter box
      {QSize(320, 240), QRectF(0, 0, 320, 240)},                            // exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view.width());
    Player player;
    player.replaceCurrentItem(item());
    OverlayView view;
    EXPECT_TRUE(view.videoRect().isNull());  // nothing to show before a player is set
    showAndWait(view, c.view);
    // The spy is created before setPlayer, so the readiness change that setting the player causes
    // is counted.
    QSignalSpy ready(&view, &VQPlayerView::readyForDisplayChanged);
    view.setPlayer(&player);
    // 0.7 s at 10 fps is frame 7, the index read back from the screen below.
    player.seekToTime(MediaTime(7, 10), MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(waitUntil([&] { return view.displayedItemTime() == MediaTime(7, 10); }));
    EXPECT_TRUE(view.isReadyForDisplay());
    EXPECT_GE(ready.count(), 1);
    EXPECT_TRUE(ready.last().at(0).toBool());

    const QRectF video = view.videoRect();
    EXPECT_NEAR(video.x(), c.video.x(), 0.01);
    EXPECT_NEAR(video.y(), c.video.y(), 0.01);
    EXPECT_NEAR(video.width(), c.video.width(), 0.01);
    EXPECT_NEAR(video.height(), c.video.height(), 0.01);

    // Frames come made for the device pixels the picture covers, so they are drawn 1:1.
    const qreal ratio = view.devicePixelRatioF();
    RecordProperty("devicePixelRatio", QString::number(ratio).toStdString());
    const QRect device = deviceRect(video, ratio);
    // The player is asked for frames exactly the size of the device rect, so no scaling happens
    // when they are drawn.
    EXPECT_EQ(player.videoOutputSize(), device.size());
    ASSERT_TRUE(waitUntil([&] { return player.currentFrame().image.size() == device.size(); }));

    // The overlay is drawn over the picture, at the time of the frame on screen.
    ASSERT_TRUE(waitUntil([&] { return view.overlayTime == MediaTime(7, 10); }));
    EXPECT_EQ(view.overlayRect, video);

    QImage screen;
    ASSERT_TRUE(waitUntil([&] {
      screen = onScreen(view);
      // The crop is inset by 8 device pixels, which keeps the white overlay square out of the
      // sample at either ratio, since 4 logical pixels are 8 device pixels at a ratio of 2.
      return korva::test::testFrameIndex(screen.copy(device.adjusted(8, 8, -8, -8))) == 7;
    })) << "the display does not show frame 7";
    EXPECT_EQ(screen.size(), c.view * ratio);
    const QColor grey = KORVAColors::KORVADarkGrayColor();
    const QColor white(Qt::white);
    EXPECT_EQ(QColor(screen.pixel(device.topLeft() + QPoint(1, 1))), white);
    // Every pixel outside the picture is the dark grey; the picture's edge pixels are the frame's.
    int wrong = 0;
    // Counts every pixel outside the picture that is not the dark grey; any letter-box or
    // pillar-box gap left unpainted shows up here.
    for (int y = 0; y < screen.height(); ++y) {
      for (int x = 0; x < screen.width(); ++x) {
        if (device.contains(x, y)) continue;
        if (QColor(screen.pixel(x, y)) != grey) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    // Samples the picture's last column at mid-height. A tolerance of 24 per channel is allowed
    // against the frame's nominal colour.
    const QColor edge(screen.pixel(device.right(), device.center().y()));
    const QColor frame = korva::test::testFrameColor(7);
    EXPECT_NEAR(edge.red(), frame.red(), 24);
    EXPECT_NEAR(edge.green(), frame.green(), 24);
    EXPECT_NEAR(edge.blue(), frame.blue(), 24);
  }
}

TEST(VQPlayerView, ResizingAsksForFramesOfTheNewSize) {
  Player player;
  player.replaceCurrentItem(item());
  VQPlayerView view;
  showAndWait(view, QSize(320, 240));
  view.setPlayer(&player);
  ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
  // At 160 x 240 the width limits the 4:3 picture to 160 x 120. No seek happened, so the frame
  // shown stays frame 0.
  view.resize(160, 240);
  const QRect device = deviceRect(view.videoRect(), view.devicePixelRatioF());
  EXPECT_EQ(device.size(), (QSize(160, 120) * view.devicePixelRatioF()));
  ASSERT_TRUE(waitUntil([&] { return player.currentFrame().image.size() == device.size(); }));
  EXPECT_EQ(korva::test::testFrameIndex(player.currentFrame().image), 0);
}

TEST(VQPlayerView, WithoutAPlayerOnlyTheGreyShows) {
  VQPlayerView view;
  showAndWait(view, QSize(200, 100));
  view.setPlayer(nullptr);
  EXPECT_EQ(view.player(), nullptr);
  EXPECT_TRUE(view.videoRect().isNull());
  EXPECT_FALSE(view.isReadyForDisplay());
  EXPECT_FALSE(view.displayedItemTime().isValid());
  const QColor grey = KORVAColors::KORVADarkGrayColor();
  ASSERT_TRUE(waitUntil([&] {
    const QImage screen = onScreen(view);
    // The three sample points are in device pixels of the grabbed image; the last one is its
    // bottom-right corner.
    for (const QPoint p : {QPoint(0, 0), QPoint(100, 50), QPoint(screen.width() - 1, screen.height() - 1)}) {
      if (QColor(screen.pixel(p)) != grey) return false;
    }
    return true;
  }));

  // A player that goes away leaves the grey again.
  auto player = std::make_unique<Player>();
  player->replaceCurrentItem(item());
  view.setPlayer(player.get());
  ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
  QSignalSpy ready(&view, &VQPlayerView::readyForDisplayChanged);
  // Destroying the player must clear the view's pointer and readiness on its own, with exactly one
  // readiness change.
  player.reset();
  EXPECT_EQ(view.player(), nullptr);
  EXPECT_FALSE(view.isReadyForDisplay());
  EXPECT_EQ(ready.count(), 1);
  EXPECT_TRUE(view.videoRect().isNull());
}

TEST(VQPlayerView, SettingAPlayerAgainLeavesOnlyThatOne) {
  Player first;
  first.replaceCurrentItem(item());
  Player second;
  second.replaceCurrentItem(item());
  VQPlayerView view;
  showAndWait(view, QSize(320, 240));

  // The same player twice: one connection, one readiness change.
  QSignalSpy ready(&view, &VQPlayerView::readyForDisplayChanged);
  view.setPlayer(&first);
  // Setting the same player a second time must not add a second connection, which would show up as
  // an extra readiness change.
  view.setPlayer(&first);
  ASSERT_TRUE(waitUntil([&] { return view.isReadyForDisplay(); }));
  // Draining events lets any queued, late readiness signal arrive before the count is checked.
  korva::test::drainEvents();
  EXPECT_EQ(ready.count(), 1);

  view.setPlayer(&second);
  EXPECT_EQ(view.player(), &second);
  second.seekToTime(MediaTime(4, 10), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(waitUntil([&] { return view.displayedItemTime() == MediaTime(4, 10); }));
  // The first player no longer reaches the view.
  first.seekToTime(MediaTime(9, 10), MediaTime::zero(), MediaTime::zero());
  // Waiting until the first player has really produced frame 9 means the checks below show the
  // view ignored it, not that the frame was still on its way.
  ASSERT_TRUE(waitUntil([&] { return first.currentFrame().itemTime == MediaTime(9, 10); }));
  QSignalSpy readyAgain(&view, &VQPlayerView::readyForDisplayChanged);
  first.replaceCurrentItem(item());
  korva::test::drainEvents();
  EXPECT_EQ(readyAgain.count(), 0);
  EXPECT_EQ(view.displayedItemTime(), MediaTime(4, 10));
  const QRect device = deviceRect(view.videoRect(), view.devicePixelRatioF());
  ASSERT_TRUE(waitUntil(
      [&] { return korva::test::testFrameIndex(onScreen(view).copy(device.adjusted(8, 8, -8, -8))) == 4; }));
}
