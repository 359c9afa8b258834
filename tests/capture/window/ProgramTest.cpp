// The real program on a display of its own: record with the capture window's button, see that
// quitting is refused while capturing, stop, find the movie in the library folder, then quit.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>

#include "tests/support/DesktopTools.h"

namespace {

using korva::test::desktop::findWindow;
using korva::test::desktop::runTool;
using korva::test::desktop::windowGeometry;

QStringList movies() {
  const QDir documents(qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Documents");
  return documents.entryList({"*.mp4"}, QDir::Files);
}

// Presses Ctrl+Q in the program's menu window; false when no such window showed within `wait`.
bool quitFromMenu(std::chrono::seconds wait = std::chrono::seconds(60)) {
  const QString menu = findWindow("^KORVA Capture$", wait);
  if (menu.isEmpty()) {
    return false;
  }
  runTool({"xdotool", "windowfocus", "--sync", menu});
  runTool({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
  return true;
}

TEST(CaptureWindowProgram, RecordsWithTheButtonAndRefusesToQuitWhileCapturing) {
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(KORVA_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(30000));

  const QString window = findWindow("^Capture Area$");
  ASSERT_FALSE(window.isEmpty()) << "the capture window did not appear";
  const QRect frame = windowGeometry(window);
  ASSERT_GT(frame.height(), 0);
  // The record button sits at the left of the controls bar (50 high, at the bottom).
  const QString buttonX = QString::number(frame.x() + 26);
  const QString buttonY = QString::number(frame.y() + frame.height() - 25);
  auto pressRecord = [&] {
    runTool({"xdotool", "mousemove", "--sync", buttonX, buttonY});
    runTool({"xdotool", "click", "1"});
  };

  pressRecord();
  ASSERT_TRUE(movies().isEmpty());
  // Quitting while the capture runs is refused.
  ASSERT_TRUE(quitFromMenu()) << "no menu window";
  EXPECT_FALSE(program.waitForFinished(2000)) << "the program quit while capturing";

  // A press within the first second is ignored, so press until the stop is taken and the movie
  // is being written.
  QElapsedTimer waited;
  waited.start();
  while (movies().isEmpty() && waited.elapsed() < 90000 && program.state() == QProcess::Running) {
    pressRecord();
    program.waitForFinished(500);
  }
  ASSERT_FALSE(movies().isEmpty()) << "no recording was written";

  // Once idle the quit goes through; the movie stays in the library.
  // A quit taken while the program is slow to end finds its menu gone on the next try: that is no
  // failure, as long as one try found the menu and the program ends.
  waited.restart();
  bool asked = false;
  while (program.state() == QProcess::Running && waited.elapsed() < 90000) {
    asked = quitFromMenu(std::chrono::seconds(asked ? 5 : 60)) || asked;
    program.waitForFinished(1000);
  }
  EXPECT_TRUE(asked) << "no menu window";
  ASSERT_EQ(program.state(), QProcess::NotRunning) << "the program did not quit once idle";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(movies().size(), 1);
}

}  // namespace
