#include "app/core/VQUserSettings.h"

#include "app/core/AppCoreLogging.h"
#include "app/core/VQCaptureSizePresetsCoding.h"
#include "app/core/VQFileManager.h"
#include "app/core/VQUtilities.h"
#include "platform/core/SingleInstance.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CredentialStore.h"
#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using platform::keychain::CredentialStore;

const QString kUserGuid = QStringLiteral("userGuid");
const QString kCaptureMouseCursor = QStringLiteral("captureMouseCursor");
const QString kCaptureMouseClicks = QStringLiteral("captureMouseClicks");
const QString kKorvaUsername = QStringLiteral("korvaUsername");
const QString kKorvaAvatarURL = QStringLiteral("korvaAvatarURL");
const QString kIsKORVAStaff = QStringLiteral("isKORVAStaff");
const QString kWatermarkURL = QStringLiteral("watermarkURL");
const QString kWatermarkFileName = QStringLiteral("watermarkFileName");
const QString kPreferredSaveFormat = QStringLiteral("preferredSaveFormat");
const QString kCaptureSizePresets = QStringLiteral("captureSizePresets");
// Where an earlier version kept the token in the clear; taken over once, then removed.
const QString kLegacyAccessToken = QStringLiteral("korvaAccessToken");
// The credential store item of the token.
const QString kAccessTokenItem = QStringLiteral("korvaAccessToken");

platform::SingleInstance<VQUserSettings> g_userSettings;

}  // namespace

struct VQUserSettings::StoreAnswer {
  CredentialStore::Status status = CredentialStore::Status::Ok;
  QString value;    // what a read found
  QString message;  // why it failed

  template <typename T>
  static StoreAnswer of(const CredentialStore::Result<T>& result) {
    StoreAnswer answer;
    if (!result) {
      answer.status = result.error().status;
      answer.message = result.error().message;
    } else if constexpr (!std::is_void_v<T>) {
      answer.value = *result;
    }
    return answer;
  }
};

VQUserSettings& VQUserSettings::getCurrentInstance() {
  return g_userSettings.get([] {
    return std::make_unique<VQUserSettings>(platform::defaults::UserDefaults::standard(),
                                            CredentialStore::standard());
  });
}

void VQUserSettings::resetCurrentInstance() { g_userSettings.reset(); }

VQUserSettings::VQUserSettings(platform::defaults::UserDefaults& defaults, CredentialStore& credentials)
    : m_defaults(defaults), m_credentials(credentials) {
  initSavedUserSettings();
}

VQUserSettings::~VQUserSettings() = default;

void VQUserSettings::initSavedUserSettings() {
  if (m_defaults.contains(kUserGuid)) {
    m_isFirstLaunch = false;
    loadUserSettingsData();
    return;
  }
  m_isFirstLaunch = true;
  m_guid = VQUtilities::makeGUID();
  m_captureMouseCursor = false;
  m_captureMouseClicks = false;
  m_isKORVAStaff = false;
  m_watermarkURL = QUrl();
  m_watermarkFileName = QString();
  m_preferredSaveFormat = VQSaveFormatGIF;
  m_captureSizePresets.clear();
  // A first launch takes over no earlier session: no one is logged in, whatever the store holds.
  m_tokenRead = TokenRead::Answered;
  m_korvaAccessToken.clear();
  m_tokenIsTheSessions = true;
  saveUserSettingsData();
}

void VQUserSettings::loadUserSettingsData() {
  m_guid = m_defaults.stringForKey(kUserGuid);
  m_captureMouseCursor = m_defaults.boolForKey(kCaptureMouseCursor);
  m_captureMouseClicks = m_defaults.boolForKey(kCaptureMouseClicks);
  loadAccessToken();
  m_korvaUsername = m_defaults.stringForKey(kKorvaUsername);
  m_korvaAvatarURL = m_defaults.urlForKey(kKorvaAvatarURL);
  m_isKORVAStaff = m_defaults.boolForKey(kIsKORVAStaff);
  m_watermarkURL = m_defaults.urlForKey(kWatermarkURL);
  m_watermarkFileName = m_defaults.stringForKey(kWatermarkFileName);
  m_preferredSaveFormat = m_defaults.integerForKey(kPreferredSaveFormat);
  m_captureSizePresets = decodeCaptureSizePresets(m_defaults.dataForKey(kCaptureSizePresets));
}

void VQUserSettings::loadAccessToken() {
  m_korvaAccessToken.clear();
  m_tokenIsTheSessions = false;
  m_tokenChosen = false;
  m_legacyKeyPresent = m_defaults.contains(kLegacyAccessToken);
  m_legacyToken = m_defaults.stringForKey(kLegacyAccessToken);
  m_tokenRead = TokenRead::Reading;
  const quint64 read = ++m_tokenReads;
  const quint64 operation = ++m_storeOperations;
  const std::weak_ptr<bool> alive = m_alive;
  m_credentials.readAsync(kAccessTokenItem,
                          [this, alive, read, operation](const CredentialStore::Result<QString>& stored) {
                            if (!alive.expired()) {
                              accessTokenRead(read, operation, StoreAnswer::of(stored));
                            }
                          });
  QTimer::singleShot(m_credentials.timeout(), QCoreApplication::instance(), [this, alive, read] {
    if (!alive.expired()) {
      accessTokenWaitOver(read);
    }
  });
}

