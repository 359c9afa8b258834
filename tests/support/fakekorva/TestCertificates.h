#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace korva::test {

// Certificates made at test time with the openssl tool: a certificate authority of the test's own,
// a server certificate for 127.0.0.1 signed by it, and a self-signed one that nothing trusts.
struct TestCertificates {
  QString caPath;  // PEM of the authority, for settings files that name it
  QSslCertificate authority;
  QSslCertificate server;
  QSslKey serverKey;
  QSslCertificate untrusted;
  QSslKey untrustedKey;

  // Made once per test program, in its scratch folder.
  static const TestCertificates& shared();
};

}  // namespace korva::test
