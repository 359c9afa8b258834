#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace platform::http {

// Adds certificate authorities that the program trusts besides the system's (from the service
// settings) to the process's default TLS configuration. Verification stays on; this only widens
// the set of roots it accepts.
void trustCaCertificates(const QList<QSslCertificate>& authorities);

// Verifies a chain the way a request would: against the system's and the trusted authorities,
// for `hostName`. Used for pages shown in the embedded browser, which has a trust store of its own.
bool verifyServerChain(const QList<QSslCertificate>& chain, const QString& hostName);

}  // namespace platform::http
