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

// The statuses that send a request on to the address in their Location header.
bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A same-origin request follows at most this many redirects in a row.
constexpr int kMaxRedirects = 20;

// Network and proxy failures break a reply off even after its status line arrived.
bool isTransportError(QNetworkReply::NetworkError code) {
  const int value = int(code);
  return value > 0 && value < 200;
}

// A multipart body made anew for each send of a request: a redirect that keeps the method sends a
// fresh body instead of reading the first one again. Null when the file part cannot be opened.
using BodyMaker = std::function<QHttpMultiPart*()>;

// One request in flight. It owns its access manager and deletes itself after its one outcome.
//
// A request limited to its own origin follows redirects itself: each hop is a new reply, with a new
// body made for it, sent only once its target has been checked. Nothing then depends on Qt rewinding
// the first body's device from its network thread and reading it again through a new reader.
class Job final : public QObject {
 public:
  Job(const Options& options, OutcomeHandler handler)
      : m_options(options), m_handler(std::move(handler)), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_manager->setAutoDeleteReplies(false);
  }

  void startGet(const QUrl& url) {
    m_origin = url;
    startClocks();
    send(url, nullptr);
  }

  // `body` is the first send's; `makeBody` makes the body of a redirect that keeps the method.
  void startPost(const QUrl& url, QHttpMultiPart* body, BodyMaker makeBody, Progress progress) {
    m_origin = url;
    m_makeBody = std::move(makeBody);
    m_progress = std::move(progress);
    startClocks();
    send(url, body);
  }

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

 private:
  QNetworkRequest makeRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    if (m_options.redirects == Redirects::SameOrigin) {
      // Redirects are looked at, and followed, in finish().
      request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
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

  // Two clocks: one for the whole request, redirects and all; one restarted by every byte that moves
  // either way.
  void startClocks() {
    auto* deadline = new QTimer(this);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] { timeOut(); });
    deadline->start(std::max(1, m_options.totalTimeoutMs));
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    connect(m_idle, &QTimer::timeout, this, [this] { timeOut(); });
  }

  // Sends one hop: a POST of `body` (which the reply then owns), or a GET without one.
  void send(const QUrl& url, QHttpMultiPart* body) {
    const QNetworkRequest request = makeRequest(url);
    QNetworkReply* reply = nullptr;
    if (body) {
      reply = m_manager->post(request, body);
      body->setParent(reply);
    } else {
      reply = m_manager->get(request);
    }
    attach(reply);
  }

  void attach(QNetworkReply* reply) {
    m_reply = reply;
    m_sent = 0;
    m_received = 0;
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
    if (m_timedOut) {
      outcome.error = makeError(Error::Kind::Transport, transportMessage(QNetworkReply::TimeoutError));
    } else if (m_tooLarge) {
      outcome.error = makeError(Error::Kind::TooLarge, QStringLiteral("The server's reply was too large."),
                                outcome.status);
    } else if (m_tlsFailed || code == QNetworkReply::SslHandshakeFailedError) {
      outcome.error = makeError(Error::Kind::Tls, QStringLiteral("The server's certificate is not trusted."));
    } else if (code != QNetworkReply::NoError && (outcome.status == 0 || isTransportError(code))) {
      outcome.error = makeError(Error::Kind::Transport, transportMessage(code));
    } else if (const std::optional<QUrl> target = redirectTarget(outcome.status)) {
      if (!sameOrigin(m_origin, *target)) {
        outcome.error =
            makeError(Error::Kind::Redirect,
                      QStringLiteral("The server sent the request on to another address."), outcome.status);
      } else if (m_redirects >= kMaxRedirects) {
        outcome.error = makeError(Error::Kind::Transport,
                                  transportMessage(QNetworkReply::TooManyRedirectsError), outcome.status);
      } else if (std::optional<Error> failed = sendOn(*target, outcome.status)) {
        outcome.error = std::move(failed);
      } else {
        return;
      }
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

  // Where a finished reply of a same-origin request sends it on, if anywhere (the status alone, without
  // a Location, is an answer like any other).
  std::optional<QUrl> redirectTarget(int status) const {
    if (m_options.redirects != Redirects::SameOrigin || !isRedirectStatus(status)) {
      return std::nullopt;
    }
    const QUrl location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty()) {
      return std::nullopt;
    }
    return m_reply->url().resolved(location);
  }

  // Sends the request on to `target` as a browser would: 307 and 308 keep the method and send the
  // body again (made anew), any other redirect of a POST asks for the target with a GET.
  std::optional<Error> sendOn(const QUrl& target, int status) {
    QHttpMultiPart* body = nullptr;
    if (m_makeBody && (status == 307 || status == 308)) {
      body = m_makeBody();
      if (body == nullptr) {
        return makeError(Error::Kind::File, QStringLiteral("The file could not be read."));
      }
    } else {
      m_makeBody = nullptr;
    }
    ++m_redirects;
    m_reply->deleteLater();
    m_reply = nullptr;
    send(target, body);
    return std::nullopt;
  }

  Options m_options;
  QUrl m_origin;
  OutcomeHandler m_handler;
  BodyMaker m_makeBody;  // null for a GET, and once a redirect turned the request into one
  int m_redirects = 0;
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
};

// One form-data part per parameter (already in order), then the file part streamed from disk; null
// when the file cannot be opened.
QHttpMultiPart* makeMultipart(const Parameters& parameters, const std::optional<FilePart>& file) {
  auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
  for (const auto& [key, value] : parameters) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + key.toUtf8() + "\"");
    part.setBody(value.toUtf8());
    multipart->append(part);
  }
  if (file) {
    auto* device = new QFile(file->path, multipart.get());
    if (!device->open(QIODevice::ReadOnly)) {
      return nullptr;
    }
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + file->fieldName.toUtf8() +
                                                 "\"; filename=\"" + file->fileName.toUtf8() + "\"");
    part.setRawHeader("Content-Type", file->contentType.toUtf8());
    part.setBodyDevice(device);
    multipart->append(part);
  }
  return multipart.release();
}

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
    BodyMaker makeBody = [parameters = sortedParameters(parameters), file] {
      return makeMultipart(parameters, file);
    };
    QHttpMultiPart* multipart = makeBody();
    if (multipart == nullptr) {
      deliverLater([completion] {
        if (completion) {
          completion(std::nullopt,
                     makeError(Error::Kind::File, QStringLiteral("The file could not be read.")));
        }
      });
      return;
    }
    auto* job = new Job(options, jsonHandler(std::move(completion)));
    job->setCancellation(cancellation);
    job->startPost(url, multipart, std::move(makeBody), std::move(progress));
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
    job->startGet(url);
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
    job->startGet(url);
  });
}

}  // namespace platform::http
