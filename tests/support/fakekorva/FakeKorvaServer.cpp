#include "tests/support/fakekorva/FakeKorvaServer.h"

#include "tests/support/TestSupport.h"
#include "tests/support/fakekorva/TestCertificates.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>
#include <utility>

namespace korva::test {
namespace {

QByteArray findHeader(const HeaderList& headers, const QByteArray& name) {
  const QByteArray wanted = name.toLower();
  for (const auto& [key, value] : headers) {
    if (key == wanted) {
      return value;
    }
  }
  return {};
}

HeaderList parseHeaderLines(const QByteArray& block) {
  HeaderList headers;
  for (const QByteArray& line : block.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    const int colon = trimmed.indexOf(':');
    if (colon > 0) {
      headers.append({trimmed.left(colon).trimmed().toLower(), trimmed.mid(colon + 1).trimmed()});
    }
  }
  return headers;
}

// The value of `key="..."` (or key=token) inside a header such as Content-Disposition.
QString headerParameter(const QByteArray& header, const QByteArray& key) {
  for (QByteArray piece : header.split(';')) {
    piece = piece.trimmed();
    if (piece.startsWith(key + "=")) {
      QByteArray value = piece.mid(key.size() + 1);
      if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2) {
        value = value.mid(1, value.size() - 2);
      }
      return QString::fromUtf8(value);
    }
  }
  return {};
}

QList<RecordedPart> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
  QList<RecordedPart> parts;
  if (!contentType.toLower().startsWith("multipart/form-data")) {
    return parts;
  }
  const QByteArray boundary = "--" + headerParameter(contentType, "boundary").toUtf8();
  qsizetype position = body.indexOf(boundary);
  while (position >= 0) {
    position += boundary.size();
    if (body.mid(position, 2) == "--") {
      break;
    }
    position += 2;  // CRLF after the boundary
    const qsizetype headerEnd = body.indexOf("\r\n\r\n", position);
    const qsizetype next = body.indexOf("\r\n" + boundary, position);
    if (headerEnd < 0 || next < 0) {
      break;
    }
    RecordedPart part;
    part.headers = parseHeaderLines(body.mid(position, headerEnd - position));
    part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
    const QByteArray disposition = part.header("content-disposition");
    part.name = headerParameter(disposition, "name");
    part.fileName = headerParameter(disposition, "filename");
    parts.append(part);
    position = next + 2;
  }
  return parts;
}

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

QByteArray smallPng() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// The raw (not decoded) value of a query key: the authorize address carries its redirect as is.
QByteArray rawQueryValue(const QByteArray& query, const QByteArray& key) {
  for (const QByteArray& pair : query.split('&')) {
    if (pair.startsWith(key + "=")) {
      return pair.mid(key.size() + 1);
    }
  }
  return {};
}

}  // namespace

QByteArray RecordedPart::header(const QByteArray& name) const { return findHeader(headers, name); }

QByteArray RecordedRequest::header(const QByteArray& name) const { return findHeader(headers, name); }

QList<QPair<QString, QString>> RecordedRequest::queryItems() const {
  QList<QPair<QString, QString>> items;
  if (rawQuery.isEmpty()) {
    return items;
  }
  for (const QByteArray& pair : rawQuery.split('&')) {
    const int equals = pair.indexOf('=');
    const QByteArray key = equals < 0 ? pair : pair.left(equals);
    const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
    items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                  QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
  }
  return items;
}

QString RecordedRequest::queryValue(const QString& key) const {
  for (const auto& [k, v] : queryItems()) {
    if (k == key) {
      return v;
    }
  }
  return {};
}

QStringList RecordedRequest::partNames() const {
  QStringList names;
  for (const RecordedPart& part : parts) {
    names << part.name;
  }
  return names;
}

QString RecordedRequest::field(const QString& name) const {
  for (const RecordedPart& part : parts) {
    if (part.name == name) {
      return QString::fromUtf8(part.body);
    }
  }
  return {};
}

bool RecordedRequest::hasField(const QString& name) const { return partNames().contains(name); }

FakeReply FakeReply::json(const QByteArray& body, int status) {
  FakeReply reply;
  reply.status = status;
  reply.body = body;
  return reply;
}

FakeReply FakeReply::html(const QByteArray& body) {
  FakeReply reply;
  reply.contentType = "text/html; charset=utf-8";
  reply.body = body;
  return reply;
}

FakeReply FakeReply::redirect(const QByteArray& location, const QByteArray& setCookie) {
  FakeReply reply;
  reply.status = 302;
  reply.contentType = "text/html";
  reply.headers.append({"Location", location});
  if (!setCookie.isEmpty()) {
    reply.headers.append({"Set-Cookie", setCookie});
  }
  return reply;
}

