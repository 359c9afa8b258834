#include "app/shell/VQSingleInstance.h"

#include "app/shell/ShellLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int kHandOverTimeoutMs = 5000;
// How often a copy waiting for a quitting one looks whether the lock is free.
constexpr unsigned long kLockPollMs = 50;
// The request of a later copy, and the running copy's answers.
const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kActivated = QByteArrayLiteral("activated\n");
const QByteArray kQuitting = QByteArrayLiteral("quitting\n");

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

QString VQSingleInstance::path(const char* name) const {
  return QDir(m_folder).filePath(QString::fromLatin1(name));
}

VQSingleInstance::Start VQSingleInstance::start(std::function<void()> activate) {
  QDir().mkpath(m_folder);
  m_lock = std::make_unique<QLockFile>(path("korva-capture.lock"));
  // A lock left by a copy that died is taken over (QLockFile checks its process id).
  m_lock->setStaleLockTime(0);
  m_activate = std::move(activate);
  const QDeadlineTimer deadline(kQuittingCopyWait);
  bool toldWaiting = false;
  for (;;) {
    if (m_lock->tryLock(0)) {
      listen();
      return Start::Run;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
      // The folder cannot hold a lock: run without the guard rather than not at all.
      qCWarning(lcShell) << "No lock can be made in" << m_folder << "; another copy is not detected.";
      return Start::Run;
    }
    const HandOver handedOver = handOver();
    if (handedOver == HandOver::Accepted) {
      return Start::HandedOver;
    }
    // A quitting copy has taken its socket away (or said so on it); a starting one may not listen yet.
    if (deadline.hasExpired()) {
      qCWarning(lcShell) << "The running copy could not be reached and did not end in time.";
      return Start::Failed;
    }
    if (!toldWaiting) {
      qCInfo(lcShell) << (handedOver == HandOver::Quitting ? "The running copy is quitting;"
                                                           : "The running copy takes no hand-over;")
                      << "this one starts once it has ended.";
      toldWaiting = true;
    }
    QThread::msleep(kLockPollMs);
  }
}

void VQSingleInstance::listen() {
  const QString socket = path("korva-capture.socket");
  // Holding the lock, any socket file left is a dead copy's.
  QLocalServer::removeServer(socket);
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(socket)) {
    qCWarning(lcShell) << "A later copy cannot reach this one:" << m_server->errorString();
    return;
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
          peer->write(kActivated);
        }
        peer->disconnectFromServer();
      });
    }
  });
}

void VQSingleInstance::stopHandOvers() {
  m_activate = nullptr;
  if (m_server == nullptr || !m_server->isListening()) {
    return;
  }
  // The quit may hold the event loop from here on. First the socket file goes, so no later copy
  // connects any more; then every connection made before is taken and answered at once. The
  // connections stay open until the process ends, so each answer is read whole.
  QFile::remove(m_server->fullServerName());
  bool nothingWaiting = false;
  while (m_server->isListening() && !nothingWaiting) {
    m_server->waitForNewConnection(0, &nothingWaiting);
  }
  for (QLocalSocket* peer : m_server->findChildren<QLocalSocket*>()) {
    peer->disconnect(this);
    if (peer->state() == QLocalSocket::ConnectedState) {
      peer->write(kQuitting);
      peer->flush();
    }
  }
  m_server->close();
}

VQSingleInstance::HandOver VQSingleInstance::handOver() const {
  QLocalSocket socket;
  socket.connectToServer(path("korva-capture.socket"));
  if (!socket.waitForConnected(kHandOverTimeoutMs)) {
    return HandOver::Unreachable;
  }
  socket.write(kActivate);
  socket.waitForBytesWritten(kHandOverTimeoutMs);
  while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
         socket.waitForReadyRead(kHandOverTimeoutMs)) {
  }
  if (socket.canReadLine() && socket.readLine(64) == kQuitting) {
    return HandOver::Quitting;
  }
  // Come forward; or busy, or an older copy that does not answer: the request waits for it.
  return HandOver::Accepted;
}

#include "moc_VQSingleInstance.cpp"
