/*
 * Checks the requests the API helper sends to a fake HTTP server and what it reports back. The
 * tests cover which form fields and paths each session sends, how replies and errors reach the
 * completion, the two-step Facebook login through a Graph lookup, redirects of requests that carry
 * credentials, and settings with missing or plain-http endpoints. Each test first makes a
 * ServiceFixture, then drives the shared helper instance and uses Outcome to wait for the
 * completion and check that it ran exactly once. The session comes from the shared user settings,
 * so several tests set it back to anonymous at their end. Tests that change addresses write a
 * config, point KORVA_CAPTURE_SERVICE_CONFIG at it and call reloadShared before sending.
 */
#include "account/VQKORVAAPIHelper.h"

#include "account/VQFacebookAuthHelper.h"
#include "platform/config/ServiceSettings.h"

#include "app/core/VQUserSettings.h"
#include "tests/account/ServiceFixture.h"
#include "tests/support/TestSupport.h"
#include "upload/metadata/VQKORVAMetadata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QUrlQuery>

#include <list>

using korva::test::FakeKorvaServer;
using korva::test::FakeReply;
using korva::test::RecordedRequest;
using korva::test::ServiceFixture;
using korva::test::waitUntil;

namespace {

// The api_key value each request is expected to carry, compared as it stands.
const QString kAppKey = "0123456789abcdef0123456789ABCDEF";

// Collects every call of a completion, so a test can check the result and also that the completion
// ran exactly once.
struct Outcome {
  int calls = 0;
  VQKORVAAPIHelper::Reply reply;
  VQKORVAAPIHelper::Error error;
  VQKORVAAPIHelper::Completion completion() {
    // The lambda captures this, so the Outcome must outlive the request it is passed to.
    return [this](const VQKORVAAPIHelper::Reply& r, const VQKORVAAPIHelper::Error& e) {
      ++calls;
      reply = r;
      error = e;
    };
  }
  // Waits for the first call, then a little longer to catch a second one.
  bool settle() {
    // Bound on the wait for the first call; settle reports false if it times out.
    const bool called = waitUntil([this] { return calls > 0; }, std::chrono::seconds(30));
    korva::test::drainEvents(std::chrono::milliseconds(100));
    // A second call during the 100 ms drain also makes settle return false.
    return called && calls == 1;
  }
};

// Writes 64 KiB of 'v' to render.mp4 in the scratch directory, truncating any earlier content.
// Uploads therefore send a known body that tests compare byte for byte.
QUrl writeClip() {
  const QString path = korva::test::scratchDir() + "/render.mp4";
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray(64 * 1024, 'v'));
  return QUrl::fromLocalFile(path);
}

// Writes the token and the staff flag into the shared settings the helper reads; an empty token is
// the anonymous session in the cases below.
void setSession(const QString& token, bool staff) {
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  settings.setKorvaAccessToken(token);
  settings.setIsKORVAStaff(staff);
}

}  // namespace

