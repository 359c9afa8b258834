#include "app/core/VQUserSettings.h"

#include "app/core/AppCoreLogging.h"
#include "app/core/VQCaptureSizePresetsCoding.h"
#include "app/core/VQFileManager.h"
#include "app/core/VQUtilities.h"
#include "platform/core/SingleInstance.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/CredentialStore.h"
#include "platform/notify/NotificationCenter.h"

#include <QFileInfo>

#include <memory>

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
  // A first launch takes over no earlier session.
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
  const CredentialStore::Result<QString> stored = m_credentials.read(kAccessTokenItem);
  m_credentialStoreAvailable = CredentialStore::statusOf(stored) != CredentialStore::Status::Unavailable;
  if (stored.ok()) {
    m_korvaAccessToken = *stored;
    m_tokenInStore = *stored;
  } else {
    m_korvaAccessToken.clear();
    if (stored.error().status == CredentialStore::Status::NotFound) {
      m_tokenInStore = QString();
    } else {
      qCWarning(lcAppCore) << "cannot read the access token:" << stored.error().message;
    }
  }

  const QString legacy = m_defaults.stringForKey(kLegacyAccessToken);
  if (m_korvaAccessToken.isEmpty() && !legacy.isEmpty()) {
    m_korvaAccessToken = legacy;
    saveAccessToken(std::nullopt);
  }
  // The clear-text copy goes even when the store cannot take the token: then it lives in memory only.
  if (m_defaults.contains(kLegacyAccessToken)) {
    m_defaults.removeObjectForKey(kLegacyAccessToken);
    m_defaults.synchronize();
  }
}

void VQUserSettings::saveAccessToken(std::optional<std::chrono::milliseconds> credentialWait) {
  if (m_tokenInStore && *m_tokenInStore == m_korvaAccessToken) {
    return;
  }
  const CredentialStore::Result<void> result =
      m_korvaAccessToken.isEmpty()
          ? m_credentials.remove(kAccessTokenItem, credentialWait)
          : m_credentials.write(kAccessTokenItem, m_korvaAccessToken, credentialWait);
  const CredentialStore::Status status = CredentialStore::statusOf(result);
  if (result.ok() || (m_korvaAccessToken.isEmpty() && status == CredentialStore::Status::NotFound)) {
    m_tokenInStore = m_korvaAccessToken;
    m_credentialStoreAvailable = true;
    return;
  }
  m_tokenInStore.reset();
  m_credentialStoreAvailable = status != CredentialStore::Status::Unavailable;
  if (!m_korvaAccessToken.isEmpty()) {
    qCWarning(lcAppCore) << "the access token is kept in memory only:" << result.error().message;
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
