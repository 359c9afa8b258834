#pragma once

#include "platform/core/Result.h"

#include <QString>

namespace platform::keychain {

// One secret per key in the desktop's secret store (Secret Service). The store's jobs all run on one
// worker thread of the process with an event loop of its own; each call waits for its job at most
// `timeoutMs` and never runs an event loop on the caller's thread. When no store is available the call says
// so and nothing is written anywhere else: the caller keeps the secret in memory only.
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

  // Ok for a success, otherwise the failure's status.
  template <typename T>
  static Status statusOf(const Result<T>& result) {
    return result.ok() ? Status::Ok : result.error().status;
  }

  // The program's store (service "korva-capture").
  static CredentialStore& standard();

  explicit CredentialStore(const QString& service, int timeoutMs = 15000);
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // The secret the key holds.
  Result<QString> read(const QString& key);
  // Replaces whatever the key held.
  Result<void> write(const QString& key, const QString& secret);
  Result<void> remove(const QString& key);

 private:
  template <typename MakeJob>
  Result<QString> run(MakeJob makeJob);

  QString m_service;
  int m_timeoutMs;
};

}  // namespace platform::keychain
