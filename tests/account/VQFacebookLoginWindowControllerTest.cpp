/*
 * Drives the Facebook login window controller from start to finish, using a real QWebEngineView
 * and a fake server. Each test calls promptForAuthentication and then waits on the window's
 * visibility, a page load or the recording delegate. It then checks what reached the delegate and
 * what the server recorded. The first test covers showing the login page, handing the token over
 * once before the window closes, and reusing the same window and view for a second login that the
 * user never sees. The other tests check that only a page at the configured redirect address, and
 * only once it has loaded, yields a token, including a redirect address that has no path.
 */
#include "account/VQFacebookLoginWindowController.h"

#include "account/VQFacebookLoginWindowControllerDelegate.h"
#include "platform/config/ServiceSettings.h"
#include "tests/account/ServiceFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

using korva::test::FakeKorvaServer;
using korva::test::ServiceFixture;
using korva::test::waitUntil;

namespace {

// Keeps every token in arrival order, so tests can check both how many came and their values. It
// also records the window's visibility at the moment of each callback, so a test can tell whether
// the hand-over came before the window closed.
struct RecordingDelegate final : VQFacebookLoginWindowControllerDelegate {
  QStringList tokens;
  bool windowVisibleAtCall = false;
  void facebookLoginWindowController(VQFacebookLoginWindowController* controller,
                                     const QString& token) override {
    tokens << token;
    windowVisibleAtCall = controller->window()->isVisible();
  }
};

// Counts the times a window is shown.
struct ShowCounter final : QObject {
  int shows = 0;
  // Counts only Show events; hides are not counted, so the count stays at one across later prompts
  // that never show the window.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      ++shows;
    }
    // Returning false lets the event go on to the window, so the filter only observes.
    return false;
  }
};

// Bound for each wait that involves a web page load; the wait for the window to close uses
// waitUntil's own default instead.
constexpr auto kPageTimeout = std::chrono::seconds(90);

}  // namespace

TEST(VQFacebookLoginWindowController, ShowsTheLoginPageThenHandsOverTheTokenOnceAndReuses) {
  ServiceFixture fixture;
  RecordingDelegate delegate;
  VQFacebookLoginWindowController controller;
  controller.setDelegate(&delegate);
  QWidget* window = controller.window();
  QWebEngineView* view = controller.webView();
  ShowCounter counter;
  window->installEventFilter(&counter);
  // The login window is expected to stay above other windows.
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

  controller.promptForAuthentication();
  // Stops the test if the window never shows, since the later steps act on the loaded page.
  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, kPageTimeout));
  EXPECT_TRUE(view->url().toString().contains("login.php"));
  // Showing the login page alone must not call the delegate.
  EXPECT_TRUE(delegate.tokens.isEmpty());

  // The user logs in on the page.
  view->page()->runJavaScript("document.forms[0].submit();");
  // Submitting the page's first form continues the login; the wait ends as soon as the delegate
  // holds any token.
  ASSERT_TRUE(waitUntil([&] { return !delegate.tokens.isEmpty(); }, kPageTimeout));
  // True means the delegate ran while the window was still shown, so the window closes only after
  // the hand-over.
  EXPECT_TRUE(delegate.windowVisibleAtCall);  // handed over first, closed after
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "the login window stayed open";
  // Exactly one token, equal to the fake server's Facebook token, so the hand-over happened once
  // and not once per page load.
  EXPECT_EQ(delegate.tokens, QStringList({FakeKorvaServer::kFacebookToken}));
  EXPECT_EQ(counter.shows, 1);

  // Logged in to Facebook already: the same window and browser pass straight through, unseen.
  controller.promptForAuthentication();
  // The browser keeps its login from the first round, so the second prompt reaches a token without
  // any user action.
  ASSERT_TRUE(waitUntil([&] { return delegate.tokens.size() == 2; }, kPageTimeout));
  // A short drain gives a late duplicate call time to arrive before the count is checked again.
  korva::test::drainEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(delegate.tokens.size(), 2);
  EXPECT_EQ(controller.window(), window);
  EXPECT_EQ(controller.webView(), view);
  // Still one Show event: the second prompt did not show the window.
  EXPECT_EQ(counter.shows, 1);
  EXPECT_FALSE(window->isVisible());
  // Two requests in all, the page load and its form submit, both from the first round; the second
  // prompt did not request the login page.
  EXPECT_EQ(fixture.server().requestsTo("/login.php").size(), 2);  // the page and its form, once
}

TEST(VQFacebookLoginWindowController, PageWithUntrustedCertificateIsRefused) {
  FakeKorvaServer untrusted(FakeKorvaServer::Certificate::Untrusted);
  // Points the configured authorize address at a server whose certificate is not trusted.
  ServiceFixture fixture({{"facebook/authorizeURL", untrusted.url("/oauth/authorize").toString()}});
  RecordingDelegate delegate;
  VQFacebookLoginWindowController controller;
  controller.setDelegate(&delegate);
  bool finished = false;
  // Starts true, so only a load report of failure can make it false.
  bool succeeded = true;
  QObject::connect(controller.webView(), &QWebEngineView::loadFinished, [&](bool ok) {
    finished = true;
    succeeded = ok;
  });
  controller.promptForAuthentication();
  ASSERT_TRUE(waitUntil([&] { return finished; }, kPageTimeout));
  EXPECT_FALSE(succeeded);
  // The untrusted server recorded no request, so the page was refused before any HTTP request was
  // sent to it.
  EXPECT_TRUE(untrusted.requests().isEmpty());
  EXPECT_TRUE(delegate.tokens.isEmpty());
  // A page that failed to load never shows the window.
  EXPECT_FALSE(controller.window()->isVisible());
}

