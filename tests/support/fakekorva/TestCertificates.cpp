#include "tests/support/fakekorva/TestCertificates.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <stdexcept>

namespace korva::test {
namespace {

// Runs openssl with every path given in full (children do not change folder).
void openssl(const QStringList& arguments) {
  const ChildRun run =
      runChild(QStringLiteral("openssl"), arguments, std::chrono::minutes(1),
               QProcessEnvironment::systemEnvironment(), ChildProcess::StandardError::Merged);
  if (!run.succeeded()) {
    throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                             " failed: " + run.output.toStdString());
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
  const auto in = [&](const char* name) { return folder + '/' + QLatin1String(name); };
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", in("ca.key"), "-out", in("ca.pem"),
           "-days", "2", "-subj", "/CN=Korva Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
           "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", in("server.key"), "-out", in("server.csr"),
           "-subj", "/CN=127.0.0.1"});
  writeText(in("server.ext"),
            (subjectAlt + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n").toUtf8());
  openssl({"x509", "-req", "-in", in("server.csr"), "-CA", in("ca.pem"), "-CAkey", in("ca.key"), "-CAserial",
           in("ca.srl"), "-CAcreateserial", "-out", in("server.pem"), "-days", "2", "-extfile",
           in("server.ext")});
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", in("untrusted.key"), "-out",
           in("untrusted.pem"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", subjectAlt});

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
