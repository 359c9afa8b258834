#include "platform/http/HttpClient.h"

#include "tests/support/TestSupport.h"
#include "tests/support/fakekorva/FakeKorvaServer.h"
#include "tests/support/fakekorva/TestCertificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using korva::test::FakeKorvaServer;
using korva::test::FakeReply;
using korva::test::RecordedRequest;
using korva::test::waitUntil;
using platform::http::Client;
using platform::http::Error;

namespace {

platform::http::Options trustingOptions() {
  platform::http::Options options;
  options.extraCaCertificates = {korva::test::TestCertificates::shared().authority};
  return options;
}

// Collects every completion so tests can check there was exactly one.
struct JsonResult {
  int calls = 0;
  std::optional<QJsonValue> reply;
  std::optional<Error> error;
  platform::http::JsonCompletion completion() {
    return [this](std::optional<QJsonValue> r, std::optional<Error> e) {
      ++calls;
      reply = std::move(r);
      error = std::move(e);
    };
  }
};

QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = korva::test::scratchDir() + "/" + name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  return path;
}

}  // namespace

TEST(HttpClient, MultipartSendsSortedFieldsThenStreamedFileWithLength) {
  FakeKorvaServer server;
  QByteArray movie(3 * 1024 * 1024 + 17, '\0');
  for (int i = 0; i < movie.size(); ++i) {
    movie[i] = char(i * 7 % 251);
  }
  const QString path = writeFile("clip.mp4", movie);
  Client client(server.url("/v1/user"), trustingOptions());
  JsonResult result;
  QList<float> progress;
  client.postMultipart(
      "gifs",
      {{"video_max_duration", "30"},
       {"Tags", "x"},
       {"api_key", "k"},
       {"access_token", "t"},
       {"is_hidden", "0"},
       {"Channel_id", "ü ch"}},
      platform::http::FilePart{"file", "file.mp4", "image/mp4", path}, [&](float p) { progress << p; },
      result.completion());
  ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }, std::chrono::seconds(60)));
  korva::test::drainEvents();
  EXPECT_EQ(result.calls, 1);
  ASSERT_FALSE(result.error) << result.error->message.toStdString();
  EXPECT_EQ(result.reply->toObject()["data"].toObject()["id"].toString(), FakeKorvaServer::kGifId);

  ASSERT_EQ(server.requests().size(), 1);
  const RecordedRequest request = server.requests().first();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/v1/user/gifs");
  EXPECT_TRUE(request.header("content-type").startsWith("multipart/form-data; boundary="));
  EXPECT_EQ(request.header("content-length").toLongLong(), request.body.size());
  EXPECT_EQ(request.partNames(), QStringList({"access_token", "api_key", "Channel_id", "is_hidden", "Tags",
                                              "video_max_duration", "file"}));
  EXPECT_EQ(request.field("Channel_id"), QString::fromUtf8("ü ch"));
  const auto& file = request.parts.last();
  EXPECT_EQ(file.header("content-disposition"), R"(form-data; name="file"; filename="file.mp4")");
  EXPECT_EQ(file.header("content-type"), "image/mp4");
  EXPECT_TRUE(file.body == movie);

  ASSERT_FALSE(progress.isEmpty());
  EXPECT_FLOAT_EQ(progress.last(), 1.0f);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(HttpClient, GetPercentEncodesQueryInKeyOrder) {
  FakeKorvaServer server;
  Client client(server.url("/v1/user/"), trustingOptions());
  JsonResult result;
  client.getJson("profile", {{"b key", "a&b=c+d/é?"}, {"A", "1"}}, result.completion());
  ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
  ASSERT_EQ(server.requests().size(), 1);
  const RecordedRequest request = server.requests().first();
  EXPECT_EQ(request.path, "/v1/user/profile");
  EXPECT_EQ(request.rawQuery, "A=1&b%20key=a%26b%3Dc%2Bd%2F%C3%A9%3F");
  EXPECT_EQ(request.queryValue("b key"), QString::fromUtf8("a&b=c+d/é?"));
}

