// The dimming glass as a person sees it: on a display with a compositing manager, the screen under
// the glass is darkened to half and the capture area stays untouched.
#include "app/library/VQDataStore.h"
#include "capture/window/VQCaptureWindow.h"
#include "capture/window/VQCaptureWindowController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>

using korva::test::waitUntil;

namespace {

const QColor kBackdrop(40, 200, 120);

class Backdrop : public QWidget {
 public:
  explicit Backdrop(const QRect& geometry) : QWidget(nullptr, Qt::FramelessWindowHint) {
    setGeometry(geometry);
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackdrop); }
};

bool near(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor screenPixel(const QPoint& global) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

TEST(CaptureGlassComposited, DarkensAroundTheCaptureAreaOnly) {
  QProcess compositor;
  compositor.start("xcompmgr", {});
  ASSERT_TRUE(compositor.waitForStarted(30000));

  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  Backdrop backdrop(screen);
  ASSERT_TRUE(waitUntil([&] { return backdrop.windowHandle() && backdrop.windowHandle()->isExposed(); }));
  ASSERT_TRUE(
      waitUntil([&] { return near(screenPixel(QPoint(10, 10)), kBackdrop, 8); }, std::chrono::seconds(30)));

  VQDataStore::getCurrentInstance().removeAllRecordings();
  {
    VQCaptureWindowController controller;
    controller.showWindow();
    VQCaptureWindow* window = controller.window();
    window->move(300, 200);
    controller.setCaptureFrame(QRectF(0, 0, 160, 100), true, false);
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    const QRectF area = controller.captureFrame();

    controller.toggleCapture();
    const QPoint outside(50, 50);
    const QPoint inside = area.center().toPoint();
    ASSERT_TRUE(waitUntil([&] { return near(screenPixel(outside), QColor(20, 100, 60), 12); },
                          std::chrono::seconds(30)))
        << screenPixel(outside).name().toStdString();
    // The capture area itself is clear: the backdrop shows through the glass's hole and the window.
    EXPECT_TRUE(waitUntil([&] { return near(screenPixel(inside), kBackdrop, 12); }, std::chrono::seconds(30)))
        << screenPixel(inside).name().toStdString();

    ASSERT_TRUE(waitUntil([&] { return controller.captureState() == VQCaptureStateCapturing; },
                          std::chrono::seconds(30)));
    controller.setClock([] { return 1e9; });  // well past the one-second guard
    controller.toggleCapture();
    EXPECT_TRUE(
        waitUntil([&] { return near(screenPixel(outside), kBackdrop, 8); }, std::chrono::seconds(30)));
    EXPECT_TRUE(waitUntil([&] { return !controller.isBusy(); }, std::chrono::seconds(60)));
  }
  // The library keeps thumbnails, which must go while the application object is still there.
  VQDataStore::getCurrentInstance().removeAllRecordings();
  compositor.terminate();
  compositor.waitForFinished(30000);
}

}  // namespace
