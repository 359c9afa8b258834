#pragma once

#include "platform/http/HttpError.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform::http {

// Form or query parameters. The client sends them in ascending order of their keys compared without
// regard to case, whatever order they are given in.
using Parameters = QList<QPair<QString, QString>>;

// A file sent as one part of a multipart form, read from disk while the request goes out.
struct FilePart {
  QString fieldName;
  QString fileName;
  QString contentType;
  QString path;
};

// Which redirects a request follows. Never from https to anything else.
enum class Redirects {
  // Only to the same scheme, host and port: the request's form, query and headers may carry
  // credentials or tokens, which must not reach another server.
  SameOrigin,
  // To any https address: for plain fetches that carry nothing secret (images).
  AnyHttps,
};

struct Options {
  qint64 maxReplyBytes = 16 * 1024 * 1024;
  Redirects redirects = Redirects::SameOrigin;
  // A transfer that moves no byte (sent or received) for this long fails ...
  int inactivityTimeoutMs = 60000;
  // ... and so does one not finished this long after it started, however it trickles.
  int totalTimeoutMs = 120000;
  QList<QSslCertificate> extraCaCertificates;  // trusted besides the system's authorities
};

// Fraction of the request body sent, 0 to 1.
using Progress = std::function<void(float)>;
// Exactly one of the two holds a value.
using JsonCompletion = std::function<void(std::optional<QJsonValue> reply, std::optional<Error> error)>;
using DataCompletion = std::function<void(std::optional<QByteArray> body, std::optional<Error> error)>;

// Lets a caller stop a request it started: the transfer is aborted and its completion never comes.
// Main thread only.
class Cancellation {
 public:
  void cancel() {
    m_cancelled = true;
    if (std::function<void()> abort = std::move(m_abort)) {
      abort();
    }
  }
  bool isCancelled() const { return m_cancelled; }
  // Set by the client while the request is in flight.
  void setAbort(std::function<void()> abort) { m_abort = std::move(abort); }

 private:
  bool m_cancelled = false;
  std::function<void()> m_abort;
};
using CancellationPtr = std::shared_ptr<Cancellation>;

}  // namespace platform::http