// Which fields reach the wire depends on the session: anonymous, logged in, logged in as staff.
TEST(VQKORVAAPIHelper, UploadSendsTheFieldsOfTheSession) {
  // Each case gives the expected path and the exact, ordered list of multipart part names.
  struct Case {
    const char* name;
    QString token;
    bool staff;
    QString path;
    QStringList fields;
  };
  // Order matters: access_token comes first when logged in, and file comes last in every case.
  // Staff fields appear only with a token, so the anonymous staff flag adds nothing.
  const QList<Case> cases = {
      {"anonymous",
       "",
       false,
       "/v1/upload",
       {"api_key", "rating", "source_post_url", "tags", "video_max_duration", "file"}},
      {"anonymous staff flag ignored",
       "",
       true,
       "/v1/upload",
       {"api_key", "rating", "source_post_url", "tags", "video_max_duration", "file"}},
      {"logged in",
       FakeKorvaServer::kKorvaToken,
       false,
       "/v1/user/gifs",
       {"access_token", "api_key", "rating", "source_post_url", "tags", "video_max_duration", "file"}},
      {"staff",
       FakeKorvaServer::kKorvaToken,
       true,
       "/v1/user/gifs",
       {"access_token", "api_key", "channel_id", "is_hidden", "rating", "source_post_url", "tags", "username",
        "video_max_duration", "file"}},
  };
  ServiceFixture fixture;
  const QUrl clip = writeClip();
  // The checks below show which argument feeds which field: source_post_url, tags, username,
  // channel_id, rating and is_hidden.
  const VQKORVAMetadata metadata("https://example.com/post?id=1&x=2", "cats, dogs", "staffer", "chan-9",
                                 RatingPG13, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing per case makes the one-request check count only this upload.
    fixture.server().clearRequests();
    setSession(c.token, c.staff);
    Outcome outcome;
    QList<float> progress;
    VQKORVAAPIHelper::getCurrentInstance().uploadFileAtURL(
        clip, metadata, [&](float p) { progress << p; }, outcome.completion());
    ASSERT_TRUE(outcome.settle());
    // gtest evaluates the streamed message only when the assertion fails, so error is dereferenced
    // only when it is set.
    ASSERT_FALSE(outcome.error) << outcome.error->message.toStdString();
    EXPECT_EQ(outcome.reply->value("data").toObject().value("id").toString(), FakeKorvaServer::kGifId);
    ASSERT_FALSE(progress.isEmpty());
    // Progress reports end at 1.0 for a finished upload.
    EXPECT_FLOAT_EQ(progress.last(), 1.0f);

    ASSERT_EQ(fixture.server().requests().size(), 1);
    const RecordedRequest request = fixture.server().requests().first();
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.partNames(), c.fields);
    EXPECT_EQ(request.field("api_key"), kAppKey);
    // The metadata's tags follow "vadarizerero" after a single comma with no space added: "cats,
    // dogs" becomes "vadarizerero,cats, dogs".
    EXPECT_EQ(request.field("tags"), "vadarizerero,cats, dogs");
    EXPECT_EQ(request.field("source_post_url"), "https://example.com/post?id=1&x=2");
    EXPECT_EQ(request.field("rating"), "pg-13");
    EXPECT_EQ(request.field("video_max_duration"), "30");
    // The Content-Length header matches the body actually received.
    EXPECT_EQ(request.header("content-length").toLongLong(), request.body.size());
    // The session-specific fields are checked only when the session is logged in as staff.
    if (c.staff && !c.token.isEmpty()) {
      EXPECT_EQ(request.field("access_token"), c.token);
      EXPECT_EQ(request.field("username"), "staffer");
      EXPECT_EQ(request.field("channel_id"), "chan-9");
      EXPECT_EQ(request.field("is_hidden"), "1");
    }
    const auto& file = request.parts.last();
    // The file part's name is fixed as "file.mp4" whatever the local file is called, and its
    // content type is image/mp4.
    EXPECT_EQ(file.header("content-disposition"), R"(form-data; name="file"; filename="file.mp4")");
    EXPECT_EQ(file.header("content-type"), "image/mp4");
    EXPECT_EQ(file.body, QByteArray(64 * 1024, 'v'));
  }
}

TEST(VQKORVAAPIHelper, EmptyTagsSendTheBareSourceTagAndUnratedSendsEmpty) {
  ServiceFixture fixture;
  setSession("", false);
  Outcome outcome;
  // A null progress callback is accepted.
  VQKORVAAPIHelper::getCurrentInstance().uploadFileAtURL(writeClip(), VQKORVAMetadata(), nullptr,
                                                         outcome.completion());
  ASSERT_TRUE(outcome.settle());
  const RecordedRequest request = fixture.server().requests().first();
  // With no tags, only the bare tag is sent, without a trailing comma.
  EXPECT_EQ(request.field("tags"), "vadarizerero");
  // An unrated clip still sends the rating field, with an empty value.
  EXPECT_TRUE(request.hasField("rating"));
  EXPECT_EQ(request.field("rating"), "");
}

