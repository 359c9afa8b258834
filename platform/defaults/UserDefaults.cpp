#include "platform/defaults/UserDefaults.h"

#include "platform/folders/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace platform::defaults {

namespace {

QString standardFilePath() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
    config = QDir::homePath() + "/.config";
  }
  return config + "/korva-capture/korva-capture.conf";
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  static UserDefaults defaults(standardFilePath());
  return defaults;
}

UserDefaults::UserDefaults(const QString& filePath) {
  // A folder that cannot be made shows when the settings are written (QSettings::status).
  (void)platform::folders::makePrivateDirectory(QFileInfo(filePath).absolutePath());
  m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
  // Writes go to a temporary file that replaces the settings file in one rename.
  m_settings->setAtomicSyncRequired(true);
}

UserDefaults::~UserDefaults() {
  std::lock_guard lock(m_mutex);
  m_settings->sync();
}

QString UserDefaults::filePath() const { return m_settings->fileName(); }

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  std::lock_guard lock(m_mutex);
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    m_registered.insert(it.key(), it.value());
  }
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  std::lock_guard lock(m_mutex);
  QVariant value = m_settings->value(key);
  if (!value.isValid()) {
    value = m_registered.value(key);
  }
  return value;
}

bool UserDefaults::contains(const QString& key) const { return objectForKey(key).isValid(); }

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  if (!value.isValid() || value.typeId() == QMetaType::QByteArray || !value.canConvert<QString>()) {
    return QString();
  }
  return value.toString();
}

bool UserDefaults::boolForKey(const QString& key) const { return objectForKey(key).toBool(); }

qint64 UserDefaults::integerForKey(const QString& key) const {
  bool ok = false;
  const qint64 value = objectForKey(key).toLongLong(&ok);
  if (ok) {
    return value;
  }
  // "2.7" and similar: the whole part, as a number read as an integer.
  const double real = objectForKey(key).toDouble(&ok);
  return ok ? static_cast<qint64>(real) : 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
  bool ok = false;
  const double value = objectForKey(key).toDouble(&ok);
  return ok ? value : 0.0;
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QUrl UserDefaults::urlForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::QUrl) {
    return value.toUrl();
  }
  const QString text = stringForKey(key);
  if (text.isEmpty()) {
    return QUrl();
  }
  if (QDir::isAbsolutePath(text)) {
    return QUrl::fromLocalFile(QDir::cleanPath(text));
  }
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
  const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
  if (!value.isValid() || value.isNull() || nullText) {
    removeObjectForKey(key);
    return;
  }
  std::lock_guard lock(m_mutex);
  m_settings->setValue(key, value);
}

void UserDefaults::setString(const QString& key, const QString& value) {
  setObject(key, value.isNull() ? QVariant() : QVariant(value));
}

void UserDefaults::setBool(const QString& key, bool value) { setObject(key, value); }

void UserDefaults::setInteger(const QString& key, qint64 value) { setObject(key, value); }

void UserDefaults::setDouble(const QString& key, double value) { setObject(key, value); }

void UserDefaults::setData(const QString& key, const QByteArray& value) {
  setObject(key, value.isNull() ? QVariant() : QVariant(value));
}

void UserDefaults::setURL(const QString& key, const QUrl& url) {
  // Kept as text so the file stays readable; file URLs read back through urlForKey.
  setObject(key, url.isEmpty() ? QVariant() : QVariant(url.toString(QUrl::FullyEncoded)));
}

void UserDefaults::removeObjectForKey(const QString& key) {
  std::lock_guard lock(m_mutex);
  m_settings->remove(key);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(m_mutex);
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

}  // namespace platform::defaults
