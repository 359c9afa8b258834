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

// How long the program's credential store waits for the user to answer its password prompt.
constexpr auto kStoreTimeout = 15s;

// A quit while the secret store takes calls and never answers (a key ring waiting on a password
// prompt that nobody answers): the quit asks it, but does not wait out the store's time-out, and the
// other settings are saved all the same.
TEST(QuitWithASilentSecretStore, SavesWithoutWaitingOutTheStore) {
  korva::test::SilentSecretService store;
  ASSERT_TRUE(store.started());
  // Before anything in this process reaches for the session bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", store.address().toUtf8());
  // The secret-store client ends its process with SIGTERM when the session bus goes away, as this
  // test's bus does when the test is over.
  std::signal(SIGTERM, SIG_IGN);

  // Loaded while the bus has no store, so the token's place in it is unknown and the quit writes it.
  VQMasterAppController& master = VQMasterAppController::getCurrentInstance();
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  settings.setKorvaUsername("saved-at-quit");
  settings.setKorvaAccessToken("token-at-quit");
  ASSERT_TRUE(store.appear());

  QElapsedTimer clock;
  clock.start();
  master.prepareForTermination();
  EXPECT_LT(std::chrono::milliseconds(clock.elapsed()), kStoreTimeout) << "the quit waited out the store";
  EXPECT_TRUE(korva::test::waitUntil([&] { return store.callsTaken() > 0; })) << "the store was never asked";
  const platform::defaults::UserDefaults onDisk(platform::defaults::UserDefaults::standard().filePath());
  EXPECT_EQ(onDisk.stringForKey("korvaUsername"), "saved-at-quit");

  store.leave();
  VQMasterAppController::resetCurrentInstance();
  VQUserSettings::resetCurrentInstance();
}

}  // namespace
