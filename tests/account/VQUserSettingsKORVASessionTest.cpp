/*
 * Tests the KORVA session's static entry points against a fake service: token login, profile
 * refresh, avatar download, logout and the channel address. Each test builds a ServiceFixture and
 * reads the results back from several places: the shared VQUserSettings instance, the credential
 * store entry that storedToken() reads, the avatar files in the application support folder, and
 * the login and logout notifications counted by NotificationCounter. Replies arrive
 * asynchronously, so tests poll with waitUntil and then drain events for a while. That way a
 * duplicate or late callback or notification still shows up in the counts.
 */
#include "account/VQUserSettingsKORVASession.h"

#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "platform/keychain/CredentialStore.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/account/ServiceFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using korva::test::FakeKorvaServer;
using korva::test::FakeReply;
using korva::test::RecordedRequest;
using korva::test::ServiceFixture;
using korva::test::waitUntil;
using Session = VQUserSettingsKORVASession;

namespace {

// Counts the login-state notifications from the moment it is made.
struct NotificationCounter {
  // The object that both registrations are tied to; the counters are incremented by lambdas that
  // capture this.
  QObject observer;
  int logins = 0;
  int logouts = 0;
  NotificationCounter() {
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    center.addObserver(&observer, Session::kLoginNotification, [this](const auto&) { ++logins; });
    center.addObserver(&observer, Session::kLogoutNotification, [this](const auto&) { ++logouts; });
  }
};

// Returns bare file names, not paths, of only the .png and .jpg files in the application support
// folder.
QStringList avatarFiles() {
  const QDir folder(VQFileManager::getCurrentInstance().applicationSupportDirectoryURL().toLocalFile());
  return folder.entryList({"*.png", "*.jpg"}, QDir::Files);
}

// Reads the token saved under the korvaAccessToken key; a logged-out session reports NotFound
// here.
platform::keychain::CredentialStore::Result<QString> storedToken() {
  return platform::keychain::CredentialStore::standard().read("korvaAccessToken");
}

// Joins each bare name with the folder path; tests call this first so that the avatar file counts
// start at zero.
void removeAvatarFiles() {
  for (const QString& name : avatarFiles()) {
    QFile::remove(VQFileManager::getCurrentInstance().applicationSupportDirectoryURL().toLocalFile() + "/" +
                  name);
  }
}

}  // namespace

