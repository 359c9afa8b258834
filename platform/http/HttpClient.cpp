#include "platform/http/HttpClient.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpLogging.h"
#include "platform/http/TlsTrust.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace platform::http {
namespace {

// What a finished transfer left behind, before the JSON or data rules are applied.
struct Outcome {
  int status = 0;
  QByteArray contentType;
  QByteArray body;
  std::optional<Error> error;
};
using OutcomeHandler = std::function<void(Outcome)>;

Error makeError(Error::Kind kind, QString message, int status = 0) {
  Error error;
  error.kind = kind;
  error.httpStatus = status;
  error.message = std::move(message);
  return error;
}

void deliverLater(std::function<void()> block) { dispatch::mainQueue().async(std::move(block)); }

bool isHttps(const QUrl& url) {
  return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

// Completes a request to a plain-http (or malformed) address with an error, later, on the main queue.
template <typename Completion>
bool refusedAsNotHttps(const QUrl& url, const Completion& completion) {
  if (isHttps(url)) {
    return false;
  }
  deliverLater([completion] {
    if (completion) {
      completion(std::nullopt,
                 makeError(Error::Kind::InvalidRequest, QStringLiteral("Only https addresses are allowed.")));
    }
  });
  return true;
}

// Messages stay free of the address (Qt's own error strings quote it, query and all).
QString transportMessage(QNetworkReply::NetworkError code) {
  switch (code) {
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("The server refused the connection.");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("The server closed the connection.");
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("The server could not be found.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
      return QStringLiteral("The request timed out.");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("A secure connection to the server could not be made.");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
      return QStringLiteral("The network is not available.");
    case QNetworkReply::InsecureRedirectError:
      return QStringLiteral("The server redirected to an insecure address.");
    case QNetworkReply::TooManyRedirectsError:
      return QStringLiteral("The server redirected too often.");
    default:
      return QStringLiteral("The request failed (network error %1).").arg(int(code));
  }
}

// Scheme, host and port, as a browser compares origins.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

// Network and proxy failures break a reply off even after its status line arrived.
bool isTransportError(QNetworkReply::NetworkError code) {
  const int value = int(code);
  return value > 0 && value < 200;
}

// One request in flight. It owns its access manager and deletes itself after its one outcome.
class Job final : public QObject {
 public:
  Job(const Options& options, OutcomeHandler handler)
      : m_options(options), m_handler(std::move(handler)), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
  }

  QNetworkRequest makeRequest(const QUrl& url) {
    QNetworkRequest request(url);
    m_origin = url;
    if (m_options.redirects == Redirects::SameOrigin) {
      // Each redirect is looked at before it is followed (see attach()).
      request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    if (!m_options.extraCaCertificates.isEmpty()) {
      tls.addCaCertificates(m_options.extraCaCertificates);
    }
    request.setSslConfiguration(tls);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
  }

  void startGet(const QNetworkRequest& request) { attach(m_manager->get(request)); }

  // A cancelled job aborts its transfer and drops its outcome.
  void setCancellation(const CancellationPtr& cancellation) {
    if (!cancellation) {
      return;
    }
    QPointer<Job> self(this);
    cancellation->setAbort([self] {
      if (self) {
        self->m_cancelled = true;
        if (self->m_reply && !self->m_reply->isFinished()) {
          self->m_reply->abort();
        }
      }
    });
  }

  void startPost(const QNetworkRequest& request, QHttpMultiPart* multipart, Progress progress) {
    m_progress = std::move(progress);
    QNetworkReply* reply = m_manager->post(request, multipart);
    multipart->setParent(reply);
    attach(reply);
  }

 private:
  void attach(QNetworkReply* reply) {
    m_reply = reply;
    // Two clocks: one for the whole request, one restarted by every byte that moves either way.
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] { timeOut(); });
    deadline->start(std::max(1, m_options.totalTimeoutMs));
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] { timeOut(); });
    m_idle->start(std::max(1, m_options.inactivityTimeoutMs));
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
      if (sent > m_sent) {
        m_sent = sent;
        m_idle->start();
      }
      if (m_progress && total > 0) {
        m_progress(float(double(sent) / double(total)));
      }
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { m_idle->start(); });
    if (m_options.redirects == Redirects::SameOrigin) {
      connect(reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (sameOrigin(m_origin, m_reply->url().resolved(target))) {
          emit m_reply->redirectAllowed();
        } else {
          m_redirectRefused = true;
          m_reply->abort();
        }
      });
    }
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
      if (received > m_received) {
        m_received = received;
        m_idle->start();
      }
      if (received > m_options.maxReplyBytes || total > m_options.maxReplyBytes) {
        m_tooLarge = true;
        m_reply->abort();
      }
    });
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
      m_tlsFailed = true;
      for (const QSslError& error : errors) {
        qCWarning(lcHttp) << "certificate refused:" << error.errorString();
      }
    });
    connect(reply, &QNetworkReply::finished, this, [this] { finish(); });
  }

  void timeOut() {
    if (m_reply && !m_reply->isFinished()) {
      m_timedOut = true;
      m_reply->abort();
    }
  }

  void finish() {
    if (m_reply == nullptr) {
      return;  // an aborted reply may report its end twice
    }
    m_reply->disconnect(this);
    if (m_cancelled) {
      m_reply->deleteLater();
      m_reply = nullptr;
      m_handler = nullptr;
      deleteLater();
      return;
    }
    Outcome outcome;
    outcome.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    outcome.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QNetworkReply::NetworkError code = m_reply->error();
    if (m_redirectRefused) {
      outcome.error =
          makeError(Error::Kind::Redirect,
                    QStringLiteral("The server sent the request on to another address."), outcome.status);
    } else if (m_timedOut) {
      outcome.error = makeError(Error::Kind::Transport, transportMessage(QNetworkReply::TimeoutError));
    } else if (m_tooLarge) {
      outcome.error = makeError(Error::Kind::TooLarge, QStringLiteral("The server's reply was too large."),
                                outcome.status);
    } else if (m_tlsFailed || code == QNetworkReply::SslHandshakeFailedError) {
      outcome.error = makeError(Error::Kind::Tls, QStringLiteral("The server's certificate is not trusted."));
    } else if (code != QNetworkReply::NoError && (outcome.status == 0 || isTransportError(code))) {
      outcome.error = makeError(Error::Kind::Transport, transportMessage(code));
    } else {
      // A status error still carries its body; the caller's rules decide.
      outcome.body = m_reply->readAll();
      if (outcome.body.size() > m_options.maxReplyBytes) {
        outcome.error = makeError(Error::Kind::TooLarge, QStringLiteral("The server's reply was too large."),
                                  outcome.status);
      } else if (outcome.status < 200 || outcome.status > 299) {
        outcome.error = makeError(Error::Kind::Status,
                                  QStringLiteral("The server answered with status %1.").arg(outcome.status),
                                  outcome.status);
      }
    }
    m_reply->deleteLater();
    m_reply = nullptr;
    OutcomeHandler handler = std::move(m_handler);
    deleteLater();
    handler(std::move(outcome));
  }

  Options m_options;
  QUrl m_origin;
  OutcomeHandler m_handler;
  Progress m_progress;
  QNetworkAccessManager* m_manager;
  QNetworkReply* m_reply = nullptr;
  QTimer* m_idle = nullptr;
  bool m_cancelled = false;
  qint64 m_sent = 0;
  qint64 m_received = 0;
  bool m_tooLarge = false;
  bool m_tlsFailed = false;
  bool m_timedOut = false;
  bool m_redirectRefused = false;
};

