#include "platform/keychain/CredentialStore.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThread>

#include <optional>

using platform::keychain::CredentialStore;
using Status = CredentialStore::Status;

namespace {

TEST(CredentialStore, WriteReplaceReadAndRemoveOneItem) {
  CredentialStore store("korva-capture-test");
  EXPECT_EQ(CredentialStore::statusOf(store.read("token")), Status::NotFound);

  ASSERT_TRUE(store.write("token", "first").ok());
  EXPECT_EQ(store.read("token").valueOr({}), "first");
  ASSERT_TRUE(store.write("token", QString::fromUtf8("second \xE2\x9C\x93")).ok());
  const CredentialStore::Result<QString> read = store.read("token");
  EXPECT_EQ(CredentialStore::statusOf(read), Status::Ok);
  EXPECT_EQ(read.valueOr({}), QString::fromUtf8("second \xE2\x9C\x93"));

  ASSERT_TRUE(store.remove("token").ok());
  EXPECT_EQ(CredentialStore::statusOf(store.read("token")), Status::NotFound);
  // Removing what is not there is no failure.
  const Status again = CredentialStore::statusOf(store.remove("token"));
  EXPECT_TRUE(again == Status::Ok || again == Status::NotFound);
}

TEST(CredentialStore, ServicesAndKeysAreSeparate) {
  CredentialStore first("korva-capture-test-a");
  CredentialStore second("korva-capture-test-b");
  ASSERT_TRUE(first.write("token", "a").ok());
  ASSERT_TRUE(second.write("token", "b").ok());
  ASSERT_TRUE(first.write("other", "c").ok());
  EXPECT_EQ(first.read("token").valueOr({}), "a");
  EXPECT_EQ(second.read("token").valueOr({}), "b");
  EXPECT_EQ(first.read("other").valueOr({}), "c");
}

// A second store object (as in the next run of the program) sees what the first one wrote.
TEST(CredentialStore, ItemsOutliveTheStoreObject) {
  {
    CredentialStore store("korva-capture-test-persist");
    ASSERT_TRUE(store.write("token", "kept").ok());
  }
  CredentialStore again("korva-capture-test-persist");
  EXPECT_EQ(again.read("token").valueOr({}), "kept");
}

// Callers on other threads are served too; their jobs still run on the store's own thread.
TEST(CredentialStore, UsableFromAnotherThread) {
  CredentialStore store("korva-capture-test-thread");
  std::optional<CredentialStore::Result<QString>> result;
  QThread* thread = QThread::create([&] {
    (void)store.write("token", "threaded");
    result = store.read("token");
  });
  thread->start();
  ASSERT_TRUE(thread->wait(60000));
  delete thread;
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(CredentialStore::statusOf(*result), Status::Ok);
  EXPECT_EQ(result->valueOr({}), "threaded");
}

// The calls that do not wait run in the order they were asked for, and each tells its outcome later on
// the main thread: a read asked before a write finds what was there before it.
TEST(CredentialStore, CallsThatDoNotWaitAnswerInOrderOnTheMainThread) {
  CredentialStore store("korva-capture-test-async");
  ASSERT_TRUE(store.write("token", "before").ok());
  QStringList outcomes;
  const auto noted = [&](const QString& what) {
    return [&outcomes, what](const CredentialStore::Result<void>& result) {
      EXPECT_EQ(QThread::currentThread(), qApp->thread());
      outcomes << what + (result.ok() ? " ok" : " failed");
    };
  };
  const auto read = [&](const CredentialStore::Result<QString>& result) {
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    outcomes << "read " + (result.ok() ? *result : QStringLiteral("nothing"));
  };
  store.readAsync("token", read);
  store.writeAsync("token", "after", noted("write"));
  store.readAsync("token", read);
  store.removeAsync("token", noted("remove"));
  store.readAsync("token", read);
  EXPECT_TRUE(outcomes.isEmpty());
  ASSERT_TRUE(korva::test::waitUntil([&] { return outcomes.size() == 5; }));
  EXPECT_EQ(outcomes, (QStringList{"read before", "write ok", "read after", "remove ok", "read nothing"}));
}

}  // namespace
