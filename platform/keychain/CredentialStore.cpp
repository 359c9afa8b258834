#include "platform/keychain/CredentialStore.h"

#include "platform/dispatch/Semaphore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <memory>
#include <mutex>
#include <optional>

namespace platform::keychain {

namespace {

const char* const kSecretServiceName = "org.freedesktop.secrets";

CredentialStore::Status statusFor(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError:
      return CredentialStore::Status::Ok;
    case QKeychain::EntryNotFound:
      return CredentialStore::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      return CredentialStore::Status::Unavailable;
    default:
      return CredentialStore::Status::Failed;
  }
}

// A failure says little about why; a desktop without a session bus or Secret Service has no store.
bool secretServiceReachable() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) {
    return false;
  }
  QDBusConnectionInterface* names = bus.interface();
  if (names->isServiceRegistered(kSecretServiceName).value()) {
    return true;
  }
  const QDBusReply<QStringList> activatable = names->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kSecretServiceName);
}

// The outcome of one job, shared between the waiting caller and the worker thread, which may finish
// the job after the caller has given up waiting.
struct Pending {
  platform::dispatch::Semaphore done;
  std::mutex mutex;
  std::optional<CredentialStore::Result<QString>> result;
};

// The one thread every job runs on. The secret-store client keeps per-thread state (its bus
// connection and main context), so all jobs share this thread, which lives as long as the process.
QObject& workerContext() {
  static QObject* context = [] {
    auto* thread = new QThread;
    thread->setObjectName("CredentialStore");
    auto* object = new QObject;
    object->moveToThread(thread);
    thread->start();
    return object;
  }();
  return *context;
}

}  // namespace

CredentialStore& CredentialStore::standard() {
  static CredentialStore store(QStringLiteral("korva-capture"));
  return store;
}

CredentialStore::CredentialStore(const QString& service, int timeoutMs)
    : m_service(service), m_timeout(timeoutMs) {}

CredentialStore::~CredentialStore() = default;

template <typename MakeJob>
CredentialStore::Result<QString> CredentialStore::run(std::optional<std::chrono::milliseconds> wait,
                                                      MakeJob makeJob) {
  auto pending = std::make_shared<Pending>();
  const QString service = m_service;
  QMetaObject::invokeMethod(&workerContext(), [pending, service, makeJob] {
    QKeychain::Job* job = makeJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a plain file in place of the store
    QObject::connect(job, &QKeychain::Job::finished, job, [pending](QKeychain::Job* finished) {
      Status status = statusFor(finished->error());
      if (status == Status::Failed && !secretServiceReachable()) {
        status = Status::Unavailable;
      }
      QString value;
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished); read && status == Status::Ok) {
        value = read->textData();
      }
      {
        std::lock_guard lock(pending->mutex);
        if (status == Status::Ok) {
          pending->result.emplace(std::move(value));
        } else {
          pending->result.emplace(Error{status, finished->errorString()});
        }
      }
      pending->done.signal();
    });
    job->start();
  });
  const std::chrono::duration<double> limit = wait.value_or(m_timeout);
  if (!pending->done.wait(limit.count())) {
    return Error{Status::Unavailable, QStringLiteral("the secret store did not answer in time")};
  }
  std::lock_guard lock(pending->mutex);
  return *pending->result;
}

namespace {

// Write and remove have no value to give back.
CredentialStore::Result<void> withoutValue(const CredentialStore::Result<QString>& result) {
  if (!result) return result.error();
  return {};
}

}  // namespace

CredentialStore::Result<QString> CredentialStore::read(const QString& key) {
  return run(std::nullopt, [key](const QString& service) -> QKeychain::Job* {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return job;
  });
}

CredentialStore::Result<void> CredentialStore::write(const QString& key, const QString& secret,
                                                     std::optional<std::chrono::milliseconds> wait) {
  return withoutValue(run(wait, [key, secret](const QString& service) -> QKeychain::Job* {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setTextData(secret);
    return job;
  }));
}

CredentialStore::Result<void> CredentialStore::remove(const QString& key,
                                                      std::optional<std::chrono::milliseconds> wait) {
  return withoutValue(run(wait, [key](const QString& service) -> QKeychain::Job* {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    return job;
  }));
}

}  // namespace platform::keychain