// The success rule: a 2xx status and a JSON content type; everything else fails once with an error.
TEST(HttpClient, SuccessNeedsTwoHundredsStatusAndJsonType) {
  struct Case {
    int status;
    QByteArray contentType;
    QByteArray body;
    std::optional<Error::Kind> failure;
    QJsonValue expected;
  };
  const QList<Case> cases = {
      {200, "application/json", R"({"a":1})", std::nullopt, QJsonObject{{"a", 1}}},
      {201, "application/json; charset=utf-8", "[1,2]", std::nullopt, QJsonArray{1, 2}},
      {200, "text/json", "\"text\"", std::nullopt, QJsonValue("text")},
      {299, "Text/JavaScript", "42", std::nullopt, QJsonValue(42)},
      {200, "text/html", R"({"a":1})", Error::Kind::ContentType, {}},
      {200, "application/json", "{broken", Error::Kind::Parse, {}},
      {401, "application/json", R"({"error":"unauthorized"})", Error::Kind::Status, {}},
      {500, "text/plain", "oops", Error::Kind::Status, {}},
      {302, "application/json", "{}", Error::Kind::Status, {}},
  };
  FakeKorvaServer server;
  Client client(server.url("/"), trustingOptions());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.contentType.toStdString());
    server.route("GET", "/reply", [c](const RecordedRequest&) {
      FakeReply reply = FakeReply::json(c.body, c.status);
      reply.contentType = c.contentType;
      return reply;
    });
    JsonResult result;
    client.getJson("reply", {}, result.completion());
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
    korva::test::drainEvents();
    EXPECT_EQ(result.calls, 1);
    if (c.failure) {
      EXPECT_FALSE(result.reply);
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->kind, *c.failure);
      if (c.failure == Error::Kind::Status) {
        EXPECT_EQ(result.error->httpStatus, c.status);
      }
    } else {
      EXPECT_FALSE(result.error);
      ASSERT_TRUE(result.reply);
      EXPECT_EQ(*result.reply, c.expected);
    }
  }
}

TEST(HttpClient, UntrustedCertificateIsRefused) {
  FakeKorvaServer server(FakeKorvaServer::Certificate::Untrusted);
  Client client(server.url("/v1/user/"), trustingOptions());
  JsonResult result;
  client.getJson("profile", {{"access_token", FakeKorvaServer::kKorvaToken}}, result.completion());
  ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
  korva::test::drainEvents();
  EXPECT_EQ(result.calls, 1);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->kind, Error::Kind::Tls);
  EXPECT_FALSE(result.error->message.contains(FakeKorvaServer::kKorvaToken));
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, RefusesPlainHttpAndMissingFilesWithoutSending) {
  FakeKorvaServer server;
  JsonResult plain;
  Client insecure(QUrl("http://127.0.0.1:" + QString::number(server.baseURL().port()) + "/v1/"),
                  trustingOptions());
  insecure.getJson("profile", {}, plain.completion());
  EXPECT_EQ(plain.calls, 0);  // never before the call returns

  JsonResult missing;
  Client client(server.url("/v1/"), trustingOptions());
  client.postMultipart("upload", {{"api_key", "k"}},
                       platform::http::FilePart{"file", "file.mp4", "image/mp4", "/nonexistent/clip.mp4"},
                       nullptr, missing.completion());
  EXPECT_EQ(missing.calls, 0);

  ASSERT_TRUE(waitUntil([&] { return plain.calls > 0 && missing.calls > 0; }));
  korva::test::drainEvents();
  EXPECT_EQ(plain.calls, 1);
  EXPECT_EQ(plain.error->kind, Error::Kind::InvalidRequest);
  EXPECT_EQ(missing.calls, 1);
  EXPECT_EQ(missing.error->kind, Error::Kind::File);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, SlowBodyArrivesWholeStalledOrOversizedBodyFails) {
  FakeKorvaServer server;
  server.route("GET", "/slow", [](const RecordedRequest&) {
    FakeReply reply = FakeReply::json(R"({"data":{"username":"slowpoke","padding":"0123456789"}})");
    reply.chunkSize = 5;
    reply.chunkDelayMs = 30;
    return reply;
  });
  server.route("GET", "/big.png", [](const RecordedRequest&) {
    FakeReply reply;
    reply.contentType = "image/png";
    reply.body = QByteArray(200000, 'x');
    return reply;
  });
  server.route("GET", "/stalled", [](const RecordedRequest&) {
    FakeReply reply = FakeReply::json(R"({"never":"finished"})");
    reply.chunkSize = 1;
    reply.chunkDelayMs = 5000;
    return reply;
  });
  JsonResult slow;
  Client(server.url("/"), trustingOptions()).getJson("slow", {}, slow.completion());
  platform::http::Options impatient = trustingOptions();
  impatient.inactivityTimeoutMs = 500;
  JsonResult stalled;
  Client(server.url("/"), impatient).getJson("stalled", {}, stalled.completion());

  platform::http::Options small = trustingOptions();
  small.maxReplyBytes = 100000;
  int bigCalls = 0;
  std::optional<Error> bigError;
  Client::getData(server.url("/big.png"), small,
                  [&](std::optional<QByteArray> body, std::optional<Error> error) {
                    ++bigCalls;
                    EXPECT_FALSE(body);
                    bigError = error;
                  });
  ASSERT_TRUE(waitUntil([&] { return slow.calls > 0 && bigCalls > 0 && stalled.calls > 0; },
                        std::chrono::seconds(30)));
  korva::test::drainEvents();
  EXPECT_EQ(slow.calls, 1);
  ASSERT_TRUE(slow.reply);
  EXPECT_EQ(slow.reply->toObject()["data"].toObject()["username"].toString(), "slowpoke");
  EXPECT_EQ(stalled.calls, 1);
  ASSERT_TRUE(stalled.error);
  EXPECT_EQ(stalled.error->kind, Error::Kind::Transport);
  EXPECT_EQ(bigCalls, 1);
  ASSERT_TRUE(bigError);
  EXPECT_EQ(bigError->kind, Error::Kind::TooLarge);
}

