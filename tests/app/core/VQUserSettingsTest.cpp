#include "app/core/VQCaptureSizePresetsCoding.h"
#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CredentialStore.h"
#include "platform/notify/NotificationCenter.h"

#include "tests/support/NotificationCount.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

using platform::defaults::UserDefaults;
using platform::keychain::CredentialStore;

namespace {

// One installation: a settings file and a credential store service of its own per test.
class VQUserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    m_path = korva::test::scratchDir() + "/" + name + ".conf";
    QFile::remove(m_path);
    m_defaults = std::make_unique<UserDefaults>(m_path);
    m_store = std::make_unique<CredentialStore>("korva-capture-test-" + name);
    (void)m_store->remove("korvaAccessToken");
  }

  // A launch of the program: the settings object reads what the last one left. The token is read
  // from the store after creation; start() leaves it to come, launch() waits for it.
  std::unique_ptr<VQUserSettings> start() {
    // Notifications go out from the main queue: what an earlier launch posted goes out now, before the
    // new settings object, which may be made at its address, can be taken for its poster.
    QCoreApplication::sendPostedEvents();
    return std::make_unique<VQUserSettings>(*m_defaults, *m_store);
  }
  // Before a start: `stored` in the credential store and `leftover` in the settings file, as an earlier
  // version kept it (each empty: nothing).
  void holdSession(const QString& stored, const QString& leftover) {
    (void)m_store->remove("korvaAccessToken");
    if (!stored.isEmpty()) {
      ASSERT_TRUE(m_store->write("korvaAccessToken", stored).ok());
    }
    if (!leftover.isEmpty()) {
      m_defaults->setString("korvaAccessToken", leftover);
      m_defaults->synchronize();
    }
  }
  std::unique_ptr<VQUserSettings> launch() {
    auto settings = start();
    EXPECT_TRUE(korva::test::waitUntil([&] { return !settings->isReadingAccessToken(); }));
    return settings;
  }

  // What a later run reads from disk.
  std::unique_ptr<UserDefaults> onDisk() { return std::make_unique<UserDefaults>(m_path); }

  QString m_path;
  std::unique_ptr<UserDefaults> m_defaults;
  std::unique_ptr<CredentialStore> m_store;
};

TEST_F(VQUserSettingsTest, FirstLaunchSavesDefaultsAndLaterLaunchesLoadThem) {
  auto first = launch();
  EXPECT_TRUE(first->isFirstLaunch());
  EXPECT_EQ(first->guid().size(), 36);
  EXPECT_FALSE(first->captureMouseCursor());
  EXPECT_FALSE(first->captureMouseClicks());
  EXPECT_FALSE(first->isKORVAStaff());
  EXPECT_FALSE(first->watermarkIsSet());
  EXPECT_EQ(first->preferredSaveFormat(), VQSaveFormatGIF);
  EXPECT_TRUE(first->captureSizePresets().isEmpty());
  EXPECT_TRUE(first->korvaAccessToken().isEmpty());
  EXPECT_EQ(onDisk()->stringForKey("userGuid"), first->guid());

  first->setCaptureMouseCursor(true);
  first->setCaptureMouseClicks(true);
  first->setPreferredSaveFormat(VQSaveFormatBatch);
  first->setKorvaUsername("ann");
  first->setKorvaAccessToken("token-1");
  first->setIsKORVAStaff(true);
  first->setKorvaAvatarURL(QUrl::fromLocalFile("/x/avatar file.png"));
  first->saveUserSettingsData();

  auto later = launch();
  EXPECT_FALSE(later->isFirstLaunch());
  EXPECT_EQ(later->guid(), first->guid());
  EXPECT_TRUE(later->captureMouseCursor());
  EXPECT_TRUE(later->captureMouseClicks());
  EXPECT_EQ(later->preferredSaveFormat(), VQSaveFormatBatch);
  EXPECT_EQ(later->korvaUsername(), "ann");
  EXPECT_EQ(later->korvaAccessToken(), "token-1");
  EXPECT_TRUE(later->isKORVAStaff());
  EXPECT_EQ(later->korvaAvatarURL(), QUrl::fromLocalFile("/x/avatar file.png"));

  // The token lives in the credential store only.
  EXPECT_EQ(m_store->read("korvaAccessToken").valueOr({}), "token-1");
  QFile file(m_path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("token-1"));
}

