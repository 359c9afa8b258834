#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace platform::defaults {
class UserDefaults;
}
namespace platform::keychain {
class CredentialStore;
}

// Export format last chosen in the save panel.
enum VQSaveFormat : qint64 { VQSaveFormatGIF = 0, VQSaveFormatMP4 = 1, VQSaveFormatBatch = 2 };

// Everything the program remembers between runs apart from the library. Loaded once at creation,
// written as a whole by saveUserSettingsData(). The access token lives only in the credential
// store; when no store is available it stays in memory for this run. Main thread only.
class VQUserSettings {
 public:
  static constexpr const char* kWatermarkUpdateNotification = "VQUserSettingsWatermarkUpdateNotification";
  // How long the save at quit waits for the credential store. A store that asks for its password then
  // (a locked or new key ring) would otherwise hold the quit for the store's whole time-out.
  static constexpr std::chrono::milliseconds kCredentialWaitAtQuit{2000};

  // The process's settings over the standard user defaults and credential store.
  static VQUserSettings& getCurrentInstance();
  // Tests: forget the current instance so the next getCurrentInstance() loads again.
  static void resetCurrentInstance();

  // Loads from the given stores, or creates and saves first-launch values when "userGuid" is missing.
  VQUserSettings(platform::defaults::UserDefaults& defaults,
                 platform::keychain::CredentialStore& credentials);

  void loadUserSettingsData();
  void saveUserSettingsData();
  // The same save at quit: the credential store is waited for at most kCredentialWaitAtQuit. A token
  // it has not taken by then may be lost (the next run finds what the store held before).
  void saveUserSettingsDataAtQuit();

  QString guid() const { return m_guid; }
  bool isFirstLaunch() const { return m_isFirstLaunch; }
  bool captureMouseCursor() const { return m_captureMouseCursor; }
  bool captureMouseClicks() const { return m_captureMouseClicks; }
  QString korvaAccessToken() const { return m_korvaAccessToken; }
  QString korvaUsername() const { return m_korvaUsername; }
  QUrl korvaAvatarURL() const { return m_korvaAvatarURL; }
  bool isKORVAStaff() const { return m_isKORVAStaff; }
  QUrl watermarkURL() const { return m_watermarkURL; }
  QString watermarkFileName() const { return m_watermarkFileName; }
  qint64 preferredSaveFormat() const { return m_preferredSaveFormat; }
  QList<QSizeF> captureSizePresets() const { return m_captureSizePresets; }
  bool watermarkIsSet() const { return !m_watermarkURL.isEmpty(); }
  // False when the token could not be kept in the credential store (it lives in memory only).
  bool credentialStoreAvailable() const { return m_credentialStoreAvailable; }

  // These store and save at once.
  void setCaptureMouseCursor(bool value);
  void setCaptureMouseClicks(bool value);
  void setPreferredSaveFormat(qint64 value);
  void setCaptureSizePresets(const QList<QSizeF>& value);

  // These only store; the value reaches storage with the next save.
  void setGuid(const QString& value) { m_guid = value; }
  void setIsFirstLaunch(bool value) { m_isFirstLaunch = value; }
  void setKorvaAccessToken(const QString& value) { m_korvaAccessToken = value; }
  void setKorvaUsername(const QString& value) { m_korvaUsername = value; }
  void setKorvaAvatarURL(const QUrl& value) { m_korvaAvatarURL = value; }
  void setIsKORVAStaff(bool value) { m_isKORVAStaff = value; }
  void setWatermarkURL(const QUrl& value) { m_watermarkURL = value; }
  void setWatermarkFileName(const QString& value) { m_watermarkFileName = value; }

  // Copies the chosen image into the documents folder, keeps the copy as the watermark, notifies
  // and saves.
  void setWatermark(const QUrl& source);
  // Deletes the copy, clears the watermark, notifies and saves; does nothing when none is set.
  void unsetWatermark();

 private:
  void initSavedUserSettings();
  void loadAccessToken();
  // `credentialWait`: how long the credential store is waited for (empty: its own time-out).
  void save(std::optional<std::chrono::milliseconds> credentialWait);
  void saveAccessToken(std::optional<std::chrono::milliseconds> credentialWait);

  platform::defaults::UserDefaults& m_defaults;
  platform::keychain::CredentialStore& m_credentials;

  QString m_guid;
  bool m_isFirstLaunch = false;
  bool m_captureMouseCursor = false;
  bool m_captureMouseClicks = false;
  QString m_korvaAccessToken;
  QString m_korvaUsername;
  QUrl m_korvaAvatarURL;
  bool m_isKORVAStaff = false;
  QUrl m_watermarkURL;
  QString m_watermarkFileName;
  qint64 m_preferredSaveFormat = VQSaveFormatGIF;
  QList<QSizeF> m_captureSizePresets;
  bool m_credentialStoreAvailable = true;
  // What the credential store is known to hold, so unchanged tokens are not written again.
  std::optional<QString> m_tokenInStore;
};
