#pragma once

#include <QString>

#include <memory>

namespace platform::keychain {

// One secret per key in the desktop's secret store (Secret Service). The store's jobs run on a
// worker thread of this object; each call waits for its job at most `timeoutMs` and never runs an
// event loop on the caller's thread. When no store is available the call says so and nothing is
// written anywhere else: the caller keeps the secret in memory only.
class CredentialStore {
 public:
  enum class Status {
    Ok,           // done; for read, `value` holds the secret
    NotFound,     // read or remove of a key that holds nothing
    Unavailable,  // no secret store on this desktop (or it did not answer in time)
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
  class Worker;
  std::unique_ptr<Worker> m_worker;
};

} // namespace platform::keychain