TEST(VQKORVAAPIHelper, EmailLoginAndProfileWireForms) {
  ServiceFixture fixture;
  Outcome login;
  VQKORVAAPIHelper::getCurrentInstance().loginWithEmail(FakeKorvaServer::kEmail, FakeKorvaServer::kPassword,
                                                        login.completion());
  ASSERT_TRUE(login.settle());
  EXPECT_EQ(login.reply->value("data").toObject().value("access_token").toString(),
            FakeKorvaServer::kKorvaToken);
  const RecordedRequest loginRequest = fixture.server().requestsTo("/v1/user/login").value(0);
  EXPECT_EQ(loginRequest.method, "POST");
  // The e-mail login is a multipart POST with exactly these three parts, in this order.
  EXPECT_EQ(loginRequest.partNames(), QStringList({"api_key", "email", "password"}));
  EXPECT_EQ(loginRequest.field("password"), FakeKorvaServer::kPassword);

  Outcome profile;
  VQKORVAAPIHelper::getCurrentInstance().getProfileInfoWithAccessToken(FakeKorvaServer::kKorvaToken,
                                                                       profile.completion());
  ASSERT_TRUE(profile.settle());
  EXPECT_EQ(profile.reply->value("data").toObject().value("username").toString(), FakeKorvaServer::kUsername);
  const RecordedRequest profileRequest = fixture.server().requestsTo("/v1/user/profile").value(0);
  EXPECT_EQ(profileRequest.method, "GET");
  // The profile request puts the token and then the key in the query string, and sends no body.
  EXPECT_EQ(profileRequest.rawQuery,
            "access_token=" + QByteArray(FakeKorvaServer::kKorvaToken) + "&api_key=" + kAppKey.toUtf8());
  EXPECT_TRUE(profileRequest.body.isEmpty());
}

TEST(VQKORVAAPIHelper, ArrayReplyIsWrappedAndUnauthorizedJsonFails) {
  ServiceFixture fixture;
  // The profile route answers with a top-level JSON array instead of an object.
  fixture.server().route("GET", "/v1/user/profile",
                         [](const RecordedRequest&) { return FakeReply::json(R"([{"a":1},2])"); });
  Outcome array;
  VQKORVAAPIHelper::getCurrentInstance().getProfileInfoWithAccessToken("t", array.completion());
  ASSERT_TRUE(array.settle());
  ASSERT_TRUE(array.reply);
  // The array comes back wrapped in an object whose only key is "response".
  EXPECT_EQ(array.reply->keys(), QStringList({"response"}));
  EXPECT_EQ(array.reply->value("response").toArray().size(), 2);

  Outcome denied;
  VQKORVAAPIHelper::getCurrentInstance().loginWithEmail(FakeKorvaServer::kEmail, "wrong",
                                                        denied.completion());
  ASSERT_TRUE(denied.settle());
  EXPECT_FALSE(denied.reply);
  ASSERT_TRUE(denied.error);
  // A wrong password gives a 401, with no reply object.
  EXPECT_EQ(denied.error->httpStatus, 401);
  // The error message does not repeat the submitted password.
  EXPECT_FALSE(denied.error->message.contains("wrong"));
}

TEST(VQKORVAAPIHelper, FacebookLoginSendsTheGraphIdWithTheToken) {
  ServiceFixture fixture;
  Outcome outcome;
  VQKORVAAPIHelper::getCurrentInstance().loginWithFacebookAccessToken(FakeKorvaServer::kFacebookToken,
                                                                      outcome.completion());
  ASSERT_TRUE(outcome.settle());
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.reply->value("data").toObject().value("access_token").toString(),
            FakeKorvaServer::kKorvaToken);
  // The helper first asks /graph/me with the Facebook token in the query. It then posts the token
  // and the id it got back to the login path.
  const RecordedRequest me = fixture.server().requestsTo("/graph/me").value(0);
  EXPECT_EQ(me.rawQuery, "access_token=" + QByteArray(FakeKorvaServer::kFacebookToken));
  const QList<RecordedRequest> logins = fixture.server().requestsTo("/v1/user/login/facebook");
  ASSERT_EQ(logins.size(), 1);
  EXPECT_EQ(logins.first().partNames(), QStringList({"api_key", "facebook_access_token", "facebook_id"}));
  // facebook_id carries the id the Graph reply gave.
  EXPECT_EQ(logins.first().field("facebook_id"), FakeKorvaServer::kFacebookId);
}

