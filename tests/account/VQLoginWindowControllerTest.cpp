/*
 * Drives the login sheet end to end against a fake service. Each test builds a SheetFixture, which
 * logs out, shows a host window and makes a VQLoginWindowController for it. The test then calls
 * begin(), which opens the sheet and records the logged-in flag that the sheet's completion
 * reports. Tests type and click through simulated mouse and key events, then poll with waitUntil
 * for the button title, the message label, the requests the fake server recorded and the shared
 * session state. The fixture logs out both when it is built and when it is torn down, so each test
 * starts and ends logged out.
 */
#include "account/ui/VQLoginWindowController.h"

#include "account/VQFacebookLoginWindowController.h"
#include "account/VQUserSettingsKORVASession.h"
#include "app/core/VQUserSettings.h"
#include "platform/config/ServiceSettings.h"
#include "tests/account/ServiceFixture.h"
#include "tests/account/UrlCatcher.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/windows/VQSheetHostWindow.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <optional>

using korva::test::FakeKorvaServer;
using korva::test::ServiceFixture;
using korva::test::UrlCatcher;
using korva::test::waitUntil;
using Session = VQUserSettingsKORVASession;
namespace ui = korva::test::ui;

namespace {

// A shown window carrying the login sheet.
struct SheetFixture {
  // Declared first, so it is built before the host window and destroyed after it; server() reaches
  // the fake service through it.
  ServiceFixture service;
  std::unique_ptr<VQSheetHostWindow> host = std::make_unique<VQSheetHostWindow>();
  // Not deleted by the fixture; it is made with host passed to its constructor and is used only
  // while host lives.
  VQLoginWindowController* login = nullptr;
  // Empty until the sheet's completion runs, then holds whether that completion reported a login;
  // begin() clears it, so each showing is judged on its own.
  std::optional<bool> closedLoggedIn;

  // The host must be exposed before the controller is made and the sheet begun. A failed wait is
  // recorded as a failure but does not stop the fixture.
  SheetFixture() {
    Session::korvaLogout();
    host->resize(520, 600);
    host->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get(), korva::test::kWindowWaitMs));
    login = new VQLoginWindowController(host.get());
  }
  // The host window is destroyed explicitly, before the logout, rather than with the other members
  // after the body has run.
  ~SheetFixture() {
    host.reset();
    Session::korvaLogout();
  }
  // A failing ASSERT here returns only from begin(), not from the calling test, so the test goes
  // on after the failure is recorded.
  void begin() {
    closedLoggedIn.reset();
    ASSERT_TRUE(login->beginSheet([this](bool loggedIn) { closedLoggedIn = loggedIn; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login->window(), korva::test::kWindowWaitMs));
  }
  FakeKorvaServer& server() { return service.server(); }
  // Counts every login request the fake server has recorded since its last clearRequests().
  int loginRequests() { return server().requestsTo("/v1/user/login").size(); }
  // Focuses the field, then clears any earlier text with select-all and Backspace before typing.
  // With an empty string the field is simply left empty.
  void type(QLineEdit* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  void click(QWidget* widget) { ui::clickAt(widget, widget->rect().center()); }
};

// The error state needs both conditions: a button reading INCORRECT that still takes clicks does
// not count.
bool readsIncorrect(VQKORVAButton* button) {
  return button->titleText() == "INCORRECT" && !button->clicksEnabled();
}

}  // namespace

