#pragma once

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
    Failed,       // the store refused (locked, access denied ...); see `error`
  };
  struct Result {
    Status status = Status::Failed;
    QString value;
    QString error;
    bool ok() const { return status == Status::Ok; }
  };

  // The program's store (service "korva-capture").
  static CredentialStore& standard();

  explicit CredentialStore(const QString& service, int timeoutMs = 15000);
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  Result read(const QString& key);
  // Replaces whatever the key held.
  Result write(const QString& key, const QString& secret);
  Result remove(const QString& key);

 private:
  template <typename MakeJob>
  Result run(MakeJob makeJob);

  QString m_service;
  int m_timeoutMs;
};

}  // namespace platform::keychain
