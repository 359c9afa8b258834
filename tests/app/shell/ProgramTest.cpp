#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

namespace {

QString runTool(const QStringList& arguments) {
  QProcess tool;
  tool.start("timeout", QStringList{"60"} + arguments);
  tool.waitForFinished(70000);
  return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Starts the real program, finds its menu window, presses the Quit shortcut and checks that it
// quits cleanly, having written its settings.
TEST(Program, StartsShowsItsMenuAndQuits) {
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(KORVA_PROGRAM), {});
  ASSERT_TRUE(program.waitForStarted(30000));

  const QString window =
      runTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^KORVA Capture$"});
  ASSERT_FALSE(window.isEmpty()) << "the menu window did not appear";
  const QString id = window.split('\n').first();
  runTool({"xdotool", "windowfocus", "--sync", id});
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

}  // namespace
