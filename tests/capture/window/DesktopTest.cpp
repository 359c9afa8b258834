// The real program on a desktop with a window manager (openbox) and a compositor (xcompmgr), driven
// as a person would with xdotool: the program being recorded stays usable under the glass and inside
// the recorded area, the window manager's close asks to quit, and its moves cannot shift a capture;
// the library strip stays with the capture window above the windows clicked around it.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/DesktopTools.h"

namespace {

using korva::test::desktop::findWindow;
using korva::test::desktop::frameExtents;
using korva::test::desktop::runTool;

bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > milliseconds) {
      return false;
    }
    QThread::msleep(50);
  }
  return true;
}

struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

Geometry geometryOf(const QString& window) {
  const QRect frame = korva::test::desktop::windowGeometry(window);
  return Geometry{frame.x(), frame.y(), frame.width(), frame.height()};
}

void click(int x, int y) {
  runTool({"xdotool", "mousemove", "--sync", QString::number(x), QString::number(y)});
  runTool({"xdotool", "click", "1"});
}

// The screen's colour at a point, as shown (after the compositor).
QColor screenPixel(int x, int y) {
  QProcess grab;
  grab.start("import",
             {"-window", "root", "-crop", QStringLiteral("1x1+%1+%2").arg(x).arg(y), "-depth", "8", "rgb:-"});
  grab.waitForFinished(60000);
  const QByteArray rgb = grab.readAllStandardOutput();
  return rgb.size() >= 3
             ? QColor(static_cast<uchar>(rgb[0]), static_cast<uchar>(rgb[1]), static_cast<uchar>(rgb[2]))
             : QColor();
}

QString contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList movies() {
  return QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Documents")
      .entryList({"*.mp4"}, QDir::Files);
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    windowManager.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(windowManager.waitForStarted(30000));
    ASSERT_TRUE(waitFor([] {
      return runTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
    })) << "openbox did not take over the display";
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted(30000));
  }

  void TearDown() override {
    for (QProcess* process : {&program, &outsideTerminal, &insideTerminal, &compositor, &windowManager}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(30000);
      }
    }
  }

  // A terminal whose typed lines land in `file`, at `geometry` (columns x rows + x + y).
  void startTerminal(QProcess& terminal, const QString& title, const QString& geometry, const QString& file) {
    terminal.start(
        "xterm", {"-T", title, "-geometry", geometry, "-e", "sh", "-c", "stty -echo; cat > '" + file + "'"});
    ASSERT_TRUE(terminal.waitForStarted(30000));
    ASSERT_FALSE(findWindow("^" + title + "$").isEmpty());
  }

  void startProgram() {
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(KORVA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    captureWindow = findWindow("^Capture Area$");
    ASSERT_FALSE(captureWindow.isEmpty()) << "the capture window did not appear";
    ASSERT_TRUE(waitFor([&] { return geometryOf(captureWindow).height > 0; }));
  }

  // The record button sits at the left of the controls bar (50 high, at the bottom).
  void pressRecord() {
    const Geometry g = geometryOf(captureWindow);
    click(g.x + 26, g.y + g.height - 25);
  }

  void startRecording() {
    pressRecord();
    // Recording shows as a window that cannot be resized: its size limits are fixed.
    ASSERT_TRUE(waitFor([&] {
      return runTool({"xprop", "-id", captureWindow, "WM_NORMAL_HINTS"}).contains("maximum size");
    })) << "the recording did not start";
  }

  // Whether the capture-last button's bar, which fills with the recording's time (30 s across the
  // 132 wide button left at 52 in the controls bar), has reached its ninth pixel: more than 1.8 s.
  bool recordedForLongerThanTheStopGuard() {
    const Geometry g = geometryOf(captureWindow);
    return screenPixel(g.x + 52 + 8, g.y + g.height - 35).red() > 120;
  }

  // Whether the window takes clicks all over again, as when idle: no shape limits it to its controls.
  bool takesClicksEverywhere() {
    return runTool({"xwininfo", "-shape", "-id", captureWindow}).contains("No window shape defined");
  }

  // Presses stop once, when the recording is older than the first second that ignores a stop, so the
  // press is taken: a press that comes after the recording was written would start another one.
  // Then waits until the movie is written and the program is idle again.
  void stopRecording(int expectedMovies) {
    ASSERT_TRUE(waitFor([&] { return recordedForLongerThanTheStopGuard(); }, 60000))
        << "the recording's time never showed";
    pressRecord();
    ASSERT_TRUE(waitFor(
        [&] {
          return !runTool({"xprop", "-id", captureWindow, "WM_NORMAL_HINTS"}).contains("maximum size");
        },
        60000))
        << "the stop was not taken";
    ASSERT_TRUE(waitFor([&] { return movies().size() >= expectedMovies; }, 90000))
        << "no recording was written";
    ASSERT_TRUE(waitFor([&] { return takesClicksEverywhere(); }, 60000)) << "the program did not become idle";
  }

  void altF4() {
    runTool({"xdotool", "windowactivate", "--sync", captureWindow});
    runTool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
  }

  QTemporaryDir scratch;
  QProcess windowManager, compositor, outsideTerminal, insideTerminal, program;
  QString captureWindow;
};

