#include "platform/keychain/CredentialStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

using platform::keychain::CredentialStore;
using Status = CredentialStore::Status;

namespace {

TEST(CredentialStoreWithoutStore, EveryOperationReportsUnavailableAndNothingIsWritten) {
  ASSERT_EQ(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
  CredentialStore store("korva-capture-test", 20000);
  const QString secret = "secret-that-must-not-land-in-a-file";

  const CredentialStore::Result<void> written = store.write("token", secret);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().status, Status::Unavailable) << written.error().message.toStdString();
  EXPECT_FALSE(written.error().message.isEmpty());
  EXPECT_EQ(CredentialStore::statusOf(store.read("token")), Status::Unavailable);
  EXPECT_EQ(CredentialStore::statusOf(store.remove("token")), Status::Unavailable);

  EXPECT_FALSE(korva::test::anyTestFileHolds(secret.toUtf8()));
}

}  // namespace
