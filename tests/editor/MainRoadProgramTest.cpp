// The main road through the real program on a display of its own under openbox, driven with xdotool
// as a person would: record with the capture window, open the clip from the strip, trim, choose
// Ping-Pong, 320px and Low, save a GIF through the dialog typing its name, and read it back.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QThread>

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

using korva::test::editor::xdotool;

namespace {

int shellValue(const QString& shell, const QString& key) {
  const auto match =
      QRegularExpression("^" + key + "=(-?\\d+)$", QRegularExpression::MultilineOption).match(shell);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QRect windowGeometry(const QString& window) {
  const QString shell = xdotool({"getwindowgeometry", "--shell", window});
  return QRect(shellValue(shell, "X"), shellValue(shell, "Y"), shellValue(shell, "WIDTH"),
               shellValue(shell, "HEIGHT"));
}

QString findWindow(const QString& name, int seconds = 60) {
  QProcess tool;
  tool.start("timeout",
             {QString::number(seconds), "xdotool", "search", "--sync", "--onlyvisible", "--name", name});
  tool.waitForFinished((seconds + 10) * 1000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed().split('\n').first();
}

void click(QPoint at) {
  xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  xdotool({"click", "1"});
}

void drag(QPoint from, QPoint to) {
  xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y())});
  xdotool({"mousedown", "1"});
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    const QPoint at = from + (to - from) * i / steps;
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  }
  xdotool({"mouseup", "1"});
}

QStringList movies() {
  const QDir documents(qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Documents");
  return documents.entryList({"*.mp4"}, QDir::Files);
}

bool waitForFile(const QString& path, int seconds) {
  QElapsedTimer waited;
  waited.start();
  qint64 lastSize = -1;
  while (waited.elapsed() < seconds * 1000) {
    const QFileInfo info(path);
    // Written beside and renamed into place: once it exists it is whole.
    if (info.exists() && info.size() > 0 && info.size() == lastSize) {
      return true;
    }
    lastSize = info.exists() ? info.size() : -1;
    QThread::msleep(200);
  }
  return false;
}

// Saves through the open editor's dialog (it opens on GIF, the format used last): the name field is
// reached with its keyboard shortcut and the typed path replaces the default name.
void saveThroughDialog(const QRect& editor, const QPoint& saveButton, const QString& path) {
  click(editor.topLeft() + saveButton);
  const QString dialog = findWindow("^Save");
  ASSERT_FALSE(dialog.isEmpty()) << "the save dialog did not open";
  xdotool({"windowfocus", "--sync", dialog});
  xdotool({"key", "--clearmodifiers", "alt+n"});
  xdotool({"key", "--clearmodifiers", "ctrl+a"});
  xdotool({"type", "--delay", "5", path});
  xdotool({"key", "--clearmodifiers", "Return"});
}

TEST(MainRoadProgram, RecordOpenTrimChooseAndSave) {
  ASSERT_TRUE(korva::test::editor::startWindowManager());
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(KORVA_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(30000));

  const QString capture = findWindow("^Capture Area$");
  ASSERT_FALSE(capture.isEmpty()) << "the capture window did not appear";
  const QRect area = windowGeometry(capture);
  ASSERT_GT(area.height(), 0);
  const QPoint recordButton(area.x() + 26, area.bottom() - 24);

  // Record: a press within the first second of a capture is ignored, so press until a movie lands.
  click(recordButton);
  QElapsedTimer waited;
  waited.start();
  while (movies().isEmpty() && waited.elapsed() < 90000) {
    QThread::msleep(1200);
    click(recordButton);
    QThread::msleep(500);
  }
  ASSERT_FALSE(movies().isEmpty()) << "no recording was written";

  // The strip lies under the capture window; its first cell is the newest clip. A clip still being
  // written takes no click, so click until the editor comes.
  const QPoint firstCell(area.x() + 40, area.bottom() + 1 + 40);
  QString editorWindow;
  waited.restart();
  while (editorWindow.isEmpty() && waited.elapsed() < 60000) {
    click(firstCell);
    editorWindow = findWindow("^Editor$", 2);
  }
  ASSERT_FALSE(editorWindow.isEmpty()) << "the editor did not open";
  const QRect editor = windowGeometry(editorWindow);
  // The Options tab lies under the title bar (22), the preview (300) and the tabs bar (44).
  const QPoint options(0, 366);

  // Trim: the right handle a fifth of the way in.
  drag(editor.topLeft() + options + QPoint(492, 24), editor.topLeft() + options + QPoint(400, 24));
  // Lists: the popover opens under the list, one row per entry, each as high as the list.
  const auto chooseRow = [&](int listX, int row) {
    click(editor.topLeft() + options + QPoint(listX, 79));
    QThread::msleep(300);
    click(editor.topLeft() + options + QPoint(listX, 94 + 15 + row * 30));
    QThread::msleep(300);
  };
  chooseRow(95, 2);   // Ping-Pong
  chooseRow(260, 3);  // 320px
  chooseRow(425, 3);  // Low

  const QString folder = korva::test::scratchDir();
  saveThroughDialog(editor, options + QPoint(135, 184), folder + "/main-road");
  ASSERT_TRUE(waitForFile(folder + "/main-road.gif", 120)) << "no GIF was written";
  QImageReader gif(folder + "/main-road.gif");
  EXPECT_EQ(gif.size().width(), 320);
  EXPECT_EQ(gif.loopCount(), -1);  // endless
  int frames = 0;
  for (QImage image = gif.read(); !image.isNull(); image = gif.read()) {
    ++frames;
    EXPECT_EQ(gif.nextImageDelay(), 100) << "frame " << frames;  // Low: 10 frames a second
    if (!gif.canRead()) {
      break;
    }
  }
  EXPECT_GE(frames, 4);

  program.terminate();
  program.waitForFinished(30000);
}

}  // namespace