FakeKorvaServer::FakeKorvaServer(Certificate certificate) : m_server(new QSslServer(this)) {
  const TestCertificates& certificates = TestCertificates::shared();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  const bool trusted = certificate == Certificate::Trusted;
  tls.setLocalCertificate(trusted ? certificates.server : certificates.untrusted);
  tls.setPrivateKey(trusted ? certificates.serverKey : certificates.untrustedKey);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  m_server->setSslConfiguration(tls);
  QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
  if (!m_server->listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("fake service cannot listen: " + m_server->errorString().toStdString());
  }
  avatarBytes = smallPng();
  profileData = QByteArray(R"({"username":")") + kUsername + R"(","avatar_url":")" +
                url(QStringLiteral("/avatars/me.png")).toString().toUtf8() + "\"}";
  installDefaultRoutes();
}

FakeKorvaServer::~FakeKorvaServer() = default;

QUrl FakeKorvaServer::baseURL() const {
  return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server->serverPort()));
}

QUrl FakeKorvaServer::url(const QString& pathAndQuery) const {
  return QUrl(baseURL().toString() + pathAndQuery);
}

void FakeKorvaServer::route(const QByteArray& method, const QString& path, Handler handler) {
  m_routes[method + ' ' + path.toUtf8()] = std::move(handler);
}

QList<RecordedRequest> FakeKorvaServer::requestsTo(const QString& path) const {
  QList<RecordedRequest> matching;
  for (const RecordedRequest& request : m_requests) {
    if (request.path == path) {
      matching.append(request);
    }
  }
  return matching;
}

QString FakeKorvaServer::writeServiceConfig(const QMap<QString, QString>& overrides) const {
  static int counter = 0;
  const QString path = scratchDir() + QStringLiteral("/service-%1.conf").arg(++counter);
  QMap<QString, QString> values = {
      {"api/userEndpoint", url("/v1/user/").toString()},
      {"api/uploadEndpoint", url("/v1/").toString()},
      {"api/appKey", "0123456789abcdef0123456789ABCDEF"},
      {"facebook/clientId", "555000111"},
      {"facebook/authorizeURL", url("/oauth/authorize").toString()},
      {"facebook/graphURL", url("/graph/").toString()},
      {"facebook/redirectURL", url("/connect/login_success.html").toString()},
      {"web/siteURL", url("").toString()},
      {"web/mediaURL", url("").toString()},
      {"tls/extraCaCertificates", TestCertificates::shared().caPath},
  };
  for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
    values[it.key()] = it.value();
  }
  QSettings settings(path, QSettings::IniFormat);
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    settings.setValue(it.key(), it.value());
  }
  settings.sync();
  return path;
}

void FakeKorvaServer::accept() {
  while (m_server->hasPendingConnections()) {
    auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
    if (!socket) {
      continue;
    }
    socket->setParent(this);
    m_buffers.insert(socket, {});
    QObject::connect(socket, &QIODevice::readyRead, this, [this, socket] { readFrom(socket); });
    QObject::connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
      m_buffers.remove(socket);
      m_stalled.remove(socket);
      socket->deleteLater();
    });
    readFrom(socket);
  }
}

void FakeKorvaServer::readFrom(QSslSocket* socket) {
  if (!m_buffers.contains(socket) || m_stalled.contains(socket)) {
    return;
  }
  QByteArray& buffer = m_buffers[socket];
  buffer += socket->readAll();
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) {
    return;
  }
  if (dropConnections) {
    m_buffers.remove(socket);
    socket->abort();
    return;
  }
  if (stallRequestBodies) {
    // Qt stops taking bytes from the connection once this little is buffered.
    socket->setReadBufferSize(16 * 1024);
    m_stalled.insert(socket);
    return;
  }
  const QByteArray head = buffer.left(headerEnd);
  const qsizetype firstLineEnd = head.indexOf("\r\n");
  const QList<QByteArray> requestLine = head.left(firstLineEnd < 0 ? head.size() : firstLineEnd).split(' ');
  RecordedRequest request;
  request.headers = parseHeaderLines(firstLineEnd < 0 ? QByteArray() : head.mid(firstLineEnd + 2));
  const qsizetype length = request.header("content-length").toLongLong();
  if (buffer.size() < headerEnd + 4 + length) {
    return;
  }
  request.method = requestLine.value(0);
  const QByteArray target = requestLine.value(1);
  const qsizetype question = target.indexOf('?');
  request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
  request.rawQuery = question < 0 ? QByteArray() : target.mid(question + 1);
  request.body = buffer.mid(headerEnd + 4, length);
  request.parts = parseMultipart(request.header("content-type"), request.body);
  m_buffers[socket].clear();
  m_requests.append(request);
  if (holdReplies) {
    m_held.append({QPointer<QSslSocket>(socket), request});
    return;
  }
  respond(socket, request);
}

void FakeKorvaServer::releaseHeldReplies() {
  holdReplies = false;
  const auto held = std::exchange(m_held, {});
  for (const auto& [socket, request] : held) {
    if (socket) {
      respond(socket, request);
    }
  }
}