// Wrong logins read "INCORRECT" for two seconds and send at most one request; the sheet stays.
TEST(VQLoginWindowController, WrongLoginsReadIncorrectForTwoSeconds) {
  // byReturn chooses between pressing Return in the password field and clicking the button;
  // requests is how many login requests the case may send. Cases with an empty field expect 0, and
  // wrong credentials expect 1.
  struct Case {
    const char* name;
    QString email;
    QString password;
    bool byReturn;
    int requests;
  };
  const QList<Case> cases = {
      {"empty e-mail, Return in the password field", "", "secret", true, 0},
      {"empty password", FakeKorvaServer::kEmail, "", false, 0},
      {"wrong password", FakeKorvaServer::kEmail, "wrong horse", false, 1},
      {"unknown address", "nobody@example.com", FakeKorvaServer::kPassword, true, 1},
  };
  // One sheet serves every case, so each case starts from the state the previous case left behind.
  SheetFixture f;
  f.begin();
  VQKORVAButton* button = f.login->loginButton();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing here makes loginRequests() count only this case's requests.
    f.server().clearRequests();
    f.type(f.login->emailField(), c.email);
    f.type(f.login->passwordField(), c.password);
    if (c.byReturn) {
      QTest::keyClick(f.login->passwordField(), Qt::Key_Return);
    } else {
      f.click(button);
    }
    ASSERT_TRUE(waitUntil([&] { return readsIncorrect(button); }));
    // The timer starts when the error is first seen, not at the click, which is why the duration
    // check below allows 300 ms of slack.
    QElapsedTimer shown;
    shown.start();
    if (c.name == cases.first().name) {
      ui::saveForReview(f.login->window(), "login-sheet-incorrect");
    }
    // Clicking again meanwhile sends nothing more.
    f.click(button);
    QTest::keyClick(f.login->passwordField(), Qt::Key_Return);
    // Allows 10 s, well beyond the error duration, for the button to take clicks again.
    ASSERT_TRUE(waitUntil([&] { return button->clicksEnabled(); }, std::chrono::seconds(10)));
    // If kIncorrectMilliseconds is 2000, any elapsed time from 1700 ms passes.
    EXPECT_GE(shown.elapsed(), VQLoginWindowController::kIncorrectMilliseconds - 300);
    EXPECT_EQ(button->titleText(), "LOGIN");
    EXPECT_EQ(f.loginRequests(), c.requests);
    // The password is only required to be cleared when a request went out; cases stopped before
    // sending may keep it.
    EXPECT_TRUE(f.login->passwordField()->text().isEmpty() || c.requests == 0);
    EXPECT_EQ(f.host->attachedSheet(), f.login->window());
    EXPECT_FALSE(Session::isLoggedIntoKORVA());
  }
}

// A right login closes the sheet only once the profile is in; a failed profile keeps it open with a
// message, and the user can try again.
TEST(VQLoginWindowController, RightLoginClosesOnceTheProfileIsIn) {
  // The profile below has an empty avatar_url, which the session tests treat as a failed profile,
  // so the first login is expected to stop at the profile step.
  SheetFixture f;
  // Kept so that the usual profile can be restored for the second attempt.
  const QByteArray goodProfile = f.server().profileData;
  f.server().profileData = R"({"username":"korvauser","avatar_url":""})";
  f.begin();
  ui::saveForReview(f.login->window(), "login-sheet");
  f.type(f.login->emailField(), FakeKorvaServer::kEmail);
  f.type(f.login->passwordField(), FakeKorvaServer::kPassword);
  f.click(f.login->loginButton());
  // A non-empty message is the only visible sign that the profile step failed.
  ASSERT_TRUE(waitUntil([&] { return !f.login->messageLabel()->text().isEmpty(); }));
  ui::saveForReview(f.login->window(), "login-sheet-profile-failed");
  EXPECT_EQ(f.host->attachedSheet(), f.login->window());
  // The completion has not run, so the sheet is still open.
  EXPECT_FALSE(f.closedLoggedIn.has_value());
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
  EXPECT_TRUE(f.login->loginButton()->clicksEnabled());
  EXPECT_TRUE(f.login->passwordField()->text().isEmpty());

  f.server().profileData = goodProfile;
  // Only the password is typed again; the e-mail address remains from the first attempt.
  f.type(f.login->passwordField(), FakeKorvaServer::kPassword);
  QTest::keyClick(f.login->passwordField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return f.closedLoggedIn.has_value(); }));
  EXPECT_TRUE(*f.closedLoggedIn);
  EXPECT_TRUE(Session::isLoggedIntoKORVA());
  EXPECT_EQ(VQUserSettings::getCurrentInstance().korvaUsername(), FakeKorvaServer::kUsername);
  // Once it closes, the sheet is detached from the host and the controller no longer reports a
  // window.
  EXPECT_EQ(f.host->attachedSheet(), nullptr);
  EXPECT_EQ(f.login->window(), nullptr);
}