// Parses any JSON value, not only objects and arrays.
std::optional<QJsonValue> parseJsonValue(const QByteArray& body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
    return std::nullopt;
  }
  return document.array().at(0);
}

OutcomeHandler jsonHandler(JsonCompletion completion) {
  return [completion = std::move(completion)](Outcome outcome) {
    if (!completion) {
      return;
    }
    if (outcome.error) {
      completion(std::nullopt, outcome.error);
      return;
    }
    if (!Client::isJsonContentType(outcome.contentType)) {
      completion(std::nullopt, makeError(Error::Kind::ContentType,
                                         QStringLiteral("The server's reply was not JSON."), outcome.status));
      return;
    }
    std::optional<QJsonValue> value = parseJsonValue(outcome.body);
    if (!value) {
      completion(std::nullopt,
                 makeError(Error::Kind::Parse, QStringLiteral("The server's reply could not be read."),
                           outcome.status));
      return;
    }
    completion(std::move(value), std::nullopt);
  };
}

void runOnMainQueue(std::function<void()> block) {
  if (dispatch::isMainThread()) {
    block();
  } else {
    dispatch::mainQueue().async(std::move(block));
  }
}

}  // namespace

Client::Client(QUrl baseURL, Options options) : m_baseURL(std::move(baseURL)), m_options(std::move(options)) {
  QString path = m_baseURL.path();
  if (!path.endsWith(QLatin1Char('/'))) {
    m_baseURL.setPath(path + QLatin1Char('/'));
  }
}

