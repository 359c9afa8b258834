#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QSslServer;
class QSslSocket;

namespace korva::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedPart {
  HeaderList headers;  // names in lower case, in the order sent
  QString name;        // from Content-Disposition
  QString fileName;    // empty for a plain field
  QByteArray body;
  QByteArray header(const QByteArray& name) const;
};

// One request as it arrived on the wire.
struct RecordedRequest {
  QByteArray method;
  QString path;         // without the query
  QByteArray rawQuery;  // as sent, still percent-encoded
  HeaderList headers;   // names in lower case
  QByteArray body;
  QList<RecordedPart> parts;  // multipart bodies only

  QByteArray header(const QByteArray& name) const;
  // Query pairs in wire order, keys and values percent-decoded (the raw text is kept in rawQuery).
  QList<QPair<QString, QString>> queryItems() const;
  QString queryValue(const QString& key) const;
  QStringList partNames() const;
  // The text of the form field `name` (empty when absent).
  QString field(const QString& name) const;
  bool hasField(const QString& name) const;
};

struct FakeReply {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  HeaderList headers;
  // Slow bodies: the body goes out in pieces of this size with this pause between them.
  int chunkSize = 0;
  int chunkDelayMs = 0;

  static FakeReply json(const QByteArray& body, int status = 200);
  static FakeReply html(const QByteArray& body);
  static FakeReply redirect(const QByteArray& location, const QByteArray& setCookie = {});
};

using Handler = std::function<FakeReply(const RecordedRequest&)>;

// A stand-in for the KORVA service and for the parts of Facebook the program talks to: a real HTTPS
// server on 127.0.0.1 (certificate from the test authority, or an untrusted self-signed one) that
// records every request. Lives on the test's main thread; tests spin the event loop while waiting.
//
// Default routes:
//   POST /v1/user/login            e-mail login (kEmail / kPassword -> kKorvaToken, else 401)
//   POST /v1/user/login/facebook   facebook_id kFacebookId with kFacebookToken -> kKorvaToken, else 401
//   GET  /v1/user/profile          access_token kKorvaToken -> user name and an avatar address, else 401
//   POST /v1/user/gifs, /v1/upload upload -> {"data":{"id":kGifId}}
//   GET  /avatars/<name>           a small PNG
//   GET  /oauth/authorize          to login.php, or (after a login there) to the redirect with the token
//   GET|POST /login.php            a log-in page, and its form's target
//   GET  /connect/login_success.html
//   GET  /graph/me                 {"id":kFacebookId} for kFacebookToken, else 400
class FakeKorvaServer : public QObject {
 public:
  enum class Certificate { Trusted, Untrusted };

  static constexpr const char* kEmail = "user@example.com";
  static constexpr const char* kPassword = "correct horse";
  static constexpr const char* kKorvaToken = "korva-token-7f3a";
  static constexpr const char* kFacebookToken = "fb-token-91c2";
  static constexpr const char* kFacebookId = "1000123";
  static constexpr const char* kUsername = "korvauser";
  static constexpr const char* kGifId = "abc123";

  explicit FakeKorvaServer(Certificate certificate = Certificate::Trusted);
  ~FakeKorvaServer() override;

  QUrl baseURL() const;
  QUrl url(const QString& pathAndQuery) const;

  // Replaces the handler of one method and path.
  void route(const QByteArray& method, const QString& path, Handler handler);

  QList<RecordedRequest> requests() const { return m_requests; }
  QList<RecordedRequest> requestsTo(const QString& path) const;
  void clearRequests() { m_requests.clear(); }

  // Writes a service settings file that points every address at this server and names the test
  // authority; returns its path. `overrides` replace single keys.
  QString writeServiceConfig(const QMap<QString, QString>& overrides = {}) const;

  // When set, a request's body is no longer read once its headers are in: the body backs up in the
  // client, as behind a server that stopped reading.
  bool stallRequestBodies = false;
  // When set, the connection is closed without a reply once a request's headers are in.
  bool dropConnections = false;
  // When set, a request is read whole and recorded, and its reply waits for releaseHeldReplies().
  bool holdReplies = false;
  void releaseHeldReplies();

  // Profile replies: the "data" object handed out for a valid token (tests change it).
  QByteArray profileData;
  QByteArray avatarBytes;

 private:
  void accept();
  void readFrom(QSslSocket* socket);
  void respond(QSslSocket* socket, const RecordedRequest& request);
  void installDefaultRoutes();

  QSslServer* m_server;
  QMap<QByteArray, Handler> m_routes;  // "METHOD path"
  QMap<QSslSocket*, QByteArray> m_buffers;
  QSet<QSslSocket*> m_stalled;
  QList<QPair<QPointer<QSslSocket>, RecordedRequest>> m_held;
  QList<RecordedRequest> m_requests;
};

}  // namespace korva::test