// Cancel ends the sheet at once; the typed address is there at the next showing, and a login
// granted after Cancel still logs the user in.
TEST(VQLoginWindowController, CancelEndsTheSheetAndALateReplyStillLogsIn) {
  SheetFixture f;
  f.begin();
  f.type(f.login->emailField(), FakeKorvaServer::kEmail);
  f.type(f.login->passwordField(), FakeKorvaServer::kPassword);
  // Cancel is clicked right after the login click, before the fake server's reply can arrive.
  f.click(f.login->loginButton());
  f.click(f.login->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return f.closedLoggedIn.has_value(); }));
  EXPECT_FALSE(*f.closedLoggedIn);
  EXPECT_EQ(f.host->attachedSheet(), nullptr);
  // The reply that comes after Cancel still completes the session, even though the completion
  // already reported false.
  ASSERT_TRUE(waitUntil([] { return Session::isLoggedIntoKORVA(); }));

  // Logs out so that the same controller can show the sheet again from a logged-out state.
  Session::korvaLogout();
  f.begin();
  EXPECT_EQ(f.login->emailField()->text(), FakeKorvaServer::kEmail);
  EXPECT_TRUE(f.login->passwordField()->text().isEmpty());
  EXPECT_TRUE(f.login->loginButton()->clicksEnabled());
  // One sheet at a time.
  EXPECT_FALSE(f.login->beginSheet());
  // Cancel ends the second showing so the fixture tears down with no sheet open.
  f.click(f.login->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return f.closedLoggedIn.has_value(); }));
}

// The sign-up and reset links go to the desktop's handler and leave the sheet open.
TEST(VQLoginWindowController, LinksOpenWithTheDesktopAndLeaveTheSheetOpen) {
  SheetFixture f;
  UrlCatcher catcher;
  f.begin();
  f.click(f.login->signupButton());
  f.click(f.login->forgotPasswordButton());
  // Waits until both URLs have been opened. The comparison that follows checks them in click
  // order: sign-up first, then password reset.
  ASSERT_TRUE(waitUntil([&] { return catcher.opened.size() == 2; }));
  EXPECT_EQ(catcher.opened, QList<QUrl>({f.server().url("/join"), f.server().url("/password/reset")}));
  // Runs pending events, so that a delayed close of the sheet would show up in the checks that
  // follow.
  korva::test::drainEvents();
  EXPECT_EQ(f.host->attachedSheet(), f.login->window());
  EXPECT_FALSE(f.closedLoggedIn.has_value());
}