QUrl Client::urlForPath(const QString& path) const { return m_baseURL.resolved(QUrl(path)); }

Parameters Client::sortedParameters(Parameters parameters) {
  std::stable_sort(parameters.begin(), parameters.end(), [](const auto& a, const auto& b) {
    return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
  });
  return parameters;
}

QString Client::percentEncodedQuery(const Parameters& parameters) {
  QStringList pairs;
  for (const auto& [key, value] : sortedParameters(parameters)) {
    pairs << QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
  }
  return pairs.join(QLatin1Char('&'));
}

bool Client::isJsonContentType(const QByteArray& contentTypeHeader) {
  const QByteArray type = contentTypeHeader.split(';').value(0).trimmed().toLower();
  return type == "application/json" || type == "text/json" || type == "text/javascript";
}

void Client::postMultipart(const QString& path, const Parameters& parameters,
                           const std::optional<FilePart>& file, Progress progress, JsonCompletion completion,
                           CancellationPtr cancellation) const {
  const QUrl url = urlForPath(path);
  const Options options = m_options;
  runOnMainQueue([url, options, parameters, file, progress = std::move(progress),
                  completion = std::move(completion), cancellation = std::move(cancellation)]() mutable {
    if (cancellation && cancellation->isCancelled()) {
      return;
    }
    if (refusedAsNotHttps(url, completion)) {
      return;
    }
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& [key, value] : sortedParameters(parameters)) {
      QHttpPart part;
      part.setRawHeader("Content-Disposition", "form-data; name=\"" + key.toUtf8() + "\"");
      part.setBody(value.toUtf8());
      multipart->append(part);
    }
    if (file) {
      auto* device = new QFile(file->path, multipart);
      if (!device->open(QIODevice::ReadOnly)) {
        delete multipart;
        deliverLater([completion] {
          if (completion) {
            completion(std::nullopt,
                       makeError(Error::Kind::File, QStringLiteral("The file could not be read.")));
          }
        });
        return;
      }
      QHttpPart part;
      part.setRawHeader("Content-Disposition", "form-data; name=\"" + file->fieldName.toUtf8() +
                                                   "\"; filename=\"" + file->fileName.toUtf8() + "\"");
      part.setRawHeader("Content-Type", file->contentType.toUtf8());
      part.setBodyDevice(device);
      multipart->append(part);
    }
    auto* job = new Job(options, jsonHandler(std::move(completion)));
    job->setCancellation(cancellation);
    job->startPost(job->makeRequest(url), multipart, std::move(progress));
  });
}

void Client::getJson(const QString& path, const Parameters& parameters, JsonCompletion completion) const {
  QUrl url = urlForPath(path);
  if (!parameters.isEmpty()) {
    url.setQuery(percentEncodedQuery(parameters), QUrl::StrictMode);
  }
  const Options options = m_options;
  runOnMainQueue([url, options, completion = std::move(completion)]() mutable {
    if (refusedAsNotHttps(url, completion)) {
      return;
    }
    auto* job = new Job(options, jsonHandler(std::move(completion)));
    job->startGet(job->makeRequest(url));
  });
}

void Client::getData(const QUrl& url, const Options& options, DataCompletion completion) {
  runOnMainQueue([url, options, completion = std::move(completion)]() mutable {
    if (refusedAsNotHttps(url, completion)) {
      return;
    }
    auto* job = new Job(options, [completion = std::move(completion)](Outcome outcome) {
      if (!completion) {
        return;
      }
      if (outcome.error) {
        completion(std::nullopt, outcome.error);
      } else {
        completion(std::move(outcome.body), std::nullopt);
      }
    });
    job->startGet(job->makeRequest(url));
  });
}

}  // namespace platform::http
