#include "account/VQUserSettingsKORVASession.h"

#include "account/AccountLogging.h"
#include "account/KORVAServiceOptions.h"
#include "account/VQKORVAAPIHelper.h"
#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "platform/http/HttpClient.h"
#include "platform/notify/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>

namespace {

VQUserSettings& settings() { return VQUserSettings::getCurrentInstance(); }

void post(const char* name) {
  platform::notify::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), &settings());
}

// Only files the program made in its own application-support folder are ever deleted, whatever the
// stored avatar address names.
bool isOwnAvatarFile(const QUrl& url) {
  if (!url.isLocalFile()) {
    return false;
  }
  const QString folder =
      QDir(VQFileManager::getCurrentInstance().applicationSupportDirectoryURL().toLocalFile())
          .canonicalPath();
  const QFileInfo file(url.toLocalFile());
  return !folder.isEmpty() && file.exists() && file.canonicalPath() == folder;
}

void deleteAvatarFile(const QUrl& url) {
  if (isOwnAvatarFile(url)) {
    VQFileManager::getCurrentInstance().deleteFile(url);
  }
}

QString reducedExtension(const QUrl& url) {
  QString extension;
  for (const QChar c : QFileInfo(url.path()).suffix()) {
    if (c.isLetterOrNumber() && c.unicode() < 128) {
      extension += c;
    }
  }
  return extension.left(16);
}

// Writes the fetched avatar next to the old one, then lets the old one go.
void storeAvatar(const QByteArray& bytes, const QUrl& avatarURL) {
  VQUserSettings& current = settings();
  const QUrl file = VQFileManager::getCurrentInstance().makeApplicationSupportFileWithExtension(
      reducedExtension(avatarURL));
  QSaveFile out(file.toLocalFile());
  if (file.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
      !out.commit()) {
    qCWarning(lcAccount) << "the avatar image could not be stored";
    return;
  }
  const QUrl previous = current.korvaAvatarURL();
  if (previous != file) {
    deleteAvatarFile(previous);
  }
  current.setKorvaAvatarURL(file);
}

// Bumped by every login and logout: a reply that arrives after the session it was asked for has
// ended (logout, another login) is dropped rather than bringing the old account back.
quint64 sessionGeneration = 0;

// Asks the service for the profile of `token`. On a usable reply: `confirmed` (may be null), the
// user name, the avatar copy, the staff flag, then `done` (may be null). When the service does not
// answer with a profile: `failed` (may be null) with a message for the user.
void refreshProfile(const QString& token, std::function<bool()> stillCurrent, std::function<void()> confirmed,
                    std::function<void()> done, std::function<void(const QString&)> failed) {
  VQKORVAAPIHelper::getCurrentInstance().getProfileInfoWithAccessToken(
      token,
      [stillCurrent, confirmed = std::move(confirmed), done = std::move(done), failed = std::move(failed)](
          const VQKORVAAPIHelper::Reply& reply, const VQKORVAAPIHelper::Error& error) mutable {
        if (!stillCurrent()) {
          return;
        }
        const QJsonObject data = reply ? reply->value(QStringLiteral("data")).toObject() : QJsonObject();
        const QString username = data.value(QStringLiteral("username")).toString();
        const QString avatar = data.value(QStringLiteral("avatar_url")).toString();
        if (error || !reply || username.isEmpty() || avatar.isEmpty()) {
          if (error) {
            qCInfo(lcAccount) << "profile refresh failed:" << error->message;
          }
          if (failed) {
            failed(error ? error->message
                         : QStringLiteral("The service did not return the account's profile."));
          }
          return;
        }
        if (confirmed) {
          confirmed();
        }
        const bool staffKeyPresent = data.contains(QStringLiteral("is_staff"));
        settings().setKorvaUsername(username);
        const QUrl avatarURL(avatar);
        platform::http::Options options = korva::account::serviceHttpOptions();
        options.maxReplyBytes = VQUserSettingsKORVASession::kMaxAvatarBytes;
        // The picture's address carries nothing secret; image hosts often redirect.
        options.redirects = platform::http::Redirects::AnyHttps;
        platform::http::Client::getData(
            avatarURL, options,
            [stillCurrent, avatarURL, staffKeyPresent, done = std::move(done)](
                std::optional<QByteArray> bytes, std::optional<platform::http::Error> fetchError) {
              if (!stillCurrent()) {
                return;
              }
              if (bytes && !bytes->isEmpty()) {
                storeAvatar(*bytes, avatarURL);
              } else {
                // The previous copy stays: better an old picture than none.
                qCInfo(lcAccount) << "avatar not fetched:"
                                  << (fetchError ? fetchError->message : QStringLiteral("empty image"));
              }
              if (staffKeyPresent) {
                settings().setIsKORVAStaff(true);
              }
              if (done) {
                done();
              }
            });
      });
}

}  // namespace

bool VQUserSettingsKORVASession::isLoggedIntoKORVA() { return !settings().korvaAccessToken().isEmpty(); }

QUrl VQUserSettingsKORVASession::korvaChannelURL() {
  const QString username = settings().korvaUsername();
  const QUrl site = korva::account::serviceURL(QStringLiteral("web/siteURL"));
  if (username.isEmpty() || site.isEmpty()) {
    return {};
  }
  QString prefix = site.toString(QUrl::FullyEncoded);
  while (prefix.endsWith(QLatin1Char('/'))) {
    prefix.chop(1);
  }
  const QUrl url(prefix + QStringLiteral("/channel/") + username, QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

void VQUserSettingsKORVASession::korvaLoginWithAccessToken(const QString& token,
                                                           std::function<void()> completion,
                                                           std::function<void(const QString&)> failure) {
  const quint64 generation = ++sessionGeneration;
  refreshProfile(
      token, [generation] { return sessionGeneration == generation; },
      // The profile answered for this token: from here on it is the session's.
      [token] { settings().setKorvaAccessToken(token); },
      [completion = std::move(completion)] {
        post(kLoginNotification);
        if (completion) {
          completion();
        }
        settings().saveUserSettingsData();
      },
      std::move(failure));
}

void VQUserSettingsKORVASession::korvaHydrateUserDataWithCompletion(std::function<void()> completion) {
  if (settings().isReadingAccessToken()) {
    const quint64 generation = sessionGeneration;
    settings().whenAccessTokenRead([generation, completion = std::move(completion)] {
      if (sessionGeneration == generation) {
        korvaHydrateUserDataWithCompletion(completion);
      }
    });
    return;
  }
  if (!isLoggedIntoKORVA()) {
    return;
  }
  const QString token = settings().korvaAccessToken();
  const quint64 generation = sessionGeneration;
  refreshProfile(
      token,
      [token, generation] {
        return sessionGeneration == generation && settings().korvaAccessToken() == token;
      },
      nullptr, std::move(completion), nullptr);
}

void VQUserSettingsKORVASession::korvaLogout() {
  VQUserSettings& current = settings();
  current.setKorvaAccessToken(QString());
  current.setKorvaUsername(QString());
  deleteAvatarFile(current.korvaAvatarURL());
  current.setKorvaAvatarURL(QUrl());
  current.setIsKORVAStaff(false);
  ++sessionGeneration;
  post(kLogoutNotification);
  current.saveUserSettingsData();
}
