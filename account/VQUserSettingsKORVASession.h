#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The login state kept with the user settings: logging in with a token, refreshing the profile
// (user name, a local copy of the avatar, staff flag), logging out, and the user's channel page.
// Works on VQUserSettings::getCurrentInstance(). Main thread only.
struct VQUserSettingsKORVASession {
  static constexpr const char* kLoginNotification = "VQUserSettingsKORVALoginNotification";
  static constexpr const char* kLogoutNotification = "VQUserSettingsKORVALogoutNotification";
  // The largest avatar image fetched.
  static constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;

  static bool isLoggedIntoKORVA();
  // The web site's "/channel/<user name>", or an empty URL without a user name or a valid address.
  static QUrl korvaChannelURL();

  // Keeps the token, refreshes the profile and, when that succeeds, posts the login notification,
  // calls the completion and saves the settings (which puts the token into the credential store).
  static void korvaLoginWithAccessToken(const QString& token, std::function<void()> completion);
  // Fetches the profile for the stored token; on success stores the user name, the avatar copy and
  // the staff flag (saved with the next save) and calls the completion. Failures change nothing and
  // call nothing. Does nothing when logged out.
  static void korvaHydrateUserDataWithCompletion(std::function<void()> completion);
  // Forgets the session, deletes the avatar copy, posts the logout notification and saves.
  static void korvaLogout();
};