TEST_F(VQUserSettingsTest, RemovingTheGuidMakesTheNextLaunchAFirstLaunchAgain) {
  auto first = launch();
  first->setCaptureMouseCursor(true);
  first->setKorvaAccessToken("token");
  first->saveUserSettingsData();
  m_defaults->removeObjectForKey("userGuid");

  auto again = launch();
  EXPECT_TRUE(again->isFirstLaunch());
  EXPECT_NE(again->guid(), first->guid());
  EXPECT_FALSE(again->captureMouseCursor());
  EXPECT_FALSE(onDisk()->boolForKey("captureMouseCursor"));
  EXPECT_TRUE(again->korvaAccessToken().isEmpty());
  EXPECT_EQ(CredentialStore::statusOf(m_store->read("korvaAccessToken")), CredentialStore::Status::NotFound);
}

TEST_F(VQUserSettingsTest, ATokenLeftInTheSettingsIsTakenOverOnceAndRemoved) {
  launch();  // an installation exists
  m_defaults->setString("korvaAccessToken", "legacy-token");
  m_defaults->synchronize();

  auto later = launch();
  EXPECT_EQ(later->korvaAccessToken(), "legacy-token");
  EXPECT_EQ(m_store->read("korvaAccessToken").valueOr({}), "legacy-token");
  // Removed once the store has taken it.
  EXPECT_TRUE(korva::test::waitUntil([&] { return !onDisk()->contains("korvaAccessToken"); }));

  // The next launch finds it in the store.
  EXPECT_EQ(launch()->korvaAccessToken(), "legacy-token");
}

// A token already in the store wins; the clear-text copy is dropped all the same.
TEST_F(VQUserSettingsTest, TheStoredTokenWinsOverALeftoverOne) {
  launch();
  ASSERT_TRUE(m_store->write("korvaAccessToken", "current").ok());
  m_defaults->setString("korvaAccessToken", "stale");
  auto later = launch();
  EXPECT_EQ(later->korvaAccessToken(), "current");
  EXPECT_FALSE(onDisk()->contains("korvaAccessToken"));
}

// The token is read after creation, and nobody waits for it: until the store answers, no one is
// logged in. The answer brings the session (the store's, or the one an earlier version left in the
// settings file, which the store then takes over) and tells the views made meanwhile.
TEST_F(VQUserSettingsTest, TheStoredSessionArrivesAfterCreation) {
  struct Case {
    const char* name;
    QString stored;    // in the store before the start
    QString leftover;  // in the settings file before the start
    QString session;
  };
  const QList<Case> cases = {
      {"a session in the store", "stored-token", {}, "stored-token"},
      {"a session left in the settings file", {}, "leftover-token", "leftover-token"},
      {"the store's session wins over a leftover one", "stored-token", "leftover-token", "stored-token"},
      {"no session", {}, {}, {}},
  };
  launch();  // an installation exists
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(holdSession(c.stored, c.leftover));

    auto settings = start();
    korva::test::NotificationCount logins(VQUserSettings::kKORVALoginNotification, settings.get());
    bool read = false;
    settings->whenAccessTokenRead([&] { read = true; });
    EXPECT_TRUE(settings->isReadingAccessToken());
    EXPECT_TRUE(settings->korvaAccessToken().isEmpty());
    EXPECT_FALSE(read);

    ASSERT_TRUE(korva::test::waitUntil([&] { return read; }));
    EXPECT_EQ(settings->korvaAccessToken(), c.session);
    EXPECT_TRUE(korva::test::waitUntil([&] { return !onDisk()->contains("korvaAccessToken"); }));
    EXPECT_EQ(m_store->read("korvaAccessToken").valueOr({}), c.session);
    korva::test::drainEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(logins.count, c.session.isEmpty() ? 0 : 1);
    // The next launch finds the session in the store.
    EXPECT_EQ(launch()->korvaAccessToken(), c.session);
  }
}