TEST_F(Desktop, TheRecordedProgramStaysUsableAndTheWindowManagerCannotMoveOrCloseTheCapture) {
  ASSERT_TRUE(scratch.isValid());
  const QString outsideFile = scratch.filePath("outside.txt");
  const QString insideFile = scratch.filePath("inside.txt");
  startTerminal(outsideTerminal, "outside", "30x5+40+40", outsideFile);
  startProgram();
  const Geometry window = geometryOf(captureWindow);
  // The manager is told the resize steps, and keeps the window on every workspace and out of the
  // task bar and pager.
  const QString hints = runTool({"xprop", "-id", captureWindow, "WM_NORMAL_HINTS"});
  EXPECT_TRUE(hints.contains("resize increment: 2 by 2")) << hints.toStdString();
  EXPECT_TRUE(waitFor([&] {
    const QString state = runTool({"xprop", "-id", captureWindow, "_NET_WM_STATE", "_NET_WM_DESKTOP"});
    return state.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295") &&
           state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER");
  })) << runTool({"xprop", "-id", captureWindow, "_NET_WM_STATE", "_NET_WM_DESKTOP"}).toStdString();
  // A second terminal inside the capture area (under the title bar of 22 and above the controls).
  startTerminal(insideTerminal, "inside", QStringLiteral("20x4+%1+%2").arg(window.x + 60).arg(window.y + 80),
                insideFile);
  const Geometry inside = geometryOf(findWindow("^inside$"));
  ASSERT_GT(inside.x, window.x);
  ASSERT_LT(inside.y + inside.height, window.y + window.height - 50);
  runTool({"xdotool", "windowactivate", "--sync", captureWindow});

  startRecording();
  // Under the glass.
  const Geometry outside = geometryOf(findWindow("^outside$"));
  click(outside.x + outside.width / 2, outside.y + outside.height / 2);
  runTool({"xdotool", "type", "--delay", "20", "under the glass\n"});
  EXPECT_TRUE(waitFor([&] { return contents(outsideFile) == "under the glass\n"; }))
      << contents(outsideFile).toStdString();
  // The terminal the click raised is still under the glass: its white is dimmed to about half.
  const QPoint blank(outside.x + outside.width * 3 / 4, outside.y + outside.height * 3 / 4);
  EXPECT_TRUE(waitFor([&] { return screenPixel(blank.x(), blank.y()).lightness() < 160; }))
      << screenPixel(blank.x(), blank.y()).name().toStdString();
  // The capture window stays above the glass: its stop button's red is not dimmed.
  const Geometry recording = geometryOf(captureWindow);
  EXPECT_GT(screenPixel(recording.x + 26, recording.y + recording.height - 25).red(), 180)
      << screenPixel(recording.x + 26, recording.y + recording.height - 25).name().toStdString();
  // Inside the recorded area.
  click(inside.x + inside.width / 2, inside.y + inside.height / 2);
  runTool({"xdotool", "type", "--delay", "20", "inside the area\n"});
  EXPECT_TRUE(waitFor([&] { return contents(insideFile) == "inside the area\n"; }))
      << contents(insideFile).toStdString();

  // The window manager's move (Alt + drag) moves nothing while recording.
  const Geometry before = geometryOf(captureWindow);
  const int grabX = before.x + before.width / 2;
  const int grabY = before.y + before.height - 10;
  runTool({"xdotool", "mousemove", "--sync", QString::number(grabX), QString::number(grabY)});
  runTool({"xdotool", "keydown", "alt"});
  runTool({"xdotool", "mousedown", "1"});
  for (int step = 1; step <= 5; ++step) {
    runTool({"xdotool", "mousemove", "--sync", QString::number(grabX + step * 30),
             QString::number(grabY - step * 20)});
  }
  runTool({"xdotool", "mouseup", "1"});
  runTool({"xdotool", "keyup", "alt"});
  EXPECT_TRUE(waitFor([&] { return geometryOf(captureWindow) == before; })) << geometryOf(captureWindow);

  // The window manager's close asks to quit, which is refused while recording.
  altF4();
  EXPECT_FALSE(program.waitForFinished(2000)) << "the program quit while recording";
  EXPECT_TRUE(findWindow("^Capture Area$") == captureWindow);

  stopRecording(1);
  // Without the glass the terminal shows at full brightness again.
  EXPECT_TRUE(waitFor([&] { return screenPixel(blank.x(), blank.y()).lightness() > 200; }))
      << screenPixel(blank.x(), blank.y()).name().toStdString();
  // Idle: clicks inside the area are the capture window's again, and a close quits.
  click(inside.x + inside.width / 2, inside.y + inside.height / 2);
  runTool({"xdotool", "type", "--delay", "20", "not typed here\n"});
  click(outside.x + outside.width / 2, outside.y + outside.height / 2);
  runTool({"xdotool", "type", "--delay", "20", "after\n"});
  EXPECT_TRUE(waitFor([&] { return contents(outsideFile).endsWith("after\n"); }));
  EXPECT_EQ(contents(insideFile), "inside the area\n");

  EXPECT_TRUE(waitFor(
      [&] {
        altF4();
        return program.waitForFinished(1000);
      },
      60000))
      << "Alt+F4 did not quit once idle";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

// Client windows from the bottom of the stack to its top, as the window manager keeps them.
QList<qulonglong> stackingOrder() {
  QList<qulonglong> order;
  const QString list = runTool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  for (const QString& id : list.section('#', 1).split(',', Qt::SkipEmptyParts)) {
    order << id.trimmed().toULongLong(nullptr, 16);
  }
  return order;
}

bool stackedAbove(const QString& upper, const QString& lower) {
  const QList<qulonglong> order = stackingOrder();
  const qsizetype up = order.indexOf(upper.toULongLong());
  const qsizetype low = order.indexOf(lower.toULongLong());
  return up >= 0 && low >= 0 && up > low;
}

// The strip hangs under the capture window and stays at its level: a terminal clicked over it, or
// clicked through the capture area while recording, stays beneath it, as does one raised meanwhile.
TEST_F(Desktop, TheLibraryStripStaysAboveWindowsClickedOverIt) {
  ASSERT_TRUE(scratch.isValid());
  startProgram();
  const QString strip = findWindow("^Recordings$");
  ASSERT_FALSE(strip.isEmpty()) << "the library strip did not appear";
  const Geometry capture = geometryOf(captureWindow);
  const Geometry stripFrame = geometryOf(strip);
  ASSERT_EQ(stripFrame.y, capture.y + capture.height);
  // A terminal across the strip and the capture area, mapped after them.
  startTerminal(outsideTerminal, "over",
                QStringLiteral("120x20+%1+%2").arg(capture.x + 100).arg(stripFrame.y - 150),
                scratch.filePath("over.txt"));
  const QString terminal = findWindow("^over$");
  const Geometry over = geometryOf(terminal);
  ASSERT_GT(over.y + over.height, stripFrame.y + stripFrame.height / 2);
  // A point of the strip under the terminal, and one of the terminal beside the capture window.
  const QPoint covered(over.x + 40, stripFrame.y + stripFrame.height / 2);
  const QPoint terminalOnly(over.x + over.width - 30, over.y + over.height / 2);
  ASSERT_GE(terminalOnly.x(), capture.x + capture.width) << "widen the terminal";

  const auto stripOnTop = [&] {
    // The strip's dark grey shows where the terminal's white would otherwise be.
    return stackedAbove(strip, terminal) && screenPixel(covered.x(), covered.y()).lightness() < 128;
  };
  const auto report = [&] {
    return QStringLiteral("stacking %1, pixel %2")
        .arg(runTool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}),
             screenPixel(covered.x(), covered.y()).name())
        .toStdString();
  };
  EXPECT_TRUE(waitFor(stripOnTop)) << "after the terminal opened: " << report();
  click(terminalOnly.x(), terminalOnly.y());
  runTool({"xdotool", "windowraise", terminal});
  EXPECT_TRUE(waitFor([&] {
    return runTool({"xdotool", "getactivewindow"}) == terminal;
  })) << runTool({"xdotool", "getactivewindow"}).toStdString()
      << " is active, not " << terminal.toStdString();
  EXPECT_TRUE(waitFor(stripOnTop)) << "after the terminal was clicked: " << report();
  // A click on the capture window keeps both above.
  click(capture.x + capture.width / 2, capture.y + 60);
  EXPECT_TRUE(waitFor(stripOnTop)) << "after the capture window was clicked: " << report();
  EXPECT_TRUE(stackedAbove(captureWindow, terminal));

  // While recording, a click through the capture area onto the terminal raises it, under the strip.
  const int moviesBefore = static_cast<int>(movies().size());
  startRecording();
  click(over.x + 40, capture.y + capture.height - 80);
  EXPECT_TRUE(waitFor([&] {
    return runTool({"xdotool", "getactivewindow"}) == terminal;
  })) << runTool({"xdotool", "getactivewindow"}).toStdString()
      << " is active, not " << terminal.toStdString();
  EXPECT_TRUE(waitFor([&] { return stackedAbove(strip, terminal); })) << report();
  stopRecording(moviesBefore + 1);
  EXPECT_TRUE(waitFor(stripOnTop)) << "after the recording: " << report();
}

