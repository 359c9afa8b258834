#include "account/VQFacebookLoginWindowController.h"

#include "account/VQFacebookLoginWindowControllerDelegate.h"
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
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      ++shows;
    }
    return false;
  }
};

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
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

  controller.promptForAuthentication();
  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, kPageTimeout));
  EXPECT_TRUE(view->url().toString().contains("login.php"));
  EXPECT_TRUE(delegate.tokens.isEmpty());

  // The user logs in on the page.
  view->page()->runJavaScript("document.forms[0].submit();");
  ASSERT_TRUE(waitUntil([&] { return !delegate.tokens.isEmpty(); }, kPageTimeout));
  EXPECT_TRUE(delegate.windowVisibleAtCall);  // handed over first, closed after
  EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); })) << "the login window stayed open";
  EXPECT_EQ(delegate.tokens, QStringList({FakeKorvaServer::kFacebookToken}));
  EXPECT_EQ(counter.shows, 1);

  // Logged in to Facebook already: the same window and browser pass straight through, unseen.
  controller.promptForAuthentication();
  ASSERT_TRUE(waitUntil([&] { return delegate.tokens.size() == 2; }, kPageTimeout));
  korva::test::drainEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(delegate.tokens.size(), 2);
  EXPECT_EQ(controller.window(), window);
  EXPECT_EQ(controller.webView(), view);
  EXPECT_EQ(counter.shows, 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(fixture.server().requestsTo("/login.php").size(), 2);  // the page and its form, once
}

TEST(VQFacebookLoginWindowController, PageWithUntrustedCertificateIsRefused) {
  FakeKorvaServer untrusted(FakeKorvaServer::Certificate::Untrusted);
  ServiceFixture fixture({{"facebook/authorizeURL", untrusted.url("/oauth/authorize").toString()}});
  RecordingDelegate delegate;
  VQFacebookLoginWindowController controller;
  controller.setDelegate(&delegate);
  bool finished = false;
  bool succeeded = true;
  QObject::connect(controller.webView(), &QWebEngineView::loadFinished, [&](bool ok) {
    finished = true;
    succeeded = ok;
  });
  controller.promptForAuthentication();
  ASSERT_TRUE(waitUntil([&] { return finished; }, kPageTimeout));
  EXPECT_FALSE(succeeded);
  EXPECT_TRUE(untrusted.requests().isEmpty());
  EXPECT_TRUE(delegate.tokens.isEmpty());
  EXPECT_FALSE(controller.window()->isVisible());
}
