#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "platform/defaults/UserDefaults.h"

#include "tests/platform/keychain/SilentSecretService.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

// The quit waits for the store at most VQUserSettings::kCredentialWaitAtQuit; writing the settings file
// and the rest of the preparation take a fraction of a second, and a few seconds on a busy machine. A
// quit that waited for the store's own time-out (15 s) takes far longer.
constexpr auto kQuitLimit = VQUserSettings::kCredentialWaitAtQuit + 3s;

// A quit while the secret store takes calls and never answers (a key ring waiting on a password
// prompt that nobody answers): the quit asks it, waits for it no longer than it may, and the other
// settings are saved all the same.
TEST(QuitWithASilentSecretStore, SavesWithoutWaitingOutTheStore) {
  korva::test::SilentSecretService store;
  ASSERT_TRUE(store.started());
  // Before anything in this process reaches for the session bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", store.address().toUtf8());
  // The secret-store client ends its process with SIGTERM when the session bus goes away, as this
  // test's bus does when the test is over.
  std::signal(SIGTERM, SIG_IGN);

  // Loaded while the bus has no store; the token set afterwards, as a login sets it, is the session's,
  // and the quit writes it.
  VQMasterAppController& master = VQMasterAppController::getCurrentInstance();
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  settings.setKorvaUsername("saved-at-quit");
  settings.setKorvaAccessToken("token-at-quit");
  ASSERT_TRUE(store.appear());

  QElapsedTimer clock;
  clock.start();
  master.prepareForTermination();
  EXPECT_LT(std::chrono::milliseconds(clock.elapsed()), kQuitLimit)
      << "the quit waited too long for the store";
  EXPECT_TRUE(korva::test::waitUntil([&] { return store.callsTaken() > 0; })) << "the store was never asked";
  const platform::defaults::UserDefaults onDisk(platform::defaults::UserDefaults::standard().filePath());
  EXPECT_EQ(onDisk.stringForKey("korvaUsername"), "saved-at-quit");

  store.leave();
  VQMasterAppController::resetCurrentInstance();
  VQUserSettings::resetCurrentInstance();
}

}  // namespace