// A Graph failure, or a Graph reply without an id, never reaches the service and completes once.
TEST(VQKORVAAPIHelper, FacebookLoginStopsWhenTheGraphFails) {
  // Four failing Graph replies: an error status, a body that is not JSON, no id, and an id given
  // as a number instead of a string.
  const QList<QPair<const char*, FakeReply>> graphReplies = {
      {"error status", FakeReply::json(R"({"error":{"message":"bad token"}})", 400)},
      {"not json", FakeReply::html("<html></html>")},
      {"no id", FakeReply::json(R"({"name":"Nobody"})")},
      {"numeric id", FakeReply::json(R"({"id":1000123})")},
  };
  for (const auto& [name, reply] : graphReplies) {
    SCOPED_TRACE(name);
    // A fresh fixture per case makes each case's request counts start empty and scopes the
    // replaced route to that case.
    ServiceFixture fixture;
    fixture.server().route("GET", "/graph/me", [reply = reply](const RecordedRequest&) { return reply; });
    Outcome outcome;
    VQKORVAAPIHelper::getCurrentInstance().loginWithFacebookAccessToken(FakeKorvaServer::kFacebookToken,
                                                                        outcome.completion());
    ASSERT_TRUE(outcome.settle());
    EXPECT_FALSE(outcome.reply);
    EXPECT_TRUE(outcome.error);
    // One Graph request and no login request: the helper stops after the failed lookup.
    EXPECT_EQ(fixture.server().requestsTo("/graph/me").size(), 1);
    EXPECT_TRUE(fixture.server().requestsTo("/v1/user/login/facebook").isEmpty());
  }
}

TEST(VQKORVAAPIHelper, RequestWithoutCompletionIsStillSent) {
  ServiceFixture fixture;
  // Without a completion, the request still goes out.
  VQKORVAAPIHelper::getCurrentInstance().loginWithEmail("a@b.c", "p", nullptr);
  EXPECT_TRUE(waitUntil([&] { return fixture.server().requestsTo("/v1/user/login").size() == 1; }));
}