// Through Facebook's page in the real browser engine. A service that refuses the Facebook account
// leaves the button usable and says nothing; the next try reuses the signed-in page and logs in.
TEST(VQLoginWindowController, FacebookLoginThroughTheSignInPage) {
  SheetFixture f;
  // The first Facebook attempt is refused with 401 to check that a refusal leaves the sheet quiet
  // and usable.
  f.server().route("POST", "/v1/user/login/facebook", [](const korva::test::RecordedRequest&) {
    return korva::test::FakeReply::json("{}", 401);
  });
  f.begin();
  f.click(f.login->loginWithFacebookButton());
  // The controller for the Facebook window is available through the login controller once the
  // button has been clicked.
  VQFacebookLoginWindowController* facebook = f.login->fbLoginWindowController();
  ASSERT_NE(facebook, nullptr);
  const auto serviceAsked = [&](int times) {
    return f.server().requestsTo("/v1/user/login/facebook").size() == times;
  };
  // Either the sign-in window appears, or the service is asked directly when the page is already
  // signed in; 90 s allows for the web engine to start.
  ASSERT_TRUE(waitUntil([&] { return facebook->window()->isVisible() || serviceAsked(1); },
                        std::chrono::seconds(90)));
  // The form is submitted only when the page stopped at sign-in; otherwise the service has already
  // been asked.
  if (!serviceAsked(1)) {
    // The page asks the user to sign in to Facebook.
    facebook->webView()->page()->runJavaScript("document.forms[0].submit();");
  }
  ASSERT_TRUE(waitUntil([&] { return serviceAsked(1); }, std::chrono::seconds(90)));
  ASSERT_TRUE(waitUntil([&] { return f.login->loginWithFacebookButton()->clicksEnabled(); }));
  // Lets 300 ms of events run, so that a message or title change arriving late would be caught.
  korva::test::drainEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(f.host->attachedSheet(), f.login->window());
  EXPECT_TRUE(f.login->messageLabel()->text().isEmpty());
  EXPECT_EQ(f.login->loginButton()->titleText(), "LOG IN");
  EXPECT_FALSE(Session::isLoggedIntoKORVA());

  // The route now returns a token in data.access_token, so the second attempt can log in.
  f.server().route("POST", "/v1/user/login/facebook", [](const korva::test::RecordedRequest&) {
    return korva::test::FakeReply::json(QByteArray(R"({"data":{"access_token":")") +
                                        FakeKorvaServer::kKorvaToken + "\"}}");
  });
  f.click(f.login->loginWithFacebookButton());
  ASSERT_TRUE(waitUntil([&] { return f.closedLoggedIn.has_value(); }, std::chrono::seconds(90)));
  EXPECT_TRUE(*f.closedLoggedIn);
  EXPECT_TRUE(Session::isLoggedIntoKORVA());
  // The second attempt goes through the same controller and its page, and reaches the service a
  // second time.
  EXPECT_EQ(f.login->fbLoginWindowController(), facebook);
  EXPECT_TRUE(serviceAsked(2));
  EXPECT_FALSE(facebook->window()->isVisible());
}

// A login the settings do not allow (an endpoint that is not https) says so under the buttons, not
// only "INCORRECT", and sends nothing; so does the Facebook route without its sign-in address.
TEST(VQLoginWindowController, BrokenServiceSettingsAreSaidNotJustIncorrect) {
  SheetFixture f;
  // Points at the fake server's port over plain http, which the settings checks reject.
  const QString plain = "http://127.0.0.1:" + QString::number(f.server().baseURL().port());
  // Writes a service config naming the http endpoints and points the environment variable at it;
  // reloadShared() then makes the shared settings read it again.
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG",
          f.server()
              .writeServiceConfig({{"api/userEndpoint", plain + "/v1/user/"},
                                   {"facebook/authorizeURL", plain + "/oauth/authorize"}})
              .toUtf8());
  platform::config::ServiceSettings::reloadShared();
  f.begin();
  f.type(f.login->emailField(), FakeKorvaServer::kEmail);
  f.type(f.login->passwordField(), FakeKorvaServer::kPassword);
  f.click(f.login->loginButton());
  // A rejected endpoint still shows the INCORRECT state, and the message label additionally names
  // the setting at fault.
  ASSERT_TRUE(waitUntil([&] { return readsIncorrect(f.login->loginButton()); }));
  EXPECT_TRUE(f.login->messageLabel()->text().contains("api/userEndpoint is not an https address"))
      << f.login->messageLabel()->text().toStdString();
  ui::saveForReview(f.login->window(), "login-sheet-broken-settings");

  f.click(f.login->loginWithFacebookButton());
  EXPECT_TRUE(waitUntil([&] {
    return f.login->messageLabel()->text().contains("facebook/authorizeURL is not an https address");
  })) << f.login->messageLabel()->text().toStdString();
  korva::test::drainEvents(std::chrono::milliseconds(200));
  // Neither route sent anything to the fake server.
  EXPECT_TRUE(f.server().requests().isEmpty());
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
}
