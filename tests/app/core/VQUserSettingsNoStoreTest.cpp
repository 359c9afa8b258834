#include "app/core/VQUserSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CredentialStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using platform::defaults::UserDefaults;
using platform::keychain::CredentialStore;

namespace {

// With no secret store the token lives for the run only: the clear-text copy an earlier version
// left is taken over and removed, and no save writes the token anywhere.
TEST(VQUserSettingsWithoutStore, TheTokenStaysInMemoryOnly) {
  const QString path = korva::test::scratchDir() + "/nostore.conf";
  UserDefaults defaults(path);
  CredentialStore store("korva-capture-test");
  { VQUserSettings installation(defaults, store); }
  defaults.setString("korvaAccessToken", "legacy-secret-token");
  defaults.synchronize();

  VQUserSettings settings(defaults, store);
  ASSERT_TRUE(korva::test::waitUntil([&] { return !settings.isReadingAccessToken(); }));
  EXPECT_FALSE(settings.credentialStoreAvailable());
  EXPECT_EQ(settings.korvaAccessToken(), "legacy-secret-token");
  settings.setKorvaAccessToken("fresh-secret-token");
  settings.setCaptureMouseCursor(true);  // saves
  EXPECT_FALSE(UserDefaults(path).contains("korvaAccessToken"));
  EXPECT_FALSE(korva::test::anyTestFileHolds("legacy-secret-token"));
  EXPECT_FALSE(korva::test::anyTestFileHolds("fresh-secret-token"));

  VQUserSettings nextRun(defaults, store);
  ASSERT_TRUE(korva::test::waitUntil([&] { return !nextRun.isReadingAccessToken(); }));
  EXPECT_TRUE(nextRun.korvaAccessToken().isEmpty());
  EXPECT_TRUE(nextRun.captureMouseCursor());
}

}  // namespace
