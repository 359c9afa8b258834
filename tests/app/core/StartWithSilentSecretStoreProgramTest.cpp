// The real program started while the desktop's secret store takes calls and never answers (a key ring
// waiting on a password prompt nobody answers), on a display of its own under openbox, quit with
// Ctrl+Q as a person would.
#include "platform/defaults/UserDefaults.h"

#include "tests/platform/keychain/SilentSecretService.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using korva::test::desktop::runTool;

// How long the program's credential store waits for an answer (a password prompt's time).
constexpr auto kStoreTimeout = 15s;
// A start that waited for the store would show nothing before its time-out; one that does not shows its
// window in a fraction of a second, and in a few seconds on a busy machine.
constexpr auto kStartLimit = kStoreTimeout / 3;

// The shown windows of the program whose name matches `pattern`, as the display has them now.
QStringList shownWindows(const korva::test::ChildProcess& program, const QString& pattern) {
  return runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(program.processId()),
                  "--name", pattern})
      .split('\n', Qt::SkipEmptyParts);
}

// openbox on the test's display, managing windows once it has announced itself.
bool startWindowManager(korva::test::ChildProcess& manager) {
  return manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}) &&
         korva::test::waitUntil([] {
           return runTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
         });
}

// The capture window is up at once, whatever the store does, and a Ctrl+Q while the store has still
// not answered quits. A token an earlier version left in the settings file stays there: the store
// never took it.
TEST(ProgramWithASilentSecretStore, ShowsItsWindowAtOnceAndQuitsWithCtrlQ) {
  korva::test::ChildProcess manager;
  ASSERT_TRUE(startWindowManager(manager));
  korva::test::SilentSecretService store;
  ASSERT_TRUE(store.started());
  ASSERT_TRUE(store.appear());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DBUS_SESSION_BUS_ADDRESS", store.address());
  const QString settingsPath = qEnvironmentVariable("XDG_CONFIG_HOME") + "/korva-capture/korva-capture.conf";

  struct Case {
    const char* name;
    bool firstLaunch;
    QString leftover;  // a token in the settings file
  };
  const QList<Case> cases = {
      {"first launch", true, {}},
      {"later launch", false, {}},
      {"later launch with a token left in the settings", false, "leftover-token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(settingsPath);
    if (!c.firstLaunch) {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsPath).path()));
      platform::defaults::UserDefaults settings(settingsPath);
      settings.setString("userGuid", "11111111-2222-3333-4444-555555555555");
      settings.setString("korvaAccessToken", c.leftover);
      ASSERT_TRUE(settings.synchronize());
    }

    korva::test::ChildProcess program;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(program.start(QStringLiteral(KORVA_PROGRAM), {}, environment));
    ASSERT_TRUE(korva::test::waitUntil([&] { return !shownWindows(program, "^Capture Area$").isEmpty(); }));
    const auto shown = std::chrono::milliseconds(clock.elapsed());
    std::printf("[ %s ] capture window after %lld ms\n", c.name, static_cast<long long>(shown.count()));
    EXPECT_LT(shown, kStartLimit) << "the start waited for the store";

    const QString capture = shownWindows(program, "^Capture Area$").value(0);
    runTool({"xdotool", "windowfocus", "--sync", capture});
    runTool({"xdotool", "key", "--clearmodifiers", "ctrl+q"});
    ASSERT_TRUE(program.waitForFinished(60s)) << "Ctrl+Q did not quit";
    const auto ended = std::chrono::milliseconds(clock.elapsed());
    std::printf("[ %s ] ended after %lld ms\n", c.name, static_cast<long long>(ended.count()));
    EXPECT_TRUE(program.exitedNormally());
    EXPECT_EQ(program.exitCode(), 0);
    // The quit came while the store had still not answered the start's read.
    EXPECT_LT(ended, kStoreTimeout) << "the quit came only once the store's time-out had passed";

    const platform::defaults::UserDefaults saved(settingsPath);
    EXPECT_FALSE(saved.stringForKey("userGuid").isEmpty());
    EXPECT_EQ(saved.stringForKey("korvaAccessToken"), c.leftover);
  }
  store.leave();
  manager.kill();
}

}  // namespace
