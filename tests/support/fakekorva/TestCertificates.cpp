#include "tests/support/fakekorva/TestCertificates.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace korva::test {
namespace {

void openssl(const QStringList& arguments, const QString& folder) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("openssl"), arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                             " failed: " + process.readAll().toStdString());
  }
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read " + path.toStdString());
  }
  return file.readAll();
}

void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
  file.write(text);
}

TestCertificates make() {
  const QString folder = scratchDir() + QStringLiteral("/tls");
  QDir().mkpath(folder);
  const QString subjectAlt = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
           "2", "-subj", "/CN=Korva Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
           "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
          folder);
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
           "/CN=127.0.0.1"},
          folder);
  writeText(folder + "/server.ext",
            (subjectAlt + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8());
  openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
           "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
          folder);
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "untrusted.key", "-out",
           "untrusted.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", subjectAlt},
          folder);

  TestCertificates certificates;
  certificates.caPath = folder + "/ca.pem";
  certificates.authority = QSslCertificate(readAll(folder + "/ca.pem"));
  certificates.server = QSslCertificate(readAll(folder + "/server.pem"));
  certificates.serverKey = QSslKey(readAll(folder + "/server.key"), QSsl::Rsa);
  certificates.untrusted = QSslCertificate(readAll(folder + "/untrusted.pem"));
  certificates.untrustedKey = QSslKey(readAll(folder + "/untrusted.key"), QSsl::Rsa);
  if (certificates.authority.isNull() || certificates.server.isNull() || certificates.serverKey.isNull() ||
      certificates.untrusted.isNull() || certificates.untrustedKey.isNull()) {
    throw std::runtime_error("test certificates could not be loaded");
  }
  return certificates;
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
  static const TestCertificates certificates = make();
  return certificates;
}

}  // namespace korva::test
