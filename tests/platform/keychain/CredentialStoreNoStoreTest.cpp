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

  const CredentialStore::Result written = store.write("token", secret);
  EXPECT_EQ(written.status, Status::Unavailable) << written.error.toStdString();
  EXPECT_FALSE(written.error.isEmpty());
  EXPECT_EQ(store.read("token").status, Status::Unavailable);
  EXPECT_EQ(store.remove("token").status, Status::Unavailable);

  EXPECT_FALSE(korva::test::anyTestFileHolds(secret.toUtf8()));
}

}  // namespace