// The addresses shipped with the program, moved onto the fake service's host but keeping their
// paths, must reach the service's paths: the fake's own configuration could not notice a wrong one.
TEST(VQKORVAAPIHelper, ShippedAddressesReachTheServicePaths) {
  // Reads the configuration built into the Qt resources, so its addresses are the ones that ship.
  const auto shipped = platform::config::ServiceSettings::loadFrom({":/config/service.conf"});
  ASSERT_TRUE(shipped.errors().isEmpty()) << shipped.errors().join("; ").toStdString();
  ServiceFixture fixture;
  const FakeKorvaServer& server = fixture.server();
  // Keeps only the path of a shipped address and puts it on the fake server's host; for example, a
  // shipped address with path "/v1/user/" becomes server.url("/v1/user/").
  const auto rebased = [&](const QString& key) {
    const QUrl address = shipped.url(key);
    EXPECT_FALSE(address.isEmpty()) << key.toStdString();
    return server.url(address.path()).toString();
  };
  QMap<QString, QString> shippedPaths;
  for (const QString key :
       {"api/userEndpoint", "api/uploadEndpoint", "facebook/authorizeURL", "facebook/redirectURL"}) {
    shippedPaths[key] = rebased(key);
  }
  // The rebased config is loaded and the user settings are reset before any case sends, so every
  // request uses these addresses.
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG", server.writeServiceConfig(shippedPaths).toUtf8());
  platform::config::ServiceSettings::reloadShared();
  VQUserSettings::resetCurrentInstance();

  struct Case {
    const char* name;
    std::function<void(VQKORVAAPIHelper::Completion)> send;
    QString path;
  };
  const QUrl clip = writeClip();
  // Metadata with empty strings; only the path reached is checked here.
  const VQKORVAMetadata metadata("", "", "", "", RatingPG, false);
  auto& api = VQKORVAAPIHelper::getCurrentInstance();
  const QList<Case> cases = {
      {"e-mail login",
       [&](auto done) { api.loginWithEmail(FakeKorvaServer::kEmail, FakeKorvaServer::kPassword, done); },
       "/v1/user/login"},
      {"profile", [&](auto done) { api.getProfileInfoWithAccessToken(FakeKorvaServer::kKorvaToken, done); },
       "/v1/user/profile"},
      {"anonymous upload",
       [&](auto done) {
         setSession("", false);
         api.uploadFileAtURL(clip, metadata, nullptr, done);
       },
       "/v1/upload"},
      {"logged-in upload",
       [&](auto done) {
         setSession(FakeKorvaServer::kKorvaToken, false);
         api.uploadFileAtURL(clip, metadata, nullptr, done);
       },
       "/v1/user/gifs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.server().clearRequests();
    Outcome outcome;
    c.send(outcome.completion());
    ASSERT_TRUE(outcome.settle());
    EXPECT_FALSE(outcome.error) << outcome.error->message.toStdString();
    ASSERT_EQ(fixture.server().requests().size(), 1);
    EXPECT_EQ(fixture.server().requests().first().path, c.path);
  }

  // The login URL must reach the fake authorize path, and its redirect_uri must carry the redirect
  // page's path. The last check reads the shipped authorize address directly.
  const QUrl authorize = VQFacebookAuthHelper::getFacebookLoginURL();
  EXPECT_EQ(authorize.path(), "/oauth/authorize");
  EXPECT_EQ(QUrl(QUrlQuery(authorize).queryItemValue("redirect_uri")).path(), "/connect/login_success.html");
  EXPECT_EQ(QUrl(shipped.string("facebook/authorizeURL")).path(), "/oauth/authorize");
  // Leaves the shared session anonymous for the tests that follow.
  setSession("", false);
}

// Requests that carry a password, a token or the application key follow a redirect only within
// their own origin: another server, or plain http, never sees them, and the request fails.
TEST(VQKORVAAPIHelper, CredentialsNeverFollowARedirectOffTheirOrigin) {
  // A second server stands for another origin; any request that reached it would show up in its
  // recorder.
  FakeKorvaServer elsewhere;
  // The endpoints point at "/old/..." on the fake service, which sends each request on to the real path.
  ServiceFixture fixture;
  FakeKorvaServer& server = fixture.server();
  // The user endpoint points at "/old/v1/user/", so each user request first reaches a route that
  // answers with a redirect.
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG",
          server.writeServiceConfig({{"api/userEndpoint", server.url("/old/v1/user/").toString()}}).toUtf8());
  platform::config::ServiceSettings::reloadShared();
  VQUserSettings::resetCurrentInstance();

  struct Target {
    const char* name;
    std::function<QByteArray(const QString& path)> location;
    bool follows;
  };
  // Only the same-origin target is followed. The other two send the request to the second server's
  // port, over https or over plain http.
  const QList<Target> targets = {
      {"same origin", [&](const QString& path) { return server.url(path).toString().toUtf8(); }, true},
      {"other origin", [&](const QString& path) { return elsewhere.url(path).toString().toUtf8(); }, false},
      {"plain http",
       [&](const QString& path) {
         return "http://127.0.0.1:" + QByteArray::number(elsewhere.baseURL().port()) + path.toUtf8();
       },
       false},
  };
  struct Operation {
    const char* name;
    QByteArray method;
    QString path;
    int status;
    std::function<void(VQKORVAAPIHelper::Completion)> send;
    QString secretField;  // a form field, or the query key for the GET
  };
  const QUrl clip = writeClip();
  auto& api = VQKORVAAPIHelper::getCurrentInstance();
  // 307 and 308 keep the method and body of the POSTs; the GET uses 302.
  const QList<Operation> operations = {
      {"e-mail login", "POST", "/v1/user/login", 307,
       [&](auto done) { api.loginWithEmail(FakeKorvaServer::kEmail, FakeKorvaServer::kPassword, done); },
       "password"},
      {"profile", "GET", "/v1/user/profile", 302,
       [&](auto done) { api.getProfileInfoWithAccessToken(FakeKorvaServer::kKorvaToken, done); },
       "access_token"},
      {"logged-in upload", "POST", "/v1/user/gifs", 308,
       [&](auto done) {
         setSession(FakeKorvaServer::kKorvaToken, false);
         api.uploadFileAtURL(clip, VQKORVAMetadata(), nullptr, done);
       },
       "access_token"},
  };
  for (const Operation& op : operations) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(op.name) + ", " + target.name);
      server.clearRequests();
      elsewhere.clearRequests();
      // The route captures op and target by reference; both stay alive while the request runs,
      // because the loop waits in settle before moving on.
      server.route(op.method, "/old" + op.path, [&](const RecordedRequest& r) {
        FakeReply moved;
        moved.status = op.status;
        moved.contentType = "text/html";
        // The original query is copied onto Location, so a followed GET still carries its
        // access_token.
        const QByteArray query = r.rawQuery.isEmpty() ? QByteArray() : "?" + r.rawQuery;
        moved.headers.append({"Location", target.location(op.path) + query});
        return moved;
      });
      Outcome outcome;
      op.send(outcome.completion());
      ASSERT_TRUE(outcome.settle());
      // The second server receives nothing in any of the nine combinations.
      EXPECT_TRUE(elsewhere.requests().isEmpty());
      const QList<RecordedRequest> arrived = server.requestsTo(op.path);
      if (target.follows) {
        ASSERT_FALSE(outcome.error) << outcome.error->message.toStdString();
        ASSERT_EQ(arrived.size(), 1);
        const RecordedRequest& r = arrived.first();
        // When the redirect is followed, the secret arrives intact: in the query for the GET, and
        // in the form for the POSTs.
        EXPECT_FALSE((op.method == "GET" ? r.queryValue(op.secretField) : r.field(op.secretField)).isEmpty());
      } else {
        EXPECT_FALSE(outcome.reply);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(arrived.isEmpty());
        // The Redirect kind is required only for the other origin; the plain http case only has to
        // fail.
        if (std::string(target.name) == "other origin") {
          EXPECT_EQ(outcome.error->kind, platform::http::Error::Kind::Redirect);
        }
      }
    }
  }
  setSession("", false);
}