void FakeKorvaServer::respond(QSslSocket* socket, const RecordedRequest& request) {
  const auto handler = m_routes.find(request.method + ' ' + request.path.toUtf8());
  FakeReply reply =
      handler != m_routes.end() ? (*handler)(request) : FakeReply::json(R"({"error":"not found"})", 404);
  QByteArray head =
      "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
  head += "Content-Type: " + reply.contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  head += "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers) {
    head += name + ": " + value + "\r\n";
  }
  head += "\r\n";
  socket->write(head);
  if (reply.chunkSize <= 0 || reply.body.isEmpty()) {
    socket->write(reply.body);
    socket->disconnectFromHost();
    return;
  }
  // Trickle the body out piece by piece.
  auto remaining = std::make_shared<QByteArray>(reply.body);
  auto timer = new QTimer(socket);
  timer->setInterval(reply.chunkDelayMs);
  const int chunkSize = reply.chunkSize;
  QObject::connect(timer, &QTimer::timeout, socket, [socket, remaining, timer, chunkSize] {
    socket->write(remaining->left(chunkSize));
    remaining->remove(0, std::min<qsizetype>(chunkSize, remaining->size()));
    if (remaining->isEmpty()) {
      timer->stop();
      socket->disconnectFromHost();
    }
  });
  timer->start();
}

void FakeKorvaServer::installDefaultRoutes() {
  const auto unauthorized = [] { return FakeReply::json(R"({"error":"unauthorized"})", 401); };
  route("POST", "/v1/user/login", [unauthorized](const RecordedRequest& r) {
    if (r.field("email") == QLatin1String(kEmail) && r.field("password") == QLatin1String(kPassword)) {
      return FakeReply::json(QByteArray(R"({"data":{"access_token":")") + kKorvaToken + "\"}}");
    }
    return unauthorized();
  });
  route("POST", "/v1/user/login/facebook", [unauthorized](const RecordedRequest& r) {
    if (r.field("facebook_id") == QLatin1String(kFacebookId) &&
        r.field("facebook_access_token") == QLatin1String(kFacebookToken)) {
      return FakeReply::json(QByteArray(R"({"data":{"access_token":")") + kKorvaToken + "\"}}");
    }
    return unauthorized();
  });
  route("GET", "/v1/user/profile", [this, unauthorized](const RecordedRequest& r) {
    if (r.queryValue("access_token") == QLatin1String(kKorvaToken)) {
      return FakeReply::json("{\"data\":" + profileData + "}");
    }
    return unauthorized();
  });
  const Handler upload = [](const RecordedRequest&) {
    return FakeReply::json(QByteArray(R"({"data":{"id":")") + kGifId + "\"}}");
  };
  route("POST", "/v1/user/gifs", upload);
  route("POST", "/v1/upload", upload);
  route("GET", "/avatars/me.png", [this](const RecordedRequest&) {
    FakeReply reply;
    reply.contentType = "image/png";
    reply.body = avatarBytes;
    return reply;
  });
  route("GET", "/oauth/authorize", [this](const RecordedRequest& r) {
    if (r.header("cookie").contains("fb_session=1")) {
      const QByteArray redirect = rawQueryValue(r.rawQuery, "redirect_uri");
      return FakeReply::redirect(redirect + "#access_token=" + kFacebookToken + "&expires_in=5183999");
    }
    return FakeReply::redirect(
        url("/login.php?next=").toString().toUtf8() +
        QUrl::toPercentEncoding(url("/oauth/authorize?").toString() + QString::fromUtf8(r.rawQuery)));
  });
  route("GET", "/login.php", [](const RecordedRequest& r) {
    return FakeReply::html(
        "<html><body><form method=\"post\" action=\"/login.php\">"
        "<input type=\"hidden\" name=\"next\" value=\"" +
        r.queryValue("next").toHtmlEscaped().toUtf8() +
        "\"><input name=\"email\"><button type=\"submit\">Log in</button></form></body></html>");
  });
  route("POST", "/login.php", [](const RecordedRequest& r) {
    QUrlQuery form(QString::fromUtf8(r.body));
    const QString next = form.queryItemValue("next", QUrl::FullyDecoded);
    return FakeReply::redirect(next.toUtf8(), "fb_session=1; Path=/; Secure");
  });
  route("GET", "/connect/login_success.html",
        [](const RecordedRequest&) { return FakeReply::html("<html><body>Success</body></html>"); });
  route("GET", "/graph/me", [](const RecordedRequest& r) {
    if (r.queryValue("access_token") == QLatin1String(kFacebookToken)) {
      return FakeReply::json(QByteArray(R"({"id":")") + kFacebookId + R"(","name":"Test Person"})");
    }
    return FakeReply::json(R"({"error":{"message":"Invalid OAuth access token."}})", 400);
  });
}

}  // namespace korva::test