// Only a page of the configured redirect address that loaded takes a token from its fragment: not a
// page whose certificate was refused, not a plain-http address (the window never goes there), not
// another page of the same server, not the right path on another server.
TEST(VQFacebookLoginWindowController, OnlyTheLoadedRedirectPageHandsOverItsToken) {
  FakeKorvaServer untrusted(FakeKorvaServer::Certificate::Untrusted);
  FakeKorvaServer otherOrigin;
  ServiceFixture fixture;
  FakeKorvaServer& server = fixture.server();
  // The token sits in the URL fragment, in the form the redirect page reads it from.
  const QByteArray fragment = "#access_token=stolen-token&expires_in=60";
  const auto page = [](const auto&) {
    return korva::test::FakeReply::html("<html><body>page</body></html>");
  };
  server.route("GET", "/phish.html", page);
  otherOrigin.route("GET", "/phish.html", page);
  // Each case gives a redirect target and whether the browser's load of it is expected to succeed.
  const struct {
    const char* name;
    QByteArray target;
    bool loads;
  } cases[] = {
      {"refused certificate", untrusted.url("/phish.html").toString().toUtf8() + fragment, false},
      {"plain http",
       "http://127.0.0.1:" + QByteArray::number(server.baseURL().port()) + "/connect/login_success.html" +
           fragment,
       false},
      {"other page of the same server", server.url("/phish.html").toString().toUtf8() + fragment, true},
      {"redirect path on another server",
       otherOrigin.url("/connect/login_success.html").toString().toUtf8() + fragment, true},
  };
  RecordingDelegate delegate;
  VQFacebookLoginWindowController controller;
  controller.setDelegate(&delegate);
  QList<bool> loads;
  // Every load result is appended, so a case can compare the last one it saw.
  QObject::connect(controller.webView(), &QWebEngineView::loadFinished, [&](bool ok) { loads << ok; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loads.clear();
    // Re-routing /oauth/authorize in each round sends the controller's first request on to that
    // round's target.
    server.route("GET", "/oauth/authorize",
                 [target = c.target](const auto&) { return korva::test::FakeReply::redirect(target); });
    controller.promptForAuthentication();
    ASSERT_TRUE(waitUntil([&] { return !loads.isEmpty(); }, kPageTimeout));
    // After the first load report, the drain lets further loads and any delegate call arrive
    // before the checks.
    korva::test::drainEvents(std::chrono::milliseconds(300));
    // Expected false for the refused certificate and the plain http address, and true for the two
    // https pages.
    EXPECT_EQ(loads.last(), c.loads);
    EXPECT_TRUE(delegate.tokens.isEmpty());
    EXPECT_FALSE(controller.window()->isVisible());
    // The view may show an http address only if its load failed.
    EXPECT_FALSE(controller.webView()->url().scheme() == "http" && loads.last());
  }
  // Over all four cases, the untrusted server received no request at all.
  EXPECT_TRUE(untrusted.requests().isEmpty());

  // The configured redirect page itself still hands its token over.
  server.route("GET", "/oauth/authorize", [&](const auto&) {
    return korva::test::FakeReply::redirect(server.url("/connect/login_success.html").toString().toUtf8() +
                                            "#access_token=good-token");
  });
  controller.promptForAuthentication();
  ASSERT_TRUE(waitUntil([&] { return !delegate.tokens.isEmpty(); }, kPageTimeout));
  // Only "good-token" arrived, so no token from the earlier fragments was handed over at any
  // point.
  EXPECT_EQ(delegate.tokens, QStringList({"good-token"}));
}

// A redirect address configured without a path is the site's root: the browser shows it with a "/",
// and that page still hands its token over.
TEST(VQFacebookLoginWindowController, ARedirectAddressWithoutAPathHandsOverTheToken) {
  ServiceFixture fixture;
  FakeKorvaServer& server = fixture.server();
  const QString root = server.baseURL().toString();
  // The base address has an empty path, so the redirect address configured below has no "/".
  ASSERT_TRUE(QUrl(root).path().isEmpty());
  // Points the service settings at a config whose redirect address is that bare root; reloadShared
  // makes the shared settings read it before the controller is made.
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG",
          server.writeServiceConfig({{"facebook/redirectURL", root}}).toUtf8());
  platform::config::ServiceSettings::reloadShared();
  // The root page must load successfully for the controller to accept it.
  server.route("GET", "/",
               [](const auto&) { return korva::test::FakeReply::html("<html><body>ok</body></html>"); });
  server.route("GET", "/oauth/authorize", [root](const auto&) {
    return korva::test::FakeReply::redirect(root.toUtf8() + "#access_token=root-token&expires_in=60");
  });
  RecordingDelegate delegate;
  VQFacebookLoginWindowController controller;
  controller.setDelegate(&delegate);
  bool rootLoaded = false;
  QObject::connect(controller.webView(), &QWebEngineView::loadFinished,
                   [&](bool ok) { rootLoaded = ok && controller.webView()->url().path() == "/"; });
  controller.promptForAuthentication();
  ASSERT_TRUE(waitUntil([&] { return rootLoaded; }, kPageTimeout));
  // The page has already loaded here, so a shorter bound is used for the hand-over.
  EXPECT_TRUE(waitUntil([&] { return !delegate.tokens.isEmpty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(delegate.tokens, QStringList({"root-token"}));
}
