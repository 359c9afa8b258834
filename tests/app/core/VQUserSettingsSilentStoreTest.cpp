#include "app/core/VQUserSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CredentialStore.h"
#include "platform/notify/NotificationCenter.h"

#include "tests/platform/keychain/SilentSecretService.h"
#include "tests/support/NotificationCount.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>

using platform::defaults::UserDefaults;
using platform::keychain::CredentialStore;

namespace {

using namespace std::chrono_literals;

// How long the program's credential store waits for an answer (a password prompt's time).
constexpr auto kStoreTimeout = 15s;
// Making the settings reads a file and asks the store without waiting: a wait on the store would take
// its whole time-out.
constexpr auto kStartLimit = kStoreTimeout / 3;

// The settings while the secret store takes calls and never answers: a key ring waiting on a password
// prompt that nobody answers. One private session bus serves the whole program: the secret-store client
// keeps its connection to the first bus it finds.
class SettingsWithASilentStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_service = new korva::test::SilentSecretService;
    // Before anything in this process reaches for the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", s_service->address().toUtf8());
    // The secret-store client ends its process with SIGTERM when the session bus goes away, as this
    // program's bus does at its end.
    std::signal(SIGTERM, SIG_IGN);
    s_appeared = s_service->appear();
  }
  static void TearDownTestSuite() {
    delete s_service;
    s_service = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_service->started());
    ASSERT_TRUE(s_appeared);
  }

  // A settings file of its own, holding an installation (unless `firstLaunch`) and a token an earlier
  // version left in it (unless empty).
  std::unique_ptr<UserDefaults> settingsFile(const QString& name, bool firstLaunch, const QString& leftover) {
    const QString path = korva::test::scratchDir() + "/" + name + ".conf";
    QFile::remove(path);
    auto defaults = std::make_unique<UserDefaults>(path);
    if (!firstLaunch) {
      defaults->setString("userGuid", "11111111-2222-3333-4444-555555555555");
    }
    if (!leftover.isEmpty()) {
      defaults->setString("korvaAccessToken", leftover);
    }
    defaults->synchronize();
    return defaults;
  }

  static korva::test::SilentSecretService* s_service;
  static bool s_appeared;
};

korva::test::SilentSecretService* SettingsWithASilentStore::s_service = nullptr;
bool SettingsWithASilentStore::s_appeared = false;

// Neither making the settings nor saving them waits for the store: nobody is logged in until it
// answers, and a token left in the settings file stays there until the store has taken it.
TEST_F(SettingsWithASilentStore, NothingWaitsForTheStore) {
  struct Case {
    const char* name;
    bool firstLaunch;
    QString leftover;
  };
  const QList<Case> cases = {
      {"first launch", true, {}},
      {"later launch", false, {}},
      {"later launch with a token left in the settings", false, "leftover-token"},
  };
  CredentialStore store("korva-capture-test");
  ASSERT_EQ(store.timeout(), kStoreTimeout);
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto defaults = settingsFile(QString("start-%1").arg(++row), c.firstLaunch, c.leftover);
    QElapsedTimer clock;
    clock.start();
    VQUserSettings settings(*defaults, store);
    EXPECT_LT(std::chrono::milliseconds(clock.elapsed()), kStartLimit) << "the start waited for the store";
    EXPECT_EQ(settings.isFirstLaunch(), c.firstLaunch);
    EXPECT_EQ(settings.isReadingAccessToken(), !c.firstLaunch);
    EXPECT_TRUE(settings.korvaAccessToken().isEmpty());

    clock.restart();
    settings.setCaptureMouseCursor(true);
    EXPECT_LT(std::chrono::milliseconds(clock.elapsed()), kStartLimit) << "the save waited for the store";
    EXPECT_TRUE(UserDefaults(defaults->filePath()).boolForKey("captureMouseCursor"));
    EXPECT_EQ(UserDefaults(defaults->filePath()).stringForKey("korvaAccessToken"), c.leftover);
  }
}

// Once the store's time-out has passed without an answer, whatever waited for the read goes on: the
// user stays logged out, or is logged in with the token left in the settings file, which stays there
// (the store has not taken it) and is not written at quit over what the store may hold.
TEST_F(SettingsWithASilentStore, TheWaitForTheStoreEnds) {
  struct Case {
    const char* name;
    QString leftover;
  };
  const QList<Case> cases = {
      {"no token left in the settings", {}},
      {"a token left in the settings", "leftover-token"},
  };
  CredentialStore store("korva-capture-test-impatient", 1000);
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto defaults = settingsFile(QString("wait-%1").arg(++row), false, c.leftover);
    VQUserSettings settings(*defaults, store);
    korva::test::NotificationCount logins(VQUserSettings::kKORVALoginNotification, &settings);
    bool readOver = false;
    settings.whenAccessTokenRead([&] { readOver = true; });
    ASSERT_TRUE(korva::test::waitUntil([&] { return readOver; }));
    EXPECT_FALSE(settings.isReadingAccessToken());
    EXPECT_FALSE(settings.credentialStoreAvailable());
    EXPECT_EQ(settings.korvaAccessToken(), c.leftover);
    korva::test::drainEvents(100ms);
    EXPECT_EQ(logins.count, c.leftover.isEmpty() ? 0 : 1);

    settings.saveUserSettingsDataAtQuit();
    EXPECT_EQ(UserDefaults(defaults->filePath()).stringForKey("korvaAccessToken"), c.leftover);
  }
}

}  // namespace
