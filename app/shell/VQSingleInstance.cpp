#include "app/shell/VQSingleInstance.h"

#include "app/shell/ShellLogging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

constexpr int kHandOverTimeoutMs = 5000;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

}  // namespace

VQSingleInstance::VQSingleInstance(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)) {
  if (m_folder.isEmpty()) {
    m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
}

VQSingleInstance::~VQSingleInstance() {
  if (m_server != nullptr) {
    m_server->close();
  }
}

bool VQSingleInstance::claim(std::function<void()> activate) {
  QDir().mkpath(m_folder);
  m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("korva-capture.lock")));
  // A lock left by a copy that died is taken over (QLockFile checks its process id).
  m_lock->setStaleLockTime(0);
  if (!m_lock->tryLock(0)) {
    if (m_lock->error() == QLockFile::LockFailedError) {
      return false;
    }
    // The folder cannot hold a lock: run without the guard rather than not at all.
    qCWarning(lcShell) << "No lock can be made in" << m_folder << "; another copy is not detected.";
    return true;
  }
  m_activate = std::move(activate);
  const QString socket = QDir(m_folder).filePath(QStringLiteral("korva-capture.socket"));
  // Holding the lock, any socket file left is a dead copy's.
  QLocalServer::removeServer(socket);
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(socket)) {
    qCWarning(lcShell) << "A later copy cannot reach this one:" << m_server->errorString();
    return true;
  }
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine()) {
          return;
        }
        // Only the one request is known; anything else is ignored.
        if (peer->readLine(64) == kActivate && m_activate) {
          m_activate();
        }
        peer->disconnectFromServer();
      });
    }
  });
  return true;
}

bool VQSingleInstance::handOver() {
  QLocalSocket socket;
  socket.connectToServer(QDir(m_folder).filePath(QStringLiteral("korva-capture.socket")));
  if (!socket.waitForConnected(kHandOverTimeoutMs)) {
    qCWarning(lcShell) << "The running copy could not be reached:" << socket.errorString();
    return false;
  }
  socket.write(kActivate);
  const bool written = socket.waitForBytesWritten(kHandOverTimeoutMs);
  // The running copy closes the connection once it has read the request.
  socket.waitForDisconnected(kHandOverTimeoutMs);
  return written;
}

#include "moc_VQSingleInstance.cpp"