void VQUserSettings::accessTokenRead(quint64 read, quint64 storeOperation, const StoreAnswer& answer) {
  if (read != m_tokenReads || m_tokenRead == TokenRead::Answered) {
    return;
  }
  const bool wasLoggedIn = !m_korvaAccessToken.isEmpty();
  const bool waitWasOver = m_tokenRead == TokenRead::WaitOver;
  m_tokenRead = TokenRead::Answered;
  const CredentialStore::Status status = answer.status;
  // Nothing was written since the read was asked for: the answer tells what the store holds.
  if (storeOperation == m_storeOperations) {
    if (status == CredentialStore::Status::Ok) {
      m_tokenInStore = answer.value;
    } else if (status == CredentialStore::Status::NotFound) {
      m_tokenInStore = QString();
    } else {
      m_tokenInStore.reset();
    }
    m_credentialStoreAvailable = status != CredentialStore::Status::Unavailable;
  }
  if (status != CredentialStore::Status::Ok && status != CredentialStore::Status::NotFound) {
    qCWarning(lcAppCore) << "cannot read the access token:" << answer.message;
  }
  if (!m_tokenChosen) {
    m_korvaAccessToken = status == CredentialStore::Status::Ok ? answer.value : QString();
    // A store that answered holds the session, and so does the memory when there is no store at all.
    // One that refused to be read may hold a session all the same: an empty token must not erase it.
    m_tokenIsTheSessions = status != CredentialStore::Status::Failed;
    if (!m_korvaAccessToken.isEmpty()) {
      removeLegacyToken();
    } else if (takeOverLegacyToken(answer)) {
      saveAccessToken(std::nullopt);
    }
  }
  finishAccessTokenRead(wasLoggedIn, !waitWasOver);
}

void VQUserSettings::accessTokenWaitOver(quint64 read) {
  if (read != m_tokenReads || m_tokenRead != TokenRead::Reading) {
    return;
  }
  m_tokenRead = TokenRead::WaitOver;
  m_credentialStoreAvailable = false;
  qCWarning(lcAppCore) << "the credential store has not answered; the access token is read when it does";
  const bool wasLoggedIn = !m_korvaAccessToken.isEmpty();
  if (!m_tokenChosen && !wasLoggedIn && !m_legacyToken.isEmpty()) {
    // Logged in with the token of the earlier version for now. It goes into the store, and out of the
    // settings file, only once the store has answered.
    m_korvaAccessToken = m_legacyToken;
  }
  finishAccessTokenRead(wasLoggedIn, true);
}

bool VQUserSettings::takeOverLegacyToken(const StoreAnswer& answer) {
  if (m_legacyToken.isEmpty()) {
    removeLegacyToken();
    return false;
  }
  // The store holds no session (or cannot be read): the earlier version's token becomes the session's
  // and goes into the store with the save that follows. Its clear-text copy goes once the store has
  // it, or at once when there is no store to keep it in: then it lives in memory for this run only.
  m_korvaAccessToken = m_legacyToken;
  m_tokenIsTheSessions = true;
  if (answer.status == CredentialStore::Status::Unavailable) {
    removeLegacyToken();
  }
  return true;
}

void VQUserSettings::removeLegacyToken() {
  m_legacyToken.clear();
  if (!m_legacyKeyPresent) {
    return;
  }
  m_legacyKeyPresent = false;
  m_defaults.removeObjectForKey(kLegacyAccessToken);
  m_defaults.synchronize();
}

void VQUserSettings::finishAccessTokenRead(bool wasLoggedIn, bool runCallbacks) {
  if (!wasLoggedIn && !m_korvaAccessToken.isEmpty()) {
    platform::notify::NotificationCenter::defaultCenter().post(kKORVALoginNotification, this);
  }
  if (!runCallbacks) {
    return;
  }
  std::vector<std::function<void()>> callbacks;
  callbacks.swap(m_tokenReadCallbacks);
  for (const std::function<void()>& callback : callbacks) {
    callback();
  }
}

void VQUserSettings::whenAccessTokenRead(std::function<void()> callback) {
  if (!callback) {
    return;
  }
  if (m_tokenRead == TokenRead::Reading) {
    m_tokenReadCallbacks.push_back(std::move(callback));
    return;
  }
  callback();
}

void VQUserSettings::setKorvaAccessToken(const QString& value) {
  m_korvaAccessToken = value;
  m_tokenChosen = true;
  m_tokenIsTheSessions = true;
}