TEST(HttpClient, ADrippingServerIsCutOffAtTheRequestsDeadline) {
  // One byte every 100 ms: never idle long enough for the idle time-out, but the reply takes 6 s.
  FakeKorvaServer server;
  auto drip = [](const RecordedRequest&) {
    FakeReply reply = FakeReply::json(R"({"data":{"padding":"0123456789012345678901234567890123456"}})");
    reply.chunkSize = 1;
    reply.chunkDelayMs = 100;
    return reply;
  };
  server.route("GET", "/drip", drip);
  server.route("POST", "/drip", drip);
  const QString file = writeFile("upload.mp4", QByteArray(256 * 1024, 'v'));

  struct Case {
    const char* name;
    int totalMs;
    bool upload;
    bool succeeds;
  };
  const Case cases[] = {
      {"GET past its deadline", 1500, false, false},
      {"upload past its deadline", 1500, true, false},
      {"GET within a longer deadline", 30000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    platform::http::Options options = trustingOptions();
    options.inactivityTimeoutMs = 2000;
    options.totalTimeoutMs = c.totalMs;
    JsonResult result;
    if (c.upload) {
      Client(server.url("/"), options)
          .postMultipart("drip", {{"a", "b"}},
                         platform::http::FilePart{"file", "file.mp4", "image/mp4", file}, nullptr,
                         result.completion());
    } else {
      Client(server.url("/"), options).getJson("drip", {}, result.completion());
    }
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }, std::chrono::seconds(40)));
    korva::test::drainEvents();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(server.requests().size(), 1);
    if (c.succeeds) {
      ASSERT_TRUE(result.reply);
      EXPECT_TRUE(result.reply->toObject()["data"].toObject().contains("padding"));
    } else {
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->kind, Error::Kind::Transport);
      EXPECT_EQ(result.error->message, "The request timed out.");
    }
  }
}

TEST(HttpClient, AnUploadTheServerStopsReadingEndsAtTheIdleTimeOutOnBytesSent) {
  FakeKorvaServer server;
  server.stallRequestBodies = true;
  // Far more than the connection's buffers hold, so the sender has to wait for the reader.
  const QString file = writeFile("large.mp4", QByteArray(64 * 1024 * 1024, 'v'));
  platform::http::Options options = trustingOptions();
  options.inactivityTimeoutMs = 1500;
  options.totalTimeoutMs = 10 * 60 * 1000;
  JsonResult result;
  float lastProgress = 0;
  Client(server.url("/"), options)
      .postMultipart(
          "upload", {}, platform::http::FilePart{"file", "file.mp4", "image/mp4", file},
          [&](float fraction) { lastProgress = fraction; }, result.completion());
  ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }, std::chrono::seconds(60)));
  korva::test::drainEvents();
  EXPECT_EQ(result.calls, 1);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->kind, Error::Kind::Transport);
  EXPECT_EQ(result.error->message, "The request timed out.");
  EXPECT_LT(lastProgress, 1.0f) << "the body never went out whole";
}

