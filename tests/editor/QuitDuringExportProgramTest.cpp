// Quitting the real program with Ctrl+Q while it saves, on a display of its own under openbox, driven
// with xdotool: record a clip once, then, for each format and a few times over, start the program,
// open the clip, save it through the dialog and quit as soon as the save is at work. The program must
// end normally every time and leave no partial file beside the destination and no temporary folder.
#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRect>
#include <QRegularExpression>
#include <QSettings>

#include <chrono>

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"

using korva::test::ChildProcess;
using korva::test::waitUntil;
using korva::test::desktop::findWindow;
using korva::test::desktop::windowGeometry;
using korva::test::editor::xdotool;

namespace {

void click(QPoint at) {
  if (QCursor::pos() != at) {
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  }
  xdotool({"click", "1"});
}

QStringList filesMatching(const QString& folder, const QString& pattern) {
  QStringList found;
  QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    found.append(it.next());
  }
  return found;
}

// The program's run folders ("korva-capture-<process id>-XXXXXX"; the test's own scratch folder has no
// process id).
QStringList temporaryFolders() {
  const QRegularExpression runFolder(QStringLiteral("^korva-capture-\\d+-"));
  return QDir(QDir::tempPath())
      .entryList({"korva-capture-*"}, QDir::Dirs | QDir::NoDotAndDotDot)
      .filter(runFolder);
}

bool hasRecording() {
  const QDir documents(qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Documents");
  return !documents.entryList({"*.mp4"}, QDir::Files).isEmpty();
}

struct Program {
  ChildProcess process;
  QString captureWindow;
  QString editorWindow;
  QRect capture;

  bool start() {
    if (!process.start(QStringLiteral(KORVA_PROGRAM), {})) {
      return false;
    }
    captureWindow = findWindow("^Capture Area$");
    if (captureWindow.isEmpty()) {
      return false;
    }
    capture = windowGeometry(captureWindow);
    return capture.height() > 0;
  }

  // Records about `seconds` of the capture area.
  bool record(int seconds) {
    const QPoint recordButton(capture.x() + 26, capture.bottom() - 24);
    const QRect captureLast(capture.x() + 156, capture.bottom() - 30, 20, 12);
    const QColor darkGrey(46, 46, 46);
    click(recordButton);
    if (!waitUntil([&] { return korva::test::screenShows(captureLast, {darkGrey}, 4); },
                   std::chrono::seconds(60))) {
      return false;
    }
    QElapsedTimer capturing;
    capturing.start();
    // The screen changes meanwhile, so the clip is more than one picture.
    while (capturing.elapsed() < seconds * 1000) {
      xdotool({"mousemove", QString::number(capture.x() + 40 + (capturing.elapsed() / 50) % 300),
               QString::number(capture.y() + 100)});
    }
    click(recordButton);
    return waitUntil([] { return hasRecording(); }, std::chrono::seconds(90));
  }

  // Clicks the newest clip in the strip until the editor opens; its frame.
  QRect openEditor() {
    const QPoint firstCell(capture.x() + 40, capture.bottom() + 1 + 40);
    QElapsedTimer waited;
    waited.start();
    while (editorWindow.isEmpty() && waited.elapsed() < 60000) {
      click(firstCell);
      editorWindow = findWindow("^Editor$", std::chrono::seconds(2));
    }
    return editorWindow.isEmpty() ? QRect() : windowGeometry(editorWindow);
  }

  // Ctrl+Q in one of the program's windows.
  void pressQuit(const QString& window) {
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+q"});
  }
};

// Saves through the open editor's dialog, in the format used last, under the typed path.
bool startSave(const QRect& editor, const QString& path) {
  click(editor.topLeft() + QPoint(135, 366 + 184));
  const QString dialog = findWindow("^Save");
  if (dialog.isEmpty()) {
    return false;
  }
  xdotool({"windowfocus", "--sync", dialog});
  xdotool({"key", "--clearmodifiers", "alt+n"});
  xdotool({"key", "--clearmodifiers", "ctrl+a"});
  xdotool({"type", "--delay", "5", path});
  xdotool({"key", "--clearmodifiers", "Return"});
  return true;
}

TEST(QuitDuringExportProgram, QuitEndsTheSaveCleanlyAndLeavesNoFile) {
  ASSERT_TRUE(korva::test::editor::startWindowManager());
  {
    Program first;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(first.record(6)) << "no recording was written";
    // Quitting is refused until the recording is written to its end.
    QElapsedTimer waited;
    waited.start();
    while (!first.process.finished() && waited.elapsed() < 90000) {
      first.pressQuit(first.captureWindow);
      (void)first.process.waitForFinished(std::chrono::seconds(2));
    }
    ASSERT_TRUE(first.process.finished()) << "the recording program did not quit";
  }
  const QString settingsPath = qEnvironmentVariable("XDG_CONFIG_HOME") + "/korva-capture/korva-capture.conf";
  struct Case {
    int format;  // the format the dialog opens with
    const char* name;
    const char*
        underWay;  // a file that shows the save at work: beside the destination, or in the run's folder
  };
  const Case cases[] = {{0, "gif", "*.partial-*"}, {1, "video", "*.mp4"}, {2, "batch", "*.partial-*"}};
  for (const Case& c : cases) {
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(testing::Message() << c.name << ", run " << run);
      {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue("preferredSaveFormat", c.format);
      }
      const QString folder = korva::test::scratchDir() + QStringLiteral("/%1-%2").arg(c.name).arg(run);
      QDir().mkpath(folder);
      Program program;
      ASSERT_TRUE(program.start());
      const QRect editor = program.openEditor();
      ASSERT_FALSE(editor.isNull()) << "the editor did not open";
      ASSERT_TRUE(startSave(editor, folder + "/clip")) << "the save dialog did not open";
      const QString watched = c.format == 1 ? QDir::tempPath() : folder;
      ASSERT_TRUE(
          waitUntil([&] { return !filesMatching(watched, QString::fromLatin1(c.underWay)).isEmpty(); },
                    std::chrono::seconds(120)))
          << "the save never got under way";
      program.pressQuit(program.editorWindow);
      ASSERT_TRUE(program.process.waitForFinished(std::chrono::seconds(60))) << "the program did not quit";
      EXPECT_TRUE(program.process.exitedNormally()) << "the program crashed on its way out";
      EXPECT_EQ(program.process.exitCode(), 0);
      EXPECT_TRUE(filesMatching(folder, "*.partial-*").isEmpty())
          << filesMatching(folder, "*.partial-*").join(", ").toStdString();
      EXPECT_TRUE(temporaryFolders().isEmpty()) << temporaryFolders().join(", ").toStdString();
    }
  }
}

}  // namespace
