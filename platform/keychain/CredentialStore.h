#pragma once

#include "platform/core/Result.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform::keychain {

// One secret per key in the desktop's secret store (Secret Service). The store's jobs all run on one
// worker thread of the process with an event loop of its own, one after another in the order they were
// asked for. A waiting call waits for its job at most `timeoutMs` (or the `wait` it is given) and never
// runs an event loop on the caller's thread; a call that gives up leaves its job to finish on the worker
// thread. The ...Async calls do not wait: their completion runs later on the main thread. When no store
// is available the call says so and nothing is written anywhere else: the caller keeps the secret in
// memory only.
class CredentialStore {
 public:
  enum class Status {
    Ok,           // done; for read, `value` holds the secret
    NotFound,     // read of a key that holds nothing (removing such a key may also say Ok)
    Unavailable,  // no secret store on this desktop (no session bus, no Secret Service, or no answer in time)
    Failed,       // the store refused (locked, access denied ...); see the message
  };
  struct Error {
    Status status = Status::Failed;  // never Ok
    QString message;
  };
  template <typename T>
  using Result = platform::Result<T, Error>;
  template <typename T>
  using Completion = std::function<void(const Result<T>&)>;

  // Ok for a success, otherwise the failure's status.
  template <typename T>
  static Status statusOf(const Result<T>& result) {
    return result.ok() ? Status::Ok : result.error().status;
  }

  // The program's store (service "korva-capture").
  static CredentialStore& standard();

  // A store may first ask the user for its password (a locked or new key ring): `timeoutMs` leaves them
  // time to answer.
  explicit CredentialStore(const QString& service, int timeoutMs = 15000);
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // The secret the key holds.
  Result<QString> read(const QString& key);
  // Replaces whatever the key held. `wait`, when given, takes the place of `timeoutMs`: for callers where
  // nobody is there to answer a password prompt, such as a quit.
  Result<void> write(const QString& key, const QString& secret,
                     std::optional<std::chrono::milliseconds> wait = std::nullopt);
  Result<void> remove(const QString& key, std::optional<std::chrono::milliseconds> wait = std::nullopt);

  // The same without waiting, for the main thread: each returns at once, and `completion` (may be
  // empty) runs later on the main queue with the outcome, once the store has answered. That takes as
  // long as the store takes (a password prompt waits for the user): a caller that cannot wait that
  // long decides itself when to go on without the answer (timeout() is the store's own patience).
  void readAsync(const QString& key, Completion<QString> completion);
  void writeAsync(const QString& key, const QString& secret, Completion<void> completion);
  void removeAsync(const QString& key, Completion<void> completion);

  // How long a waiting call waits when given no `wait`.
  std::chrono::milliseconds timeout() const { return m_timeout; }

 private:
  template <typename MakeJob>
  Result<QString> run(std::optional<std::chrono::milliseconds> wait, MakeJob makeJob);

  QString m_service;
  std::chrono::milliseconds m_timeout;
};

}  // namespace platform::keychain