// A cancelled upload never completes, whether cancelled right after the call or while its body goes out
// (where the idle time-out would otherwise end it with an error).
TEST(HttpClient, ACancelledUploadStopsAndNeverCompletes) {
  {
    FakeKorvaServer server;
    JsonResult result;
    auto cancellation = std::make_shared<platform::http::Cancellation>();
    const QString small = writeFile("small.mp4", QByteArray(1024, 'v'));
    Client(server.url("/"), trustingOptions())
        .postMultipart("upload", {}, platform::http::FilePart{"file", "file.mp4", "image/mp4", small}, {},
                       result.completion(), cancellation);
    cancellation->cancel();
    korva::test::drainEvents(std::chrono::milliseconds(1000));
    EXPECT_EQ(result.calls, 0);
  }
  FakeKorvaServer server;
  server.stallRequestBodies = true;
  const QString file = writeFile("cancelled.mp4", QByteArray(64 * 1024 * 1024, 'v'));
  platform::http::Options options = trustingOptions();
  options.inactivityTimeoutMs = 800;
  JsonResult result;
  float lastProgress = 0;
  auto cancellation = std::make_shared<platform::http::Cancellation>();
  Client(server.url("/"), options)
      .postMultipart(
          "upload", {}, platform::http::FilePart{"file", "file.mp4", "image/mp4", file},
          [&](float fraction) { lastProgress = fraction; }, result.completion(), cancellation);
  ASSERT_TRUE(waitUntil([&] { return lastProgress > 0.0f; }));
  cancellation->cancel();
  korva::test::drainEvents(std::chrono::milliseconds(2000));
  EXPECT_EQ(result.calls, 0);
}

// A request sent on within its own origin reaches the new address as a browser would send it there:
// 307 and 308 keep the POST and send the whole form again, file and all; 301, 302 and 303 ask for
// the new address with a GET. Each send is made afresh, so every repeat completes.
TEST(HttpClient, ARedirectWithinTheOriginKeepsOrDropsTheFormAsABrowserWould) {
  FakeKorvaServer server;
  const QByteArray movie = QByteArray(64 * 1024, 'm') + "end";
  const QString path = writeFile("moved.mp4", movie);
  const auto answer = [](const RecordedRequest& r) {
    return FakeReply::json(R"({"method":")" + r.method + R"("})");
  };
  server.route("GET", "/target", answer);
  server.route("POST", "/target", answer);
  struct Case {
    int status;
    QByteArray method;
  };
  const Case cases[] = {{307, "POST"}, {308, "POST"}, {303, "GET"}, {302, "GET"}, {301, "GET"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.route("POST", "/moved", [&c](const RecordedRequest&) {
      FakeReply moved;
      moved.status = c.status;
      moved.contentType = "text/html";
      moved.headers.append({"Location", QByteArray("/target")});
      return moved;
    });
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(attempt);
      server.clearRequests();
      JsonResult result;
      Client(server.url("/"), trustingOptions())
          .postMultipart("moved", {{"password", "secret"}, {"email", "a@b.c"}},
                         platform::http::FilePart{"file", "file.mp4", "image/mp4", path}, nullptr,
                         result.completion());
      ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
      ASSERT_FALSE(result.error) << result.error->message.toStdString();
      EXPECT_EQ(result.reply->toObject()["method"].toString(), c.method);
      const QList<RecordedRequest> arrived = server.requestsTo("/target");
      ASSERT_EQ(arrived.size(), 1);
      if (c.method == "POST") {
        EXPECT_EQ(arrived.first().partNames(), QStringList({"email", "password", "file"}));
        EXPECT_EQ(arrived.first().field("password"), "secret");
        EXPECT_TRUE(arrived.first().parts.last().body == movie);
      } else {
        EXPECT_TRUE(arrived.first().body.isEmpty());
      }
    }
  }

  // A server that keeps sending the request on ends it, after a bounded number of hops.
  server.clearRequests();
  server.route("GET", "/loop", [](const RecordedRequest&) { return FakeReply::redirect("/loop"); });
  JsonResult loop;
  Client(server.url("/"), trustingOptions()).getJson("loop", {}, loop.completion());
  ASSERT_TRUE(waitUntil([&] { return loop.calls > 0; }));
  korva::test::drainEvents();
  EXPECT_EQ(loop.calls, 1);
  ASSERT_TRUE(loop.error);
  EXPECT_EQ(loop.error->message, "The server redirected too often.");
  EXPECT_LE(server.requestsTo("/loop").size(), 21);
}