// A login sent on within its own origin completes every time, whichever way the address is written
// and whether the method-keeping redirect is temporary or permanent: the form reaches the new address
// whole and the granted token comes back.
TEST(VQKORVAAPIHelper, ALoginSentOnWithinItsOriginCompletesEveryTime) {
  ServiceFixture fixture;
  FakeKorvaServer& server = fixture.server();
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG",
          server.writeServiceConfig({{"api/userEndpoint", server.url("/old/v1/user/").toString()}}).toUtf8());
  platform::config::ServiceSettings::reloadShared();
  VQUserSettings::resetCurrentInstance();
  struct Case {
    int status;
    QByteArray location;
  };
  // The login is sent on by an absolute or a relative Location, under both the temporary 307 and
  // the permanent 308.
  const Case cases[] = {
      {307, server.url("/v1/user/login").toString().toUtf8()},
      {307, "/v1/user/login"},
      {308, server.url("/v1/user/login").toString().toUtf8()},
  };
  // Each case is repeated 20 times, and every attempt must succeed.
  constexpr int kRepeats = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.location.toStdString());
    // c is captured by copy, so the route keeps its own status and location after the loop moves
    // on.
    server.route("POST", "/old/v1/user/login", [c](const RecordedRequest&) {
      FakeReply moved;
      moved.status = c.status;
      moved.contentType = "text/html";
      moved.headers.append({"Location", c.location});
      return moved;
    });
    // std::list keeps each Outcome at a fixed address as more are added, which the completions'
    // captured this pointers rely on.
    std::list<Outcome> outcomes;
    for (int attempt = 0; attempt < kRepeats; ++attempt) {
      SCOPED_TRACE(attempt);
      server.clearRequests();
      Outcome& outcome = outcomes.emplace_back();
      VQKORVAAPIHelper::getCurrentInstance().loginWithEmail(FakeKorvaServer::kEmail,
                                                            FakeKorvaServer::kPassword, outcome.completion());
      // Waits only for the first call here; duplicate calls are checked once all attempts are
      // done.
      ASSERT_TRUE(waitUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(30)));
      ASSERT_FALSE(outcome.error) << outcome.error->message.toStdString();
      ASSERT_TRUE(outcome.reply);
      EXPECT_EQ(outcome.reply->value("data").toObject().value("access_token").toString(),
                FakeKorvaServer::kKorvaToken);
      const QList<RecordedRequest> arrived = server.requestsTo("/v1/user/login");
      ASSERT_EQ(arrived.size(), 1);
      EXPECT_EQ(arrived.first().method, "POST");
      EXPECT_EQ(arrived.first().field("email"), FakeKorvaServer::kEmail);
      EXPECT_EQ(arrived.first().field("password"), FakeKorvaServer::kPassword);
      EXPECT_EQ(arrived.first().field("api_key"), kAppKey);
    }
    // After one drain, each of the 20 outcomes must show exactly one call.
    korva::test::drainEvents(std::chrono::milliseconds(100));
    for (const Outcome& outcome : outcomes) {
      EXPECT_EQ(outcome.calls, 1);
    }
  }
}

