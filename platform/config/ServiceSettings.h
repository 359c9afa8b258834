#pragma once

#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform::config {

// Settings of the installation: the service's addresses, its application key and similar values.
// The defaults ship in the program (":/config/service.conf"); a user file
// ($XDG_CONFIG_HOME/korva-capture/service.conf) overrides them key by key, and a file named by the
// environment variable KORVA_CAPTURE_SERVICE_CONFIG overrides both. Every address must be https.
class ServiceSettings {
 public:
  // The settings of this process, loaded on first use. The reference stays valid until reloadShared().
  static const ServiceSettings& shared();
  // Loads the standard files again (tests change the environment between loads).
  static void reloadShared();

  // Later files override earlier ones; a missing file is skipped.
  static ServiceSettings loadFrom(const QStringList& files);
  static ServiceSettings load();

  // The value under the key ("api/userEndpoint" ...), empty when missing.
  QString string(const QString& key) const;
  // The value as an address; empty unless it is an absolute https URL with a host.
  QUrl url(const QString& key) const;
  bool contains(const QString& key) const;

  // Certificates to trust in addition to the system's, from the PEM files listed under
  // "tls/extraCaCertificates" (paths relative to the file that names them).
  QList<QSslCertificate> extraCaCertificates() const;

  // Problems found while loading: unreadable files, addresses ("...URL", "...Endpoint") that are not
  // https, certificate files without a certificate.
  QStringList errors() const;

  // Why the value under `key` cannot be used ("api/userEndpoint is not an https address", "... is not
  // set"); empty when it can. The file it came from is named by errors().
  QString problemWith(const QString& key) const;

 private:
  QMap<QString, QString> m_values;
  QList<QSslCertificate> m_certificates;
  QStringList m_errors;
};

}  // namespace platform::config