void VQUserSettings::saveAccessToken(std::optional<std::chrono::milliseconds> credentialWait) {
  if (!m_tokenIsTheSessions) {
    // What the store holds is not known: the token in memory is no session to write over it.
    return;
  }
  const QString token = m_korvaAccessToken;
  if (credentialWait) {
    // At quit the store is waited for, so that what is still on its way gets there before the end.
    if (m_tokenInStore == token && !m_tokenOnItsWay) {
      return;
    }
    const quint64 operation = ++m_storeOperations;
    m_tokenOnItsWay.reset();
    if (token.isEmpty()) {
      accessTokenStored(operation, token,
                        StoreAnswer::of(m_credentials.remove(kAccessTokenItem, credentialWait)));
    } else {
      accessTokenStored(operation, token,
                        StoreAnswer::of(m_credentials.write(kAccessTokenItem, token, credentialWait)));
    }
    return;
  }
  if ((m_tokenOnItsWay ? m_tokenOnItsWay : m_tokenInStore) == token) {
    return;
  }
  const quint64 operation = ++m_storeOperations;
  m_tokenOnItsWay = token;
  const std::weak_ptr<bool> alive = m_alive;
  auto stored = [this, alive, operation, token](const CredentialStore::Result<void>& result) {
    if (!alive.expired()) {
      accessTokenStored(operation, token, StoreAnswer::of(result));
    }
  };
  if (token.isEmpty()) {
    m_credentials.removeAsync(kAccessTokenItem, std::move(stored));
  } else {
    m_credentials.writeAsync(kAccessTokenItem, token, std::move(stored));
  }
}

void VQUserSettings::accessTokenStored(quint64 storeOperation, const QString& token,
                                       const StoreAnswer& answer) {
  if (storeOperation != m_storeOperations) {
    return;  // a later operation decides what the store holds
  }
  m_tokenOnItsWay.reset();
  const CredentialStore::Status status = answer.status;
  if (status == CredentialStore::Status::Ok ||
      (token.isEmpty() && status == CredentialStore::Status::NotFound)) {
    m_tokenInStore = token;
    m_credentialStoreAvailable = true;
    // The store holds the session (or its end): a clear-text copy left by an earlier version goes.
    removeLegacyToken();
    return;
  }
  m_tokenInStore.reset();
  m_credentialStoreAvailable = status != CredentialStore::Status::Unavailable;
  if (!token.isEmpty()) {
    qCWarning(lcAppCore) << "the access token is kept in memory only:" << answer.message;
  }
}

void VQUserSettings::saveUserSettingsData() { save(std::nullopt); }

void VQUserSettings::saveUserSettingsDataAtQuit() { save(kCredentialWaitAtQuit); }

void VQUserSettings::save(std::optional<std::chrono::milliseconds> credentialWait) {
  m_defaults.setString(kUserGuid, m_guid);
  m_defaults.setBool(kCaptureMouseCursor, m_captureMouseCursor);
  m_defaults.setBool(kCaptureMouseClicks, m_captureMouseClicks);
  saveAccessToken(credentialWait);
  m_defaults.setString(kKorvaUsername, m_korvaUsername);
  m_defaults.setURL(kKorvaAvatarURL, m_korvaAvatarURL);
  m_defaults.setBool(kIsKORVAStaff, m_isKORVAStaff);
  m_defaults.setURL(kWatermarkURL, m_watermarkURL);
  m_defaults.setString(kWatermarkFileName, m_watermarkFileName);
  m_defaults.setInteger(kPreferredSaveFormat, m_preferredSaveFormat);
  m_defaults.setData(kCaptureSizePresets, encodeCaptureSizePresets(m_captureSizePresets));
  if (!m_defaults.synchronize()) {
    qCWarning(lcAppCore) << "cannot write the settings file" << m_defaults.filePath();
  }
}

void VQUserSettings::setCaptureMouseCursor(bool value) {
  m_captureMouseCursor = value;
  saveUserSettingsData();
}

void VQUserSettings::setCaptureMouseClicks(bool value) {
  m_captureMouseClicks = value;
  saveUserSettingsData();
}

void VQUserSettings::setPreferredSaveFormat(qint64 value) {
  m_preferredSaveFormat = value;
  saveUserSettingsData();
}

void VQUserSettings::setCaptureSizePresets(const QList<QSizeF>& value) {
  m_captureSizePresets = value;
  saveUserSettingsData();
}

void VQUserSettings::setWatermark(const QUrl& source) {
  VQFileManager& files = VQFileManager::getCurrentInstance();
  const QUrl copy = files.makeDocumentFileWithExtension(QFileInfo(source.path()).suffix());
  // A failed copy leaves a watermark that names no file; the watermark layer then draws nothing.
  if (!files.copyFileFromURL(source, copy)) {
    qCWarning(lcAppCore) << "cannot copy the watermark image" << source;
  }
  m_watermarkURL = copy;
  m_watermarkFileName = source.fileName();
  platform::notify::NotificationCenter::defaultCenter().post(kWatermarkUpdateNotification, this);
  saveUserSettingsData();
}

void VQUserSettings::unsetWatermark() {
  if (!watermarkIsSet()) {
    return;
  }
  VQFileManager::getCurrentInstance().deleteFile(m_watermarkURL);
  m_watermarkURL = QUrl();
  m_watermarkFileName = QString();
  platform::notify::NotificationCenter::defaultCenter().post(kWatermarkUpdateNotification, this);
  saveUserSettingsData();
}
