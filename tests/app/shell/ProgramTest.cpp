#include "tests/platform/keychain/SilentSecretService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <signal.h>

namespace {

// The record button's disc under the pointer.
const QColor kHoveredRed(255, 122, 122);

using korva::test::desktop::findWindow;
using korva::test::desktop::runTool;
using korva::test::desktop::windowGeometry;

// Starts the real program, finds its menu window, presses the Quit shortcut and checks that it
// quits cleanly, having written its settings.
TEST(Program, StartsShowsItsMenuAndQuits) {
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(KORVA_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(30000));

  const QString window = findWindow("^KORVA Capture$");
  ASSERT_FALSE(window.isEmpty()) << "the menu window did not appear";
  runTool({"xdotool", "windowfocus", "--sync", window});
  runTool({"xdotool", "key", "--clearmodifiers", "ctrl+q"});

  ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not quit";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);

  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + "/korva-capture/korva-capture.conf";
  QFile settings(config);
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  EXPECT_TRUE(settings.readAll().contains("userGuid="));
  EXPECT_TRUE(
      QFile::exists(qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Application Support/crash.log"));
}

QString settingsText() {
  QFile settings(qEnvironmentVariable("XDG_CONFIG_HOME") + "/korva-capture/korva-capture.conf");
  return settings.open(QIODevice::ReadOnly) ? QString::fromUtf8(settings.readAll()) : QString();
}

// The run's temporary folders (one per run, in TMPDIR).
QStringList temporaryFolders() {
  return QDir(QDir::tempPath()).entryList({"korva-capture-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// The menu's shortcuts work from every window of the program: Quit from the capture window.
TEST(Program, QuitsWithTheShortcutFromTheCaptureWindow) {
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(KORVA_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(30000));
  const QString capture = findWindow("^Capture Area$");
  ASSERT_FALSE(capture.isEmpty());
  runTool({"xdotool", "windowfocus", "--sync", capture});
  runTool({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(program.waitForFinished(60000)) << "Quit's shortcut did nothing in the capture window";
  EXPECT_EQ(program.exitCode(), 0);
}

// A termination signal takes the quit path: the window's last place is saved, the run's temporary
// files and its single-instance lock are removed, and the program ends normally.
TEST(Program, TerminationSignalsSaveAndCleanUp) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    // The pointer away from where the window will show, so only the move below brings it in.
    runTool({"xdotool", "mousemove", "--sync", "0", "0"});
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(KORVA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const QString capture = findWindow("^Capture Area$");
    ASSERT_FALSE(capture.isEmpty());
    const QDir runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    ASSERT_TRUE(runtime.exists("korva-capture.lock"));
    // Moved just before the signal: only the quit path saves it in time.
    const int x = 100 + number;
    runTool({"xdotool", "windowmove", "--sync", capture, QString::number(x), "120"});
    // The program hears of the move from the display asynchronously, on the same loop that takes the
    // signal. The display reports events in order: once the record button shows its hovered look for
    // a pointer that came after the move, the program has taken the move in.
    const QRect frame = windowGeometry(capture);
    const QPoint recordButton(frame.x() + 26, frame.bottom() - 24);
    runTool({"xdotool", "mousemove", "--sync", QString::number(recordButton.x()),
             QString::number(recordButton.y())});
    ASSERT_TRUE(korva::test::waitUntil([&] {
      return korva::test::screenShows(QRect(recordButton - QPoint(3, 3), QSize(7, 7)), {kHoveredRed}, 3);
    })) << "the record button never showed the pointer over it";
    ::kill(static_cast<pid_t>(program.processId()), number);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("VQCaptureWindowFrame=%1 120 ").arg(x))
                    .match(settingsText())
                    .hasMatch())
        << settingsText().toStdString();
    EXPECT_TRUE(temporaryFolders().isEmpty()) << temporaryFolders().join(' ').toStdString();
    // The single-instance lock and socket go with the run.
    EXPECT_EQ(runtime.entryList({"korva-capture*"}, QDir::AllEntries | QDir::System), QStringList());
  }
}

// The shown windows of one copy of the program whose name matches `pattern`, as the display has them
// now.
QStringList shownWindows(const korva::test::ChildProcess& program, const QString& pattern) {
  return runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(program.processId()),
                  "--name", pattern})
      .split('\n', Qt::SkipEmptyParts);
}

// A later start brings the running copy forward and ends. One made while the running copy quits waits
// for it to end and then runs: nothing is left running otherwise. The quit is held up by a secret store
// that takes calls and never answers (a key ring waiting on its password prompt); the quitting copy's
// windows are off the screen meanwhile.
TEST(Program, AStartWhileTheProgramQuitsRunsOnceTheQuitIsOver) {
  korva::test::SilentSecretService store;
  ASSERT_TRUE(store.started());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DBUS_SESSION_BUS_ADDRESS", store.address());
  const auto start = [&](korva::test::ChildProcess& program) {
    return program.start(QStringLiteral(KORVA_PROGRAM), {}, environment);
  };
  const auto ended = [](korva::test::ChildProcess& program) {
    return program.waitForFinished(std::chrono::milliseconds(0));
  };
  const auto waitForCaptureWindow = [&](const korva::test::ChildProcess& program) {
    return korva::test::waitUntil([&] { return !shownWindows(program, "^Capture Area$").isEmpty(); });
  };

  // Started while the bus has no store: the start-up's read of the token is answered at once.
  korva::test::ChildProcess first;
  ASSERT_TRUE(start(first));
  ASSERT_TRUE(waitForCaptureWindow(first));
  {
    korva::test::ChildProcess later;
    ASSERT_TRUE(start(later));
    ASSERT_TRUE(later.waitForFinished(std::chrono::seconds(60))) << "a start beside a running copy went on";
    EXPECT_TRUE(later.exitedNormally());
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_FALSE(ended(first));
  }

  // The quit saves the token, and the store holds it up.
  ASSERT_TRUE(store.appear());
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(korva::test::waitUntil([&] { return store.callsTaken() > 0 || ended(first); }));
  EXPECT_TRUE(shownWindows(first, ".").isEmpty()) << "the windows stayed up while the quit waited";
  korva::test::ChildProcess second;
  ASSERT_TRUE(start(second));
  ASSERT_TRUE(first.waitForFinished(std::chrono::seconds(60))) << "the quit did not end";
  EXPECT_TRUE(first.exitedNormally());
  EXPECT_EQ(first.exitCode(), 0);
  // The second copy's own calls get an answer at once from here on.
  store.leave();
  EXPECT_TRUE(waitForCaptureWindow(second)) << "no copy of the program runs after the quit";
  ASSERT_FALSE(ended(second)) << "the start during the quit ended";

  ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
  ASSERT_TRUE(second.waitForFinished(std::chrono::seconds(60)));
  EXPECT_TRUE(second.exitedNormally());
  EXPECT_EQ(second.exitCode(), 0);
}

// `cmake --install` puts the program, its desktop entry and its icon in the hicolor theme in place,
// and nothing else; the desktop's application menu starts the program by the entry's command.
TEST(Program, InstallsWithADesktopEntryAndStartsFromIt) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const korva::test::ChildRun install = korva::test::runChild(
      QStringLiteral("cmake"), {"--install", QStringLiteral(KORVA_BUILD_DIR), "--prefix", prefix.path()});
  ASSERT_TRUE(install.succeeded()) << install.output.toStdString();

  QStringList installed;
  QDirIterator files(prefix.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    installed << QDir(prefix.path()).relativeFilePath(files.next());
  }
  installed.sort();
  EXPECT_EQ(installed, (QStringList{"bin/korva-capture", "share/applications/korva-capture.desktop",
                                    "share/icons/hicolor/scalable/apps/korva-capture.svg"}));
  EXPECT_TRUE(QFileInfo(prefix.filePath("bin/korva-capture")).isExecutable());

  // The entry as a menu reads it: its own group, an application with a name, a command and an icon.
  QFile entryFile(prefix.filePath("share/applications/korva-capture.desktop"));
  ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly | QIODevice::Text));
  const QStringList lines = QString::fromUtf8(entryFile.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), "[Desktop Entry]");
  QHash<QString, QString> entry;
  for (const QString& line : lines.mid(1)) {
    ASSERT_FALSE(line.startsWith('[')) << "one group only: " << line.toStdString();
    if (!line.startsWith('#')) {
      entry.insert(line.section('=', 0, 0), line.section('=', 1));
    }
  }
  EXPECT_EQ(entry.value("Type"), "Application");
  EXPECT_EQ(entry.value("Name"), "KORVA Capture");
  EXPECT_EQ(entry.value("Terminal"), "false");
  EXPECT_TRUE(entry.value("Categories").endsWith(';'));
  const QString icon =
      prefix.filePath("share/icons/hicolor/scalable/apps/" + entry.value("Icon") + QStringLiteral(".svg"));
  QSvgRenderer renderer(icon);
  ASSERT_TRUE(renderer.isValid()) << icon.toStdString();
  EXPECT_EQ(renderer.defaultSize(), QSize(128, 128));

  // Started by the entry's command, found on the PATH as the desktop finds it.
  const QStringList command = entry.value("Exec").split(' ', Qt::SkipEmptyParts);
  ASSERT_EQ(command, QStringList{"korva-capture"});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PATH", prefix.filePath("bin") + ":" + environment.value("PATH"));
  const QString found = QStandardPaths::findExecutable(command.first(), environment.value("PATH").split(':'));
  ASSERT_EQ(found, prefix.filePath("bin/korva-capture"));
  korva::test::ChildProcess program;
  ASSERT_TRUE(program.start(found, {}, environment));
  const QString capture = findWindow("^Capture Area$");
  ASSERT_FALSE(capture.isEmpty()) << "the installed program showed no capture window";
  runTool({"xdotool", "windowfocus", "--sync", capture});
  runTool({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(program.waitForFinished(std::chrono::seconds(60))) << "the installed program did not quit";
  EXPECT_TRUE(program.exitedNormally());
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
