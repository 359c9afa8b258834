#include "platform/config/ServiceSettings.h"

#include "platform/core/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace platform::config {

namespace {

const char* const kDefaultsFile = ":/config/service.conf";
const char* const kCertificatesKey = "tls/extraCaCertificates";

bool isAddressKey(const QString& key) { return key.endsWith("URL") || key.endsWith("Endpoint"); }

QString httpsProblem(const QString& key, const QString& value) {
  const QUrl url(value, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != "https" || url.host().isEmpty()) {
    return QStringLiteral("%1: \"%2\" is not an https address").arg(key, value);
  }
  return QString();
}

QStringList asList(const QVariant& value) {
  QStringList list = value.toStringList();
  QStringList trimmed;
  for (const QString& item : list) {
    if (!item.trimmed().isEmpty()) {
      trimmed << item.trimmed();
    }
  }
  return trimmed;
}

SingleInstance<ServiceSettings> g_shared;

}  // namespace

const ServiceSettings& ServiceSettings::shared() {
  return g_shared.get([] { return std::make_unique<ServiceSettings>(load()); });
}

void ServiceSettings::reloadShared() {
  g_shared.reset();
  shared();
}

ServiceSettings ServiceSettings::load() {
  QStringList files{QString::fromLatin1(kDefaultsFile)};
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
    config = QDir::homePath() + "/.config";
  }
  files << config + "/korva-capture/service.conf";
  const QString named = qEnvironmentVariable("KORVA_CAPTURE_SERVICE_CONFIG");
  if (!named.isEmpty()) {
    files << named;
  }
  return loadFrom(files);
}

ServiceSettings ServiceSettings::loadFrom(const QStringList& files) {
  ServiceSettings settings;
  for (const QString& file : files) {
    if (!QFileInfo::exists(file)) {
      continue;
    }
    QSettings source(file, QSettings::IniFormat);
    if (source.status() != QSettings::NoError) {
      settings.m_errors << QStringLiteral("%1: cannot be read").arg(file);
      continue;
    }
    const QString base = QFileInfo(file).absolutePath();
    for (const QString& key : source.allKeys()) {
      const QVariant value = source.value(key);
      if (key == kCertificatesKey) {
        for (const QString& path : asList(value)) {
          const QString full = QDir::isAbsolutePath(path) ? path : base + "/" + path;
          const QList<QSslCertificate> found = QSslCertificate::fromPath(full, QSsl::Pem);
          if (found.isEmpty()) {
            settings.m_errors << QStringLiteral("%1: no PEM certificate in %2").arg(key, full);
          }
          settings.m_certificates << found;
        }
        continue;
      }
      const QString text =
          value.typeId() == QMetaType::QStringList ? value.toStringList().join(", ") : value.toString();
      if (isAddressKey(key)) {
        const QString problem = httpsProblem(key, text);
        if (!problem.isEmpty()) {
          settings.m_errors << QStringLiteral("%1 (in %2)").arg(problem, file);
        }
      }
      settings.m_values.insert(key, text);
    }
  }
  return settings;
}

QString ServiceSettings::string(const QString& key) const { return m_values.value(key); }

QUrl ServiceSettings::url(const QString& key) const {
  const QString value = m_values.value(key);
  if (value.isEmpty()) {
    return QUrl();
  }
  if (!httpsProblem(key, value).isEmpty()) {
    return QUrl();
  }
  return QUrl(value, QUrl::StrictMode);
}

bool ServiceSettings::contains(const QString& key) const { return m_values.contains(key); }

QList<QSslCertificate> ServiceSettings::extraCaCertificates() const { return m_certificates; }

QStringList ServiceSettings::errors() const { return m_errors; }

QString ServiceSettings::problemWith(const QString& key) const {
  const QString value = m_values.value(key);
  if (value.trimmed().isEmpty()) {
    return QStringLiteral("%1 is not set").arg(key);
  }
  if (isAddressKey(key) && !httpsProblem(key, value).isEmpty()) {
    return QStringLiteral("%1 is not an https address").arg(key);
  }
  return QString();
}

}  // namespace platform::config
