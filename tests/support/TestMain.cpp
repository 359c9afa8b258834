// Shared main of every test executable: a QApplication so widgets, timers and the main queue work.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
  // Tests that need no real display draw offscreen; the X11 tests get DISPLAY from scripts/test-env.sh.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName("korva-capture");
  QApplication::setApplicationName("korva-capture");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
