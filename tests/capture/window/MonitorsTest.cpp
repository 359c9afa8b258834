// Two monitors on one X screen (RandR monitors made with xrandr before the program's windows start)
// and windows scaled by two (QT_SCALE_FACTOR=2, set by the test's declaration): each monitor is a
// display of its own, the glass covers only the monitor under the capture window, and the movie
// shows the pixels under the capture area.
#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/window/VQCaptureGlassWindow.h"
#include "capture/window/VQCaptureGlassWindowController.h"
#include "capture/window/VQCaptureWindow.h"
#include "capture/window/VQCaptureWindowController.h"
#include "platform/capture/X11ScreenBackend.h"
#include "tests/platform/media/encode/MovieDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

using korva::test::waitUntil;

namespace {

// Before main: the application reads the monitors when it starts.
const bool kMonitorsMade = [] {
  return std::system(
             "xrandr --setmonitor left 960/254x1080/286+0+0 screen >/dev/null && "
             "xrandr --setmonitor right 960/254x1080/286+960+0 none >/dev/null") == 0;
}();

const QColor kQuarters[4] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 60, 220),
                             QColor(230, 230, 40)};

// Four solid quarters, so a shifted or wrongly scaled grab shows the wrong colours.
class Quarters : public QWidget {
 public:
  explicit Quarters(const QRect& geometry)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint) {
    setGeometry(geometry);
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const int w = width() / 2, h = height() / 2;
    painter.fillRect(0, 0, w, h, kQuarters[0]);
    painter.fillRect(w, 0, width() - w, h, kQuarters[1]);
    painter.fillRect(0, h, w, height() - h, kQuarters[2]);
    painter.fillRect(w, h, width() - w, height() - h, kQuarters[3]);
  }
};

QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) {
      return screen;
    }
  }
  return nullptr;
}

TEST(Monitors, EachMonitorIsADisplayInPointsWithItsScale) {
  ASSERT_TRUE(kMonitorsMade);
  ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
  platform::capture::X11ScreenBackend backend(QString{});
  const QList<platform::capture::Display> displays = backend.displays();
  ASSERT_EQ(displays.size(), 2);
  struct Expected {
    QRect frame, pixels;
  } expected[] = {{QRect(0, 0, 480, 540), QRect(0, 0, 960, 1080)},
                  {QRect(960, 0, 480, 540), QRect(960, 0, 960, 1080)}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(displays[i].frame, expected[i].frame) << i;
    EXPECT_EQ(displays[i].pixelFrame, expected[i].pixels) << i;
    EXPECT_EQ(displays[i].scaleFactor, 2.0) << i;
  }
}

TEST(Monitors, TheGlassCoversTheMonitorUnderTheWindowAndTheMovieShowsThePixelsUnderTheArea) {
  ASSERT_TRUE(kMonitorsMade);
  QScreen* right = screenNamed("right");
  ASSERT_NE(right, nullptr);
  // The see-through capture area shows what lies under it only with a compositing manager.
  QProcess compositor;
  compositor.start("xcompmgr", {});
  ASSERT_TRUE(compositor.waitForStarted(30000));
  VQDataStore::getCurrentInstance().removeAllRecordings();
  {
    VQCaptureWindowController controller;
    controller.setClock([] { return 0.0; });
    controller.showWindow();
    VQCaptureWindow* window = controller.window();
    controller.setCaptureFrame(QRectF(0, 0, 160, 100), true, false);
    window->move(right->geometry().topLeft() + QPoint(100, 80));
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed() && window->screen() == right; }));
    const QRect area = controller.captureFrame().toRect();
    ASSERT_EQ(area.size(), QSize(160, 100));
    Quarters backdrop(area);
    ASSERT_TRUE(waitUntil([&] { return backdrop.windowHandle() && backdrop.windowHandle()->isExposed(); }));
    window->raise();

    controller.toggleCapture();
    ASSERT_TRUE(waitUntil([&] { return controller.captureState() == VQCaptureStateCapturing; },
                          std::chrono::seconds(30)));
    VQCaptureGlassWindowController* glass = controller.captureGlassWindowController();
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->window()->geometry(), right->geometry());
    EXPECT_EQ(glass->window()->screen(), right);
    ASSERT_TRUE(waitUntil([&] { return controller.captureEngine()->circularBuffer()->count() >= 10; },
                          std::chrono::seconds(30)));
    controller.setClock([] { return 10.0; });
    controller.toggleCapture();
    ASSERT_TRUE(
        waitUntil([&] { return controller.captureState() == VQCaptureStateIdle && !controller.isBusy(); },
                  std::chrono::seconds(60)));
  }
  ASSERT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 1);
  const auto recording = VQDataStore::getCurrentInstance().recordingAtIndex(0);
  const auto movie = korva::test::decodeMovie(recording->url().toLocalFile());
  // The movie is as big as the area in points; each quarter holds its colour.
  EXPECT_EQ(movie.width, 160);
  EXPECT_EQ(movie.height, 100);
  ASSERT_FALSE(movie.frames.empty());
  const QImage& last = movie.frames.back().image;
  const QPoint centres[4] = {{40, 25}, {120, 25}, {40, 75}, {120, 75}};
  for (int i = 0; i < 4; ++i) {
    const QColor seen = korva::test::meanColor(last, centres[i].x(), centres[i].y());
    EXPECT_TRUE(korva::test::colorsClose(seen, kQuarters[i])) << i << ": " << seen.name().toStdString();
  }
  VQDataStore::getCurrentInstance().removeAllRecordings();
  compositor.terminate();
  compositor.waitForFinished(30000);
}

}  // namespace
