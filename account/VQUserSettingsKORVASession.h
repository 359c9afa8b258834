#pragma once

#include "app/core/VQUserSettings.h"

#include <QString>
#include <QUrl>

#include <functional>

// The login state kept with the user settings: logging in with a token, refreshing the profile
// (user name, a local copy of the avatar, staff flag), logging out, and the user's channel page.
// Works on VQUserSettings::getCurrentInstance(). Main thread only.
struct VQUserSettingsKORVASession {
  // Also posted when the session kept in the credential store has been read after the start, so that
  // views made before then show it.
  static constexpr const char* kLoginNotification = VQUserSettings::kKORVALoginNotification;
  static constexpr const char* kLogoutNotification = "VQUserSettingsKORVALogoutNotification";
  // The largest avatar image fetched.
  static constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;

  static bool isLoggedIntoKORVA();
  // The web site's "/channel/<user name>", or an empty URL without a user name or a valid address.
  static QUrl korvaChannelURL();

  // Checks the token by fetching the profile with it. Only when that succeeds is the token kept
  // (until then the user is not logged in), the login notification posted, the completion called
  // and the settings saved (which puts the token into the credential store). When the profile
  // cannot be had, nothing is kept and `failure` gets a message for the user. A login overtaken by
  // a logout or a later login calls neither.
  static void korvaLoginWithAccessToken(const QString& token, std::function<void()> completion,
                                        std::function<void(const QString& message)> failure = {});
  // Fetches the profile for the stored token; on success stores the user name, the avatar copy and
  // the staff flag (saved with the next save) and calls the completion. Failures change nothing and
  // call nothing. Does nothing when logged out. While the settings still read the token from the
  // credential store, the refresh waits for the read (and does nothing if a login or logout comes first).
  static void korvaHydrateUserDataWithCompletion(std::function<void()> completion);
  // Forgets the session, deletes the avatar copy, posts the logout notification and saves.
  static void korvaLogout();
};