// The capture-size dialog is a sheet like the editor's: no frame of the window manager's, hanging from
// the top centre of the capture window and moving with it. Its alert is a sheet on the dialog in turn.
TEST_F(Desktop, TheSizeDialogHangsFromTheCaptureWindowWithoutAFrame) {
  startProgram();
  const Geometry capture = geometryOf(captureWindow);
  // The size label stands right of the record button in the controls bar.
  click(capture.x + 70, capture.y + capture.height - 25);
  const QString sheet = findWindow("^Capture Size");
  ASSERT_FALSE(sheet.isEmpty()) << "the size dialog did not open";
  ASSERT_TRUE(waitFor([&] { return !frameExtents(sheet).isEmpty(); }));
  EXPECT_EQ(frameExtents(sheet).toStdString(), "0, 0, 0, 0");
  const auto hangsFrom = [&](const QString& child, const Geometry& window) {
    const Geometry shown = geometryOf(child);
    return shown.y == window.y && shown.x == window.x + (window.width - shown.width) / 2;
  };
  EXPECT_TRUE(waitFor([&] { return hangsFrom(sheet, geometryOf(captureWindow)); })) << geometryOf(sheet);
  runTool({"xdotool", "windowmove", "--sync", captureWindow, "300", "200"});
  EXPECT_TRUE(waitFor([&] { return hangsFrom(sheet, geometryOf(captureWindow)); }))
      << geometryOf(sheet) << " under " << geometryOf(captureWindow);

  // A size too big: the alert is the program's one new window.
  const QStringList search{"xdotool", "search", "--onlyvisible", "--pid",
                           QString::number(program.processId())};
  const QStringList before = runTool(search).split('\n');
  runTool({"xdotool", "windowactivate", "--sync", sheet});
  runTool({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
  runTool({"xdotool", "type", "9999"});
  runTool({"xdotool", "key", "Return"});
  QString alert;
  ASSERT_TRUE(waitFor([&] {
    for (const QString& window : runTool(search).split('\n')) {
      if (!window.isEmpty() && !before.contains(window)) {
        alert = window;
      }
    }
    return !alert.isEmpty();
  })) << "the alert did not open";
  ASSERT_TRUE(waitFor([&] { return !frameExtents(alert).isEmpty(); }));
  EXPECT_EQ(frameExtents(alert).toStdString(), "0, 0, 0, 0");
  EXPECT_TRUE(waitFor([&] { return hangsFrom(alert, geometryOf(sheet)); }))
      << geometryOf(alert) << " under " << geometryOf(sheet);
  runTool({"xdotool", "key", "--window", alert, "Return"});
  runTool({"xdotool", "key", "--window", sheet, "Escape"});
}

// A second launch hands over to the running copy, which brings its capture window back, and ends.
TEST_F(Desktop, ASecondLaunchBringsTheRunningCopyBackAndEnds) {
  startProgram();
  runTool({"xdotool", "windowminimize", "--sync", captureWindow});
  ASSERT_TRUE(waitFor([&] {
    return runTool({"xprop", "-id", captureWindow, "WM_STATE"}).contains("Iconic");
  }));

  QProcess second;
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(QStringLiteral(KORVA_PROGRAM), {});
  ASSERT_TRUE(second.waitForFinished(60000)) << "the second copy kept running";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(waitFor([&] {
    return runTool({"xprop", "-id", captureWindow, "WM_STATE"}).contains("Normal");
  })) << runTool({"xprop", "-id", captureWindow, "WM_STATE"}).toStdString();
  EXPECT_EQ(program.state(), QProcess::Running);
  // Only one capture window exists.
  EXPECT_EQ(runTool({"xdotool", "search", "--onlyvisible", "--name", "^Capture Area$"}), captureWindow);
}

}  // namespace
