// The capture window's self-drawn controls and the glass view, driven through their windows with
// real mouse events on the offscreen platform.
#include "capture/window/VQCaptureButton.h"
#include "capture/window/VQCaptureGlassView.h"
#include "capture/window/VQCaptureLastButton.h"
#include "ui/palette/KORVAColors.h"

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

struct ClickCounter : VQCaptureButtonDelegate, VQKORVAButtonDelegate {
  int captureClicks = 0;
  int korvaClicks = 0;
  void captureButtonClicked(VQCaptureButton*) override { ++captureClicks; }
  void KORVAButtonClicked(VQKORVAButton*) override { ++korvaClicks; }
};

QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(CaptureLastButton, TakesClicksAndBlinksOnlyOnceThirtySecondsAreBuffered) {
  QWidget window;
  window.resize(200, 40);
  VQCaptureLastButton button(&window);
  button.setGeometry(0, 0, 160, 30);
  ClickCounter counter;
  button.setDelegate(&counter);
  window.show();

  button.setElapsedTime(29.9);
  EXPECT_EQ(button.titleText(), "29.9s");
  EXPECT_FALSE(button.isBlinking());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(80, 15));
  EXPECT_EQ(counter.korvaClicks, 0);

  button.setElapsedTime(30.0);
  EXPECT_EQ(button.titleText(), "Capture last 30.0s");
  EXPECT_TRUE(button.isBlinking());
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(80, 15));
  EXPECT_EQ(counter.korvaClicks, 1);

  // Later times keep the full-buffer title; a reset for the next capture stops the blink and
  // leaves the title fully visible.
  button.setElapsedTime(47.3);
  EXPECT_EQ(button.titleText(), "Capture last 30.0s");
  button.reset();
  EXPECT_FALSE(button.isBlinking());
  EXPECT_EQ(button.titleLabel()->graphicsEffect()->property("opacity").toDouble(), 1.0);
  button.setElapsedTime(3.0);
  EXPECT_EQ(button.titleText(), "3.0s");
  EXPECT_FALSE(button.isBlinking());
}

TEST(CaptureLastButton, GradientBarGrowsOverThirtySecondsAndKeepsTurning) {
  VQCaptureLastButton button;
  button.resize(200, 30);
  button.setTitleText(QString());
  const QColor grey = KORVAColors::KORVADarkGrayColor();
  struct Case {
    double seconds;
    float percent;
    bool filledAt40Percent;
    bool filledAt60Percent;
  };
  for (const Case& c : {Case{0.0, 0.0f, false, false}, Case{15.0, 0.5f, true, false},
                        Case{30.0, 1.0f, true, true}, Case{75.0, 1.0f, true, true}}) {
    button.setElapsedTime(c.seconds);
    EXPECT_FLOAT_EQ(button.bufferPercentFull(), c.percent) << c.seconds;
    const QImage image = render(button);
    EXPECT_EQ(!near(image.pixelColor(80, 15), grey), c.filledAt40Percent) << c.seconds;
    EXPECT_EQ(!near(image.pixelColor(120, 15), grey), c.filledAt60Percent) << c.seconds;
  }
  button.setElapsedTime(30.0);
  EXPECT_DOUBLE_EQ(button.gradientAngle(), -360.0);
  button.setElapsedTime(45.0);
  EXPECT_DOUBLE_EQ(button.gradientAngle(), -540.0);
}

TEST(CaptureButton, ReportsReleasesInsideWhileEnabledAndShowsItsState) {
  QWidget window;
  window.resize(100, 100);
  VQCaptureButton button(&window);
  button.setGeometry(10, 10, 36, 36);
  ClickCounter counter;
  button.setDelegate(&counter);
  window.show();

  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_EQ(counter.captureClicks, 1);

  // Pressed inside, released outside: nothing.
  QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_TRUE(button.isClicked());
  QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 60));
  EXPECT_FALSE(button.isClicked());
  EXPECT_EQ(counter.captureClicks, 1);

  button.setClicksEnabled(false);
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(18, 18));
  EXPECT_EQ(counter.captureClicks, 1);

  // Hovering brightens the red symbol.
  QEnterEvent enter(QPointF(18, 18), QPointF(28, 28), QPointF(28, 28));
  QCoreApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isHovered());
  EXPECT_GT(button.symbolColor().red() + button.symbolColor().green() + button.symbolColor().blue(),
            KORVAColors::KORVARedColor().red() + KORVAColors::KORVARedColor().green() +
                KORVAColors::KORVARedColor().blue());

  // Capturing: the round dot becomes a smaller square (above the square lies white disc where
  // the dot was red) and the ring spins.
  const QPoint aboveSquare(18, 7);
  EXPECT_FALSE(near(render(button).pixelColor(aboveSquare), Qt::white));
  button.setIsCapturing(true);
  EXPECT_TRUE(button.isSpinning());
  EXPECT_TRUE(near(render(button).pixelColor(aboveSquare), Qt::white));
  EXPECT_FALSE(near(render(button).pixelColor(QPoint(18, 18)), Qt::white));
  button.setIsCapturing(false);
  EXPECT_FALSE(button.isSpinning());
}

TEST(CaptureGlassView, DimsEverythingButARoundedHole) {
  VQCaptureGlassView view;
  view.resize(400, 300);
  const QRectF hole(100, 80, 160, 100);
  view.setTransparentFrame(hole);
  const QImage image = render(view);

  auto alphaAt = [&](int x, int y) { return image.pixelColor(x, y).alpha(); };
  EXPECT_NEAR(alphaAt(10, 10), 128, 2);
  EXPECT_NEAR(alphaAt(399, 299), 128, 2);
  EXPECT_EQ(alphaAt(180, 130), 0);
  // The hole ends exactly at its edges ...
  EXPECT_EQ(alphaAt(101, 130), 0);
  EXPECT_NEAR(alphaAt(98, 130), 128, 2);
  EXPECT_EQ(alphaAt(258, 130), 0);
  EXPECT_NEAR(alphaAt(261, 130), 128, 2);
  // ... and its corners are rounded with a radius of 3: the very corner pixel is dimmed, a pixel
  // 3 in along both edges is clear.
  EXPECT_GT(alphaAt(100, 80), 40);
  EXPECT_EQ(alphaAt(104, 84), 0);
}

}  // namespace