TEST(VQUserSettingsKORVASession, LoginRefreshAtNextLaunchAndLogout) {
  ServiceFixture fixture;
  removeAvatarFiles();
  NotificationCounter notifications;
  int completions = 0;
  // The completion runs while the login notification is still queued, so it must see zero logins.
  Session::korvaLoginWithAccessToken(FakeKorvaServer::kKorvaToken, [&] {
    ++completions;
    // The notification is queued, not delivered, while the caller's completion runs.
    EXPECT_EQ(notifications.logins, 0);
  });
  ASSERT_TRUE(waitUntil([&] { return completions > 0 && notifications.logins > 0; }));
  // Draining for 200 ms gives a second completion or notification time to appear before exactly
  // one of each is required.
  korva::test::drainEvents(std::chrono::milliseconds(200));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(notifications.logins, 1);

  const auto stored = storedToken();
  ASSERT_TRUE(stored.ok()) << stored.error().message.toStdString();
  EXPECT_EQ(*stored, FakeKorvaServer::kKorvaToken);
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  EXPECT_EQ(settings.korvaUsername(), FakeKorvaServer::kUsername);
  // A login leaves exactly one avatar file, and its bytes match what the fake server served.
  ASSERT_EQ(avatarFiles().size(), 1);
  const QUrl firstAvatar = settings.korvaAvatarURL();
  QFile avatar(firstAvatar.toLocalFile());
  ASSERT_TRUE(avatar.open(QIODevice::ReadOnly));
  EXPECT_EQ(avatar.readAll(), fixture.server().avatarBytes);
  EXPECT_TRUE(firstAvatar.toLocalFile().endsWith(".png"));
  EXPECT_EQ(Session::korvaChannelURL(), fixture.server().url("/channel/korvauser"));

  // The next launch reads the session from the store after its start, and tells the views made
  // before then. The profile refresh at launch, asked for while the store is still being read, waits
  // for the session and posts nothing.
  VQUserSettings::resetCurrentInstance();
  int refreshes = 0;
  // The refresh is requested before the store has been read, so at first the session is not logged
  // in. The refresh then waits for the token instead of failing.
  Session::korvaHydrateUserDataWithCompletion([&] { ++refreshes; });
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
  ASSERT_TRUE(waitUntil([&] { return refreshes > 0; }));
  EXPECT_TRUE(Session::isLoggedIntoKORVA());
  korva::test::drainEvents(std::chrono::milliseconds(200));
  // Reading the stored session at launch posts a second login notification.
  EXPECT_EQ(notifications.logins, 2);
  // The refresh downloads the avatar again under a new file name and deletes the old file, so
  // there is still only one file.
  EXPECT_EQ(avatarFiles().size(), 1);
  EXPECT_NE(VQUserSettings::getCurrentInstance().korvaAvatarURL(), firstAvatar);
  EXPECT_FALSE(QFile::exists(firstAvatar.toLocalFile()));

  const QUrl secondAvatar = VQUserSettings::getCurrentInstance().korvaAvatarURL();
  Session::korvaLogout();
  // The logout notification is not delivered during the call; it arrives later through the event
  // loop.
  EXPECT_EQ(notifications.logouts, 0);
  ASSERT_TRUE(waitUntil([&] { return notifications.logouts > 0; }));
  korva::test::drainEvents();
  EXPECT_EQ(notifications.logouts, 1);
  EXPECT_FALSE(QFile::exists(secondAvatar.toLocalFile()));
  EXPECT_TRUE(avatarFiles().isEmpty());
  EXPECT_EQ(platform::keychain::CredentialStore::statusOf(storedToken()),
            platform::keychain::CredentialStore::Status::NotFound);
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
  EXPECT_TRUE(Session::korvaChannelURL().isEmpty());
  EXPECT_FALSE(VQUserSettings::getCurrentInstance().isKORVAStaff());

  // A fresh instance after logout must finish reading the store before its logged-out state can be
  // checked.
  VQUserSettings::resetCurrentInstance();
  ASSERT_TRUE(waitUntil([] { return !VQUserSettings::getCurrentInstance().isReadingAccessToken(); }));
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
  EXPECT_TRUE(VQUserSettings::getCurrentInstance().korvaUsername().isEmpty());
}

// A token the profile does not confirm is never taken for a session, and the caller hears why.
TEST(VQUserSettingsKORVASession, LoginWhoseProfileFailsReportsAndKeepsNothing) {
  struct Case {
    const char* name;
    QString token;
    // An empty value leaves the fake server's usual profile in place.
    QByteArray profileData;  // empty: the fake's usual profile
  };
  const QList<Case> cases = {
      {"token refused", "expired-token", {}},
      {"profile without avatar", FakeKorvaServer::kKorvaToken, R"({"username":"u1","avatar_url":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture fixture;
    if (!c.profileData.isEmpty()) {
      fixture.server().profileData = c.profileData;
    }
    NotificationCounter notifications;
    bool completed = false;
    QStringList failures;
    // The third argument receives the failure message; the test requires it to be called exactly
    // once and with a non-empty message.
    Session::korvaLoginWithAccessToken(
        c.token, [&] { completed = true; }, [&](const QString& message) { failures << message; });
    // Not logged in while the token is being checked.
    EXPECT_FALSE(Session::isLoggedIntoKORVA());
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    korva::test::drainEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures.first().isEmpty());
    EXPECT_FALSE(completed);
    EXPECT_FALSE(Session::isLoggedIntoKORVA());
    EXPECT_EQ(notifications.logins, 0);
    // A failed login leaves no token in the credential store and no user name in the settings.
    EXPECT_EQ(platform::keychain::CredentialStore::statusOf(storedToken()),
              platform::keychain::CredentialStore::Status::NotFound);
    EXPECT_TRUE(VQUserSettings::getCurrentInstance().korvaUsername().isEmpty());
  }
}

