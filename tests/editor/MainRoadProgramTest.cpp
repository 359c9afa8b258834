// The main road through the real program on a display of its own under openbox, driven with xdotool
// as a person would: record with the capture window, open the clip from the strip, trim, choose
// Ping-Pong, 320px and Low, save a GIF through the dialog typing its name, and read it back.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRect>

#include <chrono>

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

using korva::test::waitUntil;
using korva::test::desktop::findWindow;
using korva::test::desktop::windowGeometry;
using korva::test::editor::xdotool;

namespace {

void movePointer(QPoint at) {
  // `mousemove --sync` waits for a motion, which a move to where the pointer already is never makes.
  if (QCursor::pos() != at) {
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  }
}

void click(QPoint at) {
  movePointer(at);
  xdotool({"click", "1"});
}

void drag(QPoint from, QPoint to) {
  movePointer(from);
  xdotool({"mousedown", "1"});
  const int steps = 10;
  for (int i = 1; i <= steps; ++i) {
    const QPoint at = from + (to - from) * i / steps;
    movePointer(at);
  }
  xdotool({"mouseup", "1"});
}

QStringList movies() {
  const QDir documents(qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Documents");
  return documents.entryList({"*.mp4"}, QDir::Files);
}

// The program's windows the display shows now.
int visibleWindowCount(qint64 pid) {
  const QString list = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
  return list.isEmpty() ? 0 : static_cast<int>(list.split('\n').size());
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

  // Record. The "Capture last" button shows beside the record button once the capture runs (its
  // right end, clear of its title and bar, is the dark grey of the palette); the program ignores a
  // stop in a capture's first second, so the stop waits for that second to pass.
  const QRect captureLast(area.x() + 156, area.bottom() - 30, 20, 12);
  const QColor darkGrey(46, 46, 46);
  click(recordButton);
  ASSERT_TRUE(waitUntil([&] { return korva::test::screenShows(captureLast, {darkGrey}, 4); },
                        std::chrono::seconds(60)))
      << "the capture did not start";
  QElapsedTimer capturing;
  capturing.start();
  ASSERT_TRUE(waitUntil([&] { return capturing.elapsed() > 1000; }));
  click(recordButton);
  ASSERT_TRUE(waitUntil([&] { return !korva::test::screenShows(captureLast, {darkGrey}, 4); }))
      << "the capture did not stop";
  ASSERT_TRUE(waitUntil([] { return !movies().isEmpty(); }, std::chrono::seconds(90)))
      << "no recording was written";

  // The strip lies under the capture window; its first cell is the newest clip. A clip still being
  // written takes no click, so click until the editor comes.
  const QPoint firstCell(area.x() + 40, area.bottom() + 1 + 40);
  QString editorWindow;
  QElapsedTimer waited;
  waited.start();
  while (editorWindow.isEmpty() && waited.elapsed() < 60000) {
    click(firstCell);
    editorWindow = findWindow("^Editor$", std::chrono::seconds(2));
  }
  ASSERT_FALSE(editorWindow.isEmpty()) << "the editor did not open";
  const QRect editor = windowGeometry(editorWindow);
  // The Options tab lies under the title bar (22), the preview (300) and the tabs bar (44).
  const QPoint options(0, 366);

  // Trim: the right handle a fifth of the way in.
  drag(editor.topLeft() + options + QPoint(492, 24), editor.topLeft() + options + QPoint(400, 24));
  // Lists: the popover, a window of its own, opens under the list, one row per entry, each as high
  // as the list; choosing a row closes it.
  const int windows = visibleWindowCount(program.processId());
  const auto chooseRow = [&](int listX, int row) {
    click(editor.topLeft() + options + QPoint(listX, 79));
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount(program.processId()) == windows + 1; }))
        << "the list at " << listX << " did not open";
    click(editor.topLeft() + options + QPoint(listX, 94 + 15 + row * 30));
    ASSERT_TRUE(waitUntil([&] { return visibleWindowCount(program.processId()) == windows; }))
        << "the list at " << listX << " did not close";
  };
  ASSERT_NO_FATAL_FAILURE(chooseRow(95, 2));   // Ping-Pong
  ASSERT_NO_FATAL_FAILURE(chooseRow(260, 3));  // 320px
  ASSERT_NO_FATAL_FAILURE(chooseRow(425, 3));  // Low

  const QString folder = korva::test::scratchDir();
  saveThroughDialog(editor, options + QPoint(135, 184), folder + "/main-road");
  // Written beside and renamed into place: once it is there it is whole.
  const QString gifPath = folder + "/main-road.gif";
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(gifPath).size() > 0; }, std::chrono::seconds(120)))
      << "no GIF was written";
  QImageReader gif(gifPath);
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
