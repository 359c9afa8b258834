#include "platform/http/TlsTrust.h"

#include <QSslConfiguration>
#include <QSslError>

#include <mutex>

namespace platform::http {

void trustCaCertificates(const QList<QSslCertificate>& authorities) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  const QList<QSslCertificate> known = configuration.caCertificates();
  QList<QSslCertificate> added;
  for (const QSslCertificate& authority : authorities) {
    if (!authority.isNull() && !known.contains(authority) && !added.contains(authority)) {
      added.append(authority);
    }
  }
  if (added.isEmpty()) {
    return;
  }
  configuration.addCaCertificates(added);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

bool verifyServerChain(const QList<QSslCertificate>& chain, const QString& hostName) {
  if (chain.isEmpty() || hostName.isEmpty()) {
    return false;
  }
  return QSslCertificate::verify(chain, hostName).isEmpty();
}

}  // namespace platform::http
