#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::defaults {
class UserDefaults;
}
namespace platform::keychain {
class CredentialStore;
}

// Export format last chosen in the save panel.
enum VQSaveFormat : qint64 { VQSaveFormatGIF = 0, VQSaveFormatMP4 = 1, VQSaveFormatBatch = 2 };

// Everything the program remembers between runs apart from the library. Loaded once at creation (the
// access token just after, see below), written as a whole by saveUserSettingsData(). The access token lives
// only in the credential store; when no store is available it stays in memory for this run. Main thread only.
//
// The credential store may take long to answer (a key ring that first asks for its password), so
// nothing here waits for it on the main thread, except the save at quit for a short while. The token
// is read after creation: until the store answers, the settings hold no token (logged out), and a
// save leaves the store's item alone unless a login or logout has chosen the token meanwhile, which
// then wins over the store's late answer. When the answer brings a session, the login notification
// is posted so that views made before it show it. A store that has not answered within its time-out
// (CredentialStore::timeout()) leaves the user logged out for now, or logged in with the token an
// earlier version kept in the settings file; its answer, should it come later, still counts.
class VQUserSettings {
 public:
  static constexpr const char* kWatermarkUpdateNotification = "VQUserSettingsWatermarkUpdateNotification";
  // Posted (object: the settings) after a login whose profile was confirmed, and when the read of the
  // token after creation brings a session.
  static constexpr const char* kKORVALoginNotification = "VQUserSettingsKORVALoginNotification";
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
  ~VQUserSettings();
  VQUserSettings(const VQUserSettings&) = delete;
  VQUserSettings& operator=(const VQUserSettings&) = delete;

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
  // True from creation (or loadUserSettingsData()) until the credential store has answered the read
  // of the token or its time-out has passed.
  bool isReadingAccessToken() const { return m_tokenRead == TokenRead::Reading; }
  // Runs `callback` once the read of the token is over (answered or timed out): at once when it is,
  // otherwise later on the main thread. Callbacks still waiting are dropped with the settings.
  void whenAccessTokenRead(std::function<void()> callback);

  // These store and save at once.
  void setCaptureMouseCursor(bool value);
  void setCaptureMouseClicks(bool value);
  void setPreferredSaveFormat(qint64 value);
  void setCaptureSizePresets(const QList<QSizeF>& value);

  // These only store; the value reaches storage with the next save.
  void setGuid(const QString& value) { m_guid = value; }
  void setIsFirstLaunch(bool value) { m_isFirstLaunch = value; }
  // The session's token: it is what the next save puts into the credential store, whatever the
  // store's answer to the read at creation turns out to be.
  void setKorvaAccessToken(const QString& value);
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
  enum class TokenRead {
    Reading,   // asked; no answer yet
    WaitOver,  // no answer within the store's time-out; a late answer still counts
    Answered,  // or nothing to read (a first launch)
  };

  void initSavedUserSettings();
  // What the credential store answered (defined with the code).
  struct StoreAnswer;

  void loadAccessToken();
  void accessTokenRead(quint64 read, quint64 storeOperation, const StoreAnswer& answer);
  void accessTokenWaitOver(quint64 read);
  // True when the earlier version's token became the session's.
  bool takeOverLegacyToken(const StoreAnswer& answer);
  void removeLegacyToken();
  // Tells views made before the read that a session came with it, and runs the callbacks waiting.
  void finishAccessTokenRead(bool wasLoggedIn, bool runCallbacks);
  // `credentialWait`: how long the credential store is waited for (empty: not at all, the outcome
  // comes later).
  void save(std::optional<std::chrono::milliseconds> credentialWait);
  void saveAccessToken(std::optional<std::chrono::milliseconds> credentialWait);
  void accessTokenStored(quint64 storeOperation, const QString& token, const StoreAnswer& answer);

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

  TokenRead m_tokenRead = TokenRead::Answered;
  // Counts the reads of the token, so that only the latest one's answer counts.
  quint64 m_tokenReads = 0;
  // Counts the operations asked of the credential store (reads, writes, removals): the store runs them
  // in that order, so only the latest one's outcome tells what it holds.
  quint64 m_storeOperations = 0;
  // The token of the write or removal still under way that was asked for last, if any.
  std::optional<QString> m_tokenOnItsWay;
  // The token in memory is the session's and goes into the store with the next save: it was read
  // from the store, chosen by a login or logout, taken over, or the store is missing altogether.
  // False while the read is under way, and after a store that could not be read.
  bool m_tokenIsTheSessions = false;
  // A login or logout chose the token since the read began: the store's answer no longer replaces it.
  bool m_tokenChosen = false;
  // The clear-text token of an earlier version, while its key is still in the settings file.
  QString m_legacyToken;
  bool m_legacyKeyPresent = false;
  std::vector<std::function<void()>> m_tokenReadCallbacks;
  // Answers of the credential store and the end of its wait reach the settings only while they exist.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