// While the store's answer is still to come, a save leaves the store's item alone, and a login or
// logout made meanwhile wins over the late answer.
TEST_F(VQUserSettingsTest, DuringTheReadOnlyALoginOrLogoutChangesTheStoredSession) {
  struct Case {
    const char* name;
    QString stored;
    QString leftover;
    std::function<void(VQUserSettings&)> meanwhile;
    QString session;
    int logins;  // posted by the read
  };
  const auto login = [](VQUserSettings& settings) {
    settings.setKorvaAccessToken("chosen-token");
    settings.saveUserSettingsData();
  };
  const QList<Case> cases = {
      {"a save",
       "stored-token",
       {},
       [](VQUserSettings& settings) { settings.setCaptureMouseCursor(true); },
       "stored-token",
       1},
      {"a save at quit",
       "stored-token",
       {},
       [](VQUserSettings& settings) { settings.saveUserSettingsDataAtQuit(); },
       "stored-token",
       1},
      {"a login", "stored-token", {}, login, "chosen-token", 0},
      {"a login, with a leftover token", {}, "leftover-token", login, "chosen-token", 0},
      {"a logout",
       "stored-token",
       {},
       [](VQUserSettings& settings) {
         settings.setKorvaAccessToken(QString());
         settings.saveUserSettingsData();
       },
       {},
       0},
  };
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(holdSession(c.stored, c.leftover));

    auto settings = start();
    korva::test::NotificationCount logins(VQUserSettings::kKORVALoginNotification, settings.get());
    ASSERT_TRUE(settings->isReadingAccessToken());
    c.meanwhile(*settings);
    ASSERT_TRUE(korva::test::waitUntil([&] { return !settings->isReadingAccessToken(); }));
    EXPECT_TRUE(korva::test::waitUntil([&] { return !onDisk()->contains("korvaAccessToken"); }));
    korva::test::drainEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(settings->korvaAccessToken(), c.session);
    EXPECT_EQ(logins.count, c.logins);
    const CredentialStore::Result<QString> stored = m_store->read("korvaAccessToken");
    if (c.session.isEmpty()) {
      EXPECT_EQ(CredentialStore::statusOf(stored), CredentialStore::Status::NotFound);
    } else {
      EXPECT_EQ(stored.valueOr({}), c.session);
    }
    EXPECT_EQ(launch()->korvaAccessToken(), c.session);
  }
}

TEST_F(VQUserSettingsTest, SavingNullValuesRemovesTheirKeysAndAnEmptyTokenTheItem) {
  auto settings = launch();
  settings->setKorvaUsername("ann");
  settings->setKorvaAccessToken("token");
  settings->setKorvaAvatarURL(QUrl::fromLocalFile("/x/a.png"));
  settings->saveUserSettingsData();
  settings->setKorvaUsername(QString());
  settings->setKorvaAccessToken(QString());
  settings->setKorvaAvatarURL(QUrl());
  settings->saveUserSettingsData();
  auto disk = onDisk();
  EXPECT_FALSE(disk->contains("korvaUsername"));
  EXPECT_FALSE(disk->contains("korvaAvatarURL"));
  EXPECT_EQ(CredentialStore::statusOf(m_store->read("korvaAccessToken")), CredentialStore::Status::NotFound);
}

TEST_F(VQUserSettingsTest, CaptureSizePresetsRoundTripThroughTheArchive) {
  const QList<QSizeF> sizes{{640, 480}, {1280, 720}, {333.5, 201}};
  launch()->setCaptureSizePresets(sizes);
  EXPECT_FALSE(onDisk()->dataForKey("captureSizePresets").isEmpty());
  EXPECT_EQ(launch()->captureSizePresets(), sizes);

  launch()->setCaptureSizePresets({});
  EXPECT_TRUE(launch()->captureSizePresets().isEmpty());
}