// An endpoint the settings give as plain http (or not at all) makes no request: the completion
// gets a Configuration error that names the setting, so callers can say what is wrong.
TEST(VQKORVAAPIHelper, BrokenEndpointSettingsAreNamedNotSent) {
  ServiceFixture fixture;
  FakeKorvaServer& server = fixture.server();
  // A plain http user endpoint on the fake server's own port, so a request sent to it would be
  // recorded.
  const QString plainUser = "http://127.0.0.1:" + QString::number(server.baseURL().port()) + "/v1/user/";
  const QUrl clip = writeClip();
  auto& api = VQKORVAAPIHelper::getCurrentInstance();
  struct Case {
    const char* name;
    QMap<QString, QString> settings;
    std::function<void(VQKORVAAPIHelper::Completion)> send;
    QString problem;
  };
  // Covers a plain http endpoint, an empty endpoint, a plain http upload endpoint and a plain http
  // Graph address.
  const QList<Case> cases = {
      {"e-mail login, http endpoint",
       {{"api/userEndpoint", plainUser}},
       [&](auto done) { api.loginWithEmail(FakeKorvaServer::kEmail, FakeKorvaServer::kPassword, done); },
       "api/userEndpoint is not an https address"},
      {"profile, endpoint missing",
       {{"api/userEndpoint", ""}},
       [&](auto done) { api.getProfileInfoWithAccessToken(FakeKorvaServer::kKorvaToken, done); },
       "api/userEndpoint is not set"},
      {"anonymous upload, http endpoint",
       {{"api/uploadEndpoint", "http://127.0.0.1:1/v1/"}},
       [&](auto done) {
         setSession("", false);
         api.uploadFileAtURL(clip, VQKORVAMetadata(), nullptr, done);
       },
       "api/uploadEndpoint is not an https address"},
      {"Facebook login, http Graph address",
       {{"facebook/graphURL", "http://127.0.0.1:1/graph/"}},
       [&](auto done) { api.loginWithFacebookAccessToken(FakeKorvaServer::kFacebookToken, done); },
       "facebook/graphURL is not an https address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case loads its own settings before sending.
    qputenv("KORVA_CAPTURE_SERVICE_CONFIG", server.writeServiceConfig(c.settings).toUtf8());
    platform::config::ServiceSettings::reloadShared();
    server.clearRequests();
    Outcome outcome;
    c.send(outcome.completion());
    ASSERT_TRUE(outcome.settle());
    EXPECT_FALSE(outcome.reply);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind, platform::http::Error::Kind::Configuration);
    // The message must name both the setting and its problem.
    EXPECT_TRUE(outcome.error->message.contains(c.problem)) << outcome.error->message.toStdString();
    // A refused configuration produces no request at the server.
    EXPECT_TRUE(server.requests().isEmpty());
  }
}
