#include "tests/platform/keychain/SilentSecretService.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace korva::test {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Takes every message to any of its paths and answers none.
class SwallowingObject : public QDBusVirtualObject {
 public:
  explicit SwallowingObject(std::shared_ptr<std::atomic<int>> calls) : m_calls(std::move(calls)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
    ++*m_calls;
    return true;
  }

 private:
  std::shared_ptr<std::atomic<int>> m_calls;
};

}  // namespace

SilentSecretService::SilentSecretService() {
  const QString folder = scratchDir() + "/bus-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
  const QString socket = folder + "/socket";
  const QString config = folder + "/bus.conf";
  QFile file(config);
  if (!QFileInfo(folder).dir().mkpath(folder) || !file.open(QIODevice::WriteOnly)) {
    return;
  }
  // No service folders: nothing is started on demand, so the store's name is free until appear().
  file.write(
      QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:path=%1</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n")
          .arg(socket)
          .toUtf8());
  file.close();
  // Its complaints (it cannot raise its file limit) are kept out of the test's output.
  if (!m_bus.start(QStringLiteral("dbus-daemon"),
                   {"--config-file=" + config, "--nofork", "--nopidfile", "--nosyslog"},
                   QProcessEnvironment::systemEnvironment(), ChildProcess::StandardError::Merged)) {
    return;
  }
  if (waitUntil([&] { return QFile::exists(socket) || m_bus.finished(); }) && !m_bus.finished()) {
    m_address = "unix:path=" + socket;
  }
}

SilentSecretService::~SilentSecretService() { leave(); }

bool SilentSecretService::appear() {
  if (!started()) {
    return false;
  }
  m_connectionName = QStringLiteral("silent-secret-service");
  // The bus makes its socket before it listens on it: on a busy machine the first tries may be refused.
  // A failed connection stays under its name until it is dropped, so each try starts afresh.
  const bool connected = waitUntil([&] {
    if (QDBusConnection::connectToBus(m_address, m_connectionName).isConnected()) {
      return true;
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
    return false;
  });
  if (!connected) {
    return false;
  }
  QDBusConnection connection(m_connectionName);
  m_object = std::make_unique<SwallowingObject>(m_calls);
  return connection.registerVirtualObject(QStringLiteral("/"), m_object.get(), QDBusConnection::SubPath) &&
         connection.registerService(kSecretServiceName);
}

void SilentSecretService::leave() {
  if (m_connectionName.isEmpty()) {
    return;
  }
  QDBusConnection::disconnectFromBus(m_connectionName);
  m_connectionName.clear();
}

}  // namespace korva::test