TEST_F(VQUserSettingsTest, PresetsThatAreNotAnArchivedArrayOfSizesReadAsEmpty) {
  launch();
  m_defaults->removeObjectForKey("captureSizePresets");
  EXPECT_TRUE(launch()->captureSizePresets().isEmpty());
  m_defaults->setData("captureSizePresets", "not an archive");
  EXPECT_TRUE(launch()->captureSizePresets().isEmpty());
  m_defaults->setString("captureSizePresets", "text");
  EXPECT_TRUE(launch()->captureSizePresets().isEmpty());
  // An archive whose root is no array, and one with stray elements among the sizes.
  using platform::archive::ArchiveValue;
  using platform::archive::KeyedArchiver;
  const auto dictionary = KeyedArchiver::archivedData(
      ArchiveValue::dictionary({{ArchiveValue("a"), ArchiveValue(QSizeF(1, 1))}}));
  ASSERT_TRUE(dictionary.ok());
  EXPECT_TRUE(decodeCaptureSizePresets(dictionary.value()).isEmpty());
  const auto mixed = KeyedArchiver::archivedData(ArchiveValue::array(
      {ArchiveValue(QSizeF(10, 20)), ArchiveValue("text"), ArchiveValue(QSizeF(30, 40))}));
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(decodeCaptureSizePresets(mixed.value()), (QList<QSizeF>{{10, 20}, {30, 40}}));
}

TEST_F(VQUserSettingsTest, WatermarkIsCopiedNotifiedOnceAndRemoved) {
  auto settings = launch();
  korva::test::NotificationCount observer(VQUserSettings::kWatermarkUpdateNotification, settings.get());
  const QString source = korva::test::scratchDir() + "/My Logo.PNG";
  QFile image(source);
  ASSERT_TRUE(image.open(QIODevice::WriteOnly));
  image.write("png bytes");
  image.close();

  settings->setWatermark(QUrl::fromLocalFile(source));
  EXPECT_EQ(observer.count, 0);  // delivered later, on the main queue
  ASSERT_TRUE(korva::test::waitUntil([&] { return observer.count == 1; }));
  const QUrl copy = settings->watermarkURL();
  EXPECT_TRUE(settings->watermarkIsSet());
  EXPECT_EQ(settings->watermarkFileName(), "My Logo.PNG");
  EXPECT_TRUE(copy.fileName().endsWith(".PNG"));
  EXPECT_EQ(copy.adjusted(QUrl::RemoveFilename), VQFileManager::getCurrentInstance().documentDirectoryURL());
  QFile copied(copy.toLocalFile());
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), "png bytes");
  EXPECT_EQ(onDisk()->urlForKey("watermarkURL"), copy);
  EXPECT_EQ(launch()->watermarkFileName(), "My Logo.PNG");

  settings->unsetWatermark();
  ASSERT_TRUE(korva::test::waitUntil([&] { return observer.count == 2; }));
  EXPECT_FALSE(settings->watermarkIsSet());
  EXPECT_TRUE(settings->watermarkFileName().isNull());
  EXPECT_FALSE(QFile::exists(copy.toLocalFile()));
  EXPECT_FALSE(onDisk()->contains("watermarkURL"));
  EXPECT_FALSE(onDisk()->contains("watermarkFileName"));
  korva::test::drainEvents();
  EXPECT_EQ(observer.count, 2);
}

TEST_F(VQUserSettingsTest, UnsetWithoutWatermarkNeitherNotifiesNorSaves) {
  auto settings = launch();
  korva::test::NotificationCount observer(VQUserSettings::kWatermarkUpdateNotification, settings.get());
  settings->setKorvaUsername("unsaved");
  settings->unsetWatermark();
  korva::test::drainEvents(std::chrono::milliseconds(100));
  EXPECT_EQ(observer.count, 0);
  EXPECT_FALSE(onDisk()->contains("korvaUsername"));
}

// A failed copy still sets the watermark; removing it clears the setting although nothing is deleted.
TEST_F(VQUserSettingsTest, AWatermarkWhoseCopyFailedCanStillBeRemoved) {
  auto settings = launch();
  settings->setWatermark(QUrl::fromLocalFile("/nonexistent/logo.png"));
  EXPECT_TRUE(settings->watermarkIsSet());
  EXPECT_FALSE(QFile::exists(settings->watermarkURL().toLocalFile()));
  settings->unsetWatermark();
  EXPECT_FALSE(settings->watermarkIsSet());
  EXPECT_FALSE(onDisk()->contains("watermarkURL"));
}

}  // namespace