// A logout while a login is being checked wins: the late profile brings nothing back.
TEST(VQUserSettingsKORVASession, LoginOvertakenByLogoutIsDropped) {
  ServiceFixture fixture;
  NotificationCounter notifications;
  bool called = false;
  Session::korvaLoginWithAccessToken(
      FakeKorvaServer::kKorvaToken, [&] { called = true; }, [&](const QString&) { called = true; });
  // The logout comes immediately after the login call, before the profile reply can arrive.
  Session::korvaLogout();
  // Waiting for the profile request makes sure the reply is actually sent, so dropping it is what
  // the test observes.
  ASSERT_TRUE(waitUntil([&] { return fixture.server().requestsTo("/v1/user/profile").size() == 1; }));
  korva::test::drainEvents(std::chrono::milliseconds(500));
  EXPECT_FALSE(called);
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
  EXPECT_EQ(notifications.logins, 0);
  EXPECT_TRUE(VQUserSettings::getCurrentInstance().korvaUsername().isEmpty());
}

// What a profile reply changes, given the staff flag held before.
TEST(VQUserSettingsKORVASession, ProfileReplyRules) {
  struct Case {
    const char* name;
    // Each case's staff flag afterwards follows these rows: an is_staff key with any value, even
    // false or null, sets it, while a missing key keeps the earlier value. A reply without an
    // avatar or without a user name changes nothing.
    QByteArray data;  // with AVATAR standing for the avatar's address
    bool staffBefore;
    bool refreshed;
    bool staffAfter;
  };
  const QList<Case> cases = {
      {"is_staff false still makes staff", R"({"username":"u1","avatar_url":"AVATAR","is_staff":false})",
       false, true, true},
      {"is_staff null makes staff", R"({"username":"u1","avatar_url":"AVATAR","is_staff":null})", false, true,
       true},
      {"missing is_staff leaves staff", R"({"username":"u1","avatar_url":"AVATAR"})", true, true, true},
      {"missing is_staff leaves non-staff", R"({"username":"u1","avatar_url":"AVATAR"})", false, true, false},
      {"empty avatar changes nothing", R"({"username":"u1","avatar_url":"","is_staff":1})", false, false,
       false},
      {"no user name changes nothing", R"({"avatar_url":"AVATAR","is_staff":1})", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture fixture;
    // The AVATAR placeholder becomes the fake server's https address for /avatars/me.png.
    fixture.server().profileData =
        QByteArray(c.data).replace("AVATAR", fixture.server().url("/avatars/me.png").toString().toUtf8());
    VQUserSettings& settings = VQUserSettings::getCurrentInstance();
    // A stored token lets the refresh run; the user name "before" shows whether the reply was
    // applied.
    settings.setKorvaAccessToken(FakeKorvaServer::kKorvaToken);
    settings.setKorvaUsername("before");
    settings.setIsKORVAStaff(c.staffBefore);
    int refreshes = 0;
    Session::korvaHydrateUserDataWithCompletion([&] { ++refreshes; });
    ASSERT_TRUE(waitUntil([&] { return fixture.server().requestsTo("/v1/user/profile").size() == 1; }));
    // Waits for the completion only where one is expected. For the other rows the drain below
    // gives a wrong completion time to show.
    if (c.refreshed) {
      ASSERT_TRUE(waitUntil([&] { return refreshes > 0; }));
    }
    korva::test::drainEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(refreshes, c.refreshed ? 1 : 0);
    EXPECT_EQ(settings.korvaUsername(), c.refreshed ? "u1" : "before");
    EXPECT_EQ(settings.isKORVAStaff(), c.staffAfter);
    // Logs out between cases so that the next case starts from fresh settings.
    Session::korvaLogout();
  }
}

// The avatar comes only over https, within a size limit, and its file takes only a plain extension.
TEST(VQUserSettingsKORVASession, AvatarIsFetchedSafely) {
  ServiceFixture fixture;
  removeAvatarFiles();
  FakeKorvaServer& server = fixture.server();
  // Served at a path whose last segment has a hyphen, a dot and an encoded space, to test how the
  // file extension is derived.
  server.route("GET", "/avatars/odd.p-n%20g", [&server](const RecordedRequest&) {
    FakeReply reply;
    reply.contentType = "image/png";
    reply.body = server.avatarBytes;
    return reply;
  });
  server.route("GET", "/avatars/huge.png", [](const RecordedRequest&) {
    FakeReply reply;
    reply.contentType = "image/png";
    // One byte over kMaxAvatarBytes, so this image must be refused.
    reply.body = QByteArray(Session::kMaxAvatarBytes + 1, 'x');
    return reply;
  });
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  settings.setKorvaAccessToken(FakeKorvaServer::kKorvaToken);

  const auto refreshWithAvatar = [&](const QString& avatar) {
    server.profileData = R"({"username":"u","avatar_url":")" + avatar.toUtf8() + "\"}";
    int refreshes = 0;
    Session::korvaHydrateUserDataWithCompletion([&] { ++refreshes; });
    EXPECT_TRUE(waitUntil([&] { return refreshes > 0; }, std::chrono::seconds(30)));
  };

  // Even with that odd path and a query containing ../, the stored file ends in .png and sits
  // directly in the application support folder.
  refreshWithAvatar(server.url("/avatars/odd.p-n%20g?x=../y").toString(QUrl::FullyEncoded));
  const QUrl good = settings.korvaAvatarURL();
  EXPECT_EQ(QFileInfo(good.toLocalFile()).suffix(), "png");
  EXPECT_EQ(QFileInfo(good.toLocalFile()).absolutePath(),
            QDir(VQFileManager::getCurrentInstance().applicationSupportDirectoryURL().toLocalFile())
                .absolutePath());

  // A plain-http address and an oversized image are not stored; the earlier picture stays.
  const QString insecure = "http://127.0.0.1:" + QString::number(server.baseURL().port()) + "/avatars/me.png";
  // Counted before the http attempt, so the check below can show that only the profile request was
  // added.
  const int before = server.requests().size();
  refreshWithAvatar(insecure);
  EXPECT_EQ(server.requests().size(), before + 1);  // the profile only
  refreshWithAvatar(server.url("/avatars/huge.png").toString());
  // After both refused attempts the earlier picture is still the current avatar, and it is the
  // only avatar file.
  EXPECT_EQ(settings.korvaAvatarURL(), good);
  EXPECT_EQ(avatarFiles(), QStringList({QFileInfo(good.toLocalFile()).fileName()}));
  Session::korvaLogout();
}

// An empty user name and one containing a space both give an empty URL; a single word gives the
// server's /channel/ address.
TEST(VQUserSettingsKORVASession, ChannelNeedsAUserNameThatFormsAnAddress) {
  ServiceFixture fixture;
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  const QList<QPair<QString, QUrl>> cases = {
      {"", QUrl()},
      {"korvauser", fixture.server().url("/channel/korvauser")},
      {"two words", QUrl()},
  };
  for (const auto& [name, expected] : cases) {
    settings.setKorvaUsername(name);
    EXPECT_EQ(Session::korvaChannelURL(), expected) << name.toStdString();
  }
  // Clears the user name so that later tests do not start with one.
  settings.setKorvaUsername(QString());
}
