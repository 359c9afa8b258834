#include "platform/keychain/CredentialStore.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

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

using Finished = std::function<void(CredentialStore::Result<QString>)>;

// Starts the job that `makeJob` makes for the service on the worker thread; `finished` runs there
// once, with its outcome. Jobs run one at a time, in the order they were started.
template <typename MakeJob>
void startJob(const QString& service, MakeJob makeJob, Finished finished) {
  QMetaObject::invokeMethod(&workerContext(), [service, makeJob, finished = std::move(finished)] {
    QKeychain::Job* job = makeJob(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a plain file in place of the store
    QObject::connect(job, &QKeychain::Job::finished, job, [finished](QKeychain::Job* done) {
      using Status = CredentialStore::Status;
      Status status = statusFor(done->error());
      if (status == Status::Failed && !secretServiceReachable()) {
        status = Status::Unavailable;
      }
      if (status != Status::Ok) {
        finished(CredentialStore::Error{status, done->errorString()});
        return;
      }
      QString value;
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
        value = read->textData();
      }
      finished(std::move(value));
    });
    job->start();
  });
}

// Write and remove have no value to give back.
CredentialStore::Result<void> withoutValue(const CredentialStore::Result<QString>& result) {
  if (!result) return result.error();
  return {};
}

// Hands the outcome to `completion` on the main queue.
template <typename T>
Finished onMainQueue(CredentialStore::Completion<T> completion) {
  return [completion = std::move(completion)](CredentialStore::Result<QString> result) {
    if (!completion) {
      return;
    }
    platform::dispatch::mainQueue().async([completion, result = std::move(result)] {
      if constexpr (std::is_void_v<T>) {
        completion(withoutValue(result));
      } else {
        completion(result);
      }
    });
  };
}

QKeychain::Job* makeReadJob(const QString& service, const QString& key) {
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(key);
  return job;
}

QKeychain::Job* makeWriteJob(const QString& service, const QString& key, const QString& secret) {
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setKey(key);
  job->setTextData(secret);
  return job;
}

QKeychain::Job* makeRemoveJob(const QString& service, const QString& key) {
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setKey(key);
  return job;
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
  startJob(m_service, makeJob, [pending](Result<QString> result) {
    {
      std::lock_guard lock(pending->mutex);
      pending->result.emplace(std::move(result));
    }
    pending->done.signal();
  });
  const std::chrono::duration<double> limit = wait.value_or(m_timeout);
  if (!pending->done.wait(limit.count())) {
    return Error{Status::Unavailable, QStringLiteral("the secret store did not answer in time")};
  }
  std::lock_guard lock(pending->mutex);
  return *pending->result;
}

CredentialStore::Result<QString> CredentialStore::read(const QString& key) {
  return run(std::nullopt, [key](const QString& service) { return makeReadJob(service, key); });
}

CredentialStore::Result<void> CredentialStore::write(const QString& key, const QString& secret,
                                                     std::optional<std::chrono::milliseconds> wait) {
  return withoutValue(
      run(wait, [key, secret](const QString& service) { return makeWriteJob(service, key, secret); }));
}

CredentialStore::Result<void> CredentialStore::remove(const QString& key,
                                                      std::optional<std::chrono::milliseconds> wait) {
  return withoutValue(run(wait, [key](const QString& service) { return makeRemoveJob(service, key); }));
}

void CredentialStore::readAsync(const QString& key, Completion<QString> completion) {
  startJob(
      m_service, [key](const QString& service) { return makeReadJob(service, key); },
      onMainQueue<QString>(std::move(completion)));
}

void CredentialStore::writeAsync(const QString& key, const QString& secret, Completion<void> completion) {
  startJob(
      m_service, [key, secret](const QString& service) { return makeWriteJob(service, key, secret); },
      onMainQueue<void>(std::move(completion)));
}

void CredentialStore::removeAsync(const QString& key, Completion<void> completion) {
  startJob(
      m_service, [key](const QString& service) { return makeRemoveJob(service, key); },
      onMainQueue<void>(std::move(completion)));
}

}  // namespace platform::keychain
