#include "capture/engine/DisplayUtilities.h"
#include "capture/engine/VQCaptureEngine.h"

#include <gtest/gtest.h>

using platform::capture::Display;

TEST(VQCaptureEngine, CropIsThePartOnTheDisplayWithEvenSizes) {
  const QRect screen(0, 0, 1920, 1080);
  const QRect second(1920, 0, 1280, 1024);
  struct Case {
    const char* name;
    QRectF frame;
    QRect display;
    QRect crop;
  };
  const Case cases[] = {
      {"inside", {100, 100, 640, 320}, screen, {100, 100, 640, 320}},
      {"left 50 off the display", {-50, 100, 300, 200}, screen, {0, 100, 250, 200}},
      {"top 30 off", {10, -30, 300, 200}, screen, {10, 0, 300, 170}},
      {"past the right and bottom edges", {1800, 1000, 300, 200}, screen, {1800, 1000, 120, 80}},
      {"odd sizes", {0, 0, 301, 201}, screen, {0, 0, 300, 200}},
      {"300.5 rounds to 301, then 300", {0, 0, 300.5, 200}, screen, {0, 0, 300, 200}},
      {"on a display right of the first", {2000, 10, 641, 320}, second, {80, 10, 640, 320}},
      {"straddling: only the part on its display", {1800, 0, 400, 200}, second, {0, 0, 280, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VQCaptureEngine::cropRectForFrame(c.frame, c.display), c.crop) << c.name;
  }
}

TEST(VQCaptureEngine, BitRateFormulaAndCap) {
  struct Case {
    int width, height, bitRate;
  };
  const Case cases[] = {
      {160, 100, 10944000},   {320, 240, 52531200}, {640, 320, 60000000}, {1920, 1080, 60000000},
      {7680, 4320, 60000000}, {2, 2, 2735},  // 45.6 in single precision is a hair under, and the result is
                                             // truncated
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VQCaptureEngine::averageBitRateForSize(c.width, c.height), c.bitRate)
        << c.width << "x" << c.height;
  }
}

TEST(DisplayUtilities, FindsTheDisplayUnderTheCentre) {
  const QList<Display> screens = {{1, QRect(0, 0, 1920, 1080), 1.0}, {2, QRect(1920, 0, 1280, 1024), 1.0}};
  struct Case {
    QRectF frame;
    uint32_t id;
  };
  const Case cases[] = {
      {{100, 100, 200, 200}, 1},   {{1800, 0, 400, 200}, 2},  // centre at x 2000
      {{1720, 0, 400, 200}, 2},  // centre exactly on the shared edge belongs to the right display
      {{1600, 0, 400, 200}, 1},    {{1920, 1030, 200, 200}, 0},  // centre below the second display
      {{-500, -500, 100, 100}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayUtilities::displayIDForFrame(screens, c.frame), c.id)
        << c.frame.x() << "," << c.frame.y();
    const auto screen = DisplayUtilities::screenForFrame(screens, c.frame);
    EXPECT_EQ(screen.has_value(), c.id != 0);
    if (screen) {
      EXPECT_EQ(DisplayUtilities::displayID(*screen), c.id);
    }
  }
  EXPECT_FALSE(DisplayUtilities::screenForDisplayID(screens, 3));
  EXPECT_EQ(DisplayUtilities::screenForDisplayID(screens, 2)->frame, QRect(1920, 0, 1280, 1024));
}
