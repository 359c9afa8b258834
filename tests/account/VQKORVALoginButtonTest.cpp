/*
 * Places the account control in windows built like an editor, then checks that every control
 * follows the shared login session and that its menu behaves. Editor builds a window with a 520 by
 * 44 bar, puts the control at the bar's right, shows the window and waits until it is exposed.
 * Tests log in through the control's sheet or directly through the session with a token, then
 * check the buttons, the avatar, the menu's position on screen, that only one menu opens, and that
 * View Profile opens the channel address.
 */
#include "account/ui/VQKORVALoginButton.h"

#include "account/VQUserSettingsKORVASession.h"
#include "account/ui/VQLoggedInMenuViewController.h"
#include "account/ui/VQLoginWindowController.h"
#include "app/core/VQUserSettings.h"
#include "tests/account/ServiceFixture.h"
#include "tests/account/UrlCatcher.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/windows/VQSheetHostWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using korva::test::FakeKorvaServer;
using korva::test::ServiceFixture;
using korva::test::UrlCatcher;
using korva::test::waitUntil;
using Session = VQUserSettingsKORVASession;
namespace ui = korva::test::ui;

namespace {

// A window like the editor's: the control sits in a bar at the top right.
struct Editor {
  // The window owns the bar and control as Qt children, so destroying the Editor removes them too.
  std::unique_ptr<VQSheetHostWindow> window = std::make_unique<VQSheetHostWindow>();
  VQKORVALoginButton* control = nullptr;
  // x is the window's left edge; 0 and 560 keep two 520-wide windows apart.
  explicit Editor(int x) {
    window->setGeometry(x, 40, 520, 300);
    auto* bar = new QWidget(window.get());
    bar->setGeometry(0, 0, 520, 44);
    control = new VQKORVALoginButton(bar);
    control->setGeometry(380, 7, 120, 30);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  }
  // Logged in also requires the avatar image to have loaded, not just the view to have switched.
  bool showsLoggedIn() const {
    return control->loggedInButtonView()->isVisible() && !control->loginButton()->isVisible() &&
           !control->avatarImage().isNull();
  }
  bool showsLoggedOut() const {
    return control->loginButton()->isVisible() && !control->loggedInButtonView()->isVisible();
  }
};

// Clicks at the widget's centre.
void click(QWidget* widget) { ui::clickAt(widget, widget->rect().center()); }

// Counts visible top-level Qt::Popup widgets, to notice a second menu.
int visiblePopups() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    count += widget->isVisible() && widget->windowType() == Qt::Popup ? 1 : 0;
  }
  return count;
}

}  // namespace

// Logging in through one editor's sheet turns every open editor's control to the avatar; logging out
// from one menu turns them all back.
TEST(VQKORVALoginButton, EveryControlFollowsTheSession) {
  ServiceFixture fixture;
  // Starts logged out whatever earlier tests left behind.
  Session::korvaLogout();
  Editor first(0);
  Editor second(560);
  ASSERT_TRUE(waitUntil([&] { return first.showsLoggedOut() && second.showsLoggedOut(); }));
  EXPECT_EQ(first.control->loginButton()->titleText(), "Log In");
  ui::saveForReview(first.control, "account-control-logged-out");

  click(first.control->loginButton());
  VQLoginWindowController* login = first.control->loginWindowController();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitUntil([&] { return first.window->attachedSheet() != nullptr; }));
  // The sheet attaches to the first editor only, not to the second.
  EXPECT_EQ(first.window->attachedSheet(), login->window());
  EXPECT_EQ(second.window->attachedSheet(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(login->window(), korva::test::kWindowWaitMs));
  QTest::keyClicks(login->emailField(), FakeKorvaServer::kEmail);
  QTest::keyClicks(login->passwordField(), FakeKorvaServer::kPassword);
  // Return in the password field submits the form.
  QTest::keyClick(login->passwordField(), Qt::Key_Return);
  // Both editors switch to logged in from a single login.
  ASSERT_TRUE(waitUntil([&] { return first.showsLoggedIn() && second.showsLoggedIn(); }));
  // The sheet is detached once the login succeeds.
  EXPECT_EQ(first.window->attachedSheet(), nullptr);
  for (const Editor* editor : {&first, &second}) {
    EXPECT_EQ(editor->control->menuViewController()->username(), FakeKorvaServer::kUsername);
  }
  ui::saveForReview(first.control, "account-control-logged-in");

  // A control made after the login shows it at once.
  Editor third(0);
  // Checked at once, without waiting: a control made after the login starts logged in.
  EXPECT_TRUE(third.showsLoggedIn());

  // At the next launch the session is read from the credential store after the start: a control
  // made before it has come shows it once it has.
  VQUserSettings::resetCurrentInstance();
  // The token is still being read when the fourth editor is made, so its control must switch once
  // the read ends.
  ASSERT_TRUE(VQUserSettings::getCurrentInstance().isReadingAccessToken());
  Editor fourth(0);
  ASSERT_TRUE(waitUntil([&] { return fourth.showsLoggedIn(); }));
  EXPECT_EQ(fourth.control->menuViewController()->username(), FakeKorvaServer::kUsername);

  click(second.control);
  ASSERT_TRUE(waitUntil([&] { return second.control->menuPopover()->isVisible(); }));
  ui::saveForReview(second.control->menuPopover(), "account-menu");
  // Logging out from the second editor's menu must reach all four controls.
  click(second.control->menuViewController()->logoutButton());
  ASSERT_TRUE(waitUntil([&] {
    return first.showsLoggedOut() && second.showsLoggedOut() && third.showsLoggedOut() &&
           fourth.showsLoggedOut();
  }));
  // The menu closes on logout.
  EXPECT_FALSE(second.control->menuPopover()->isVisible());
  EXPECT_FALSE(Session::isLoggedIntoKORVA());
}

// The menu opens below the control, once; "View Profile" opens the channel and closes it.
// Wherever the editor stands, the menu opens inside the screen: under the control, above it where
// the screen ends below, moved in where the control is near a side.
TEST(VQKORVALoginButton, TheMenuStaysOnScreenWhereverTheEditorStands) {
  ServiceFixture fixture;
  bool loggedIn = false;
  // Logs in directly with a token, so no sheet is involved.
  Session::korvaLoginWithAccessToken(FakeKorvaServer::kKorvaToken, [&] { loggedIn = true; });
  ASSERT_TRUE(waitUntil([&] { return loggedIn; }));
  Editor editor(0);
  // availableGeometry leaves out the screen areas the platform reserves.
  const QRect area = editor.window->screen()->availableGeometry();
  // The bottom place puts the window's top 60 pixels above the area's end, leaving no room below
  // the control. The right place puts a 520-wide window 470 pixels from the right edge, so it runs
  // past it.
  const struct {
    const char* name;
    QPoint topLeft;
  } places[] = {
      {"top left", QPoint(area.left() + 50, area.top() + 50)},
      {"bottom, control near the screen's end", QPoint(area.left() + 200, area.bottom() + 1 - 60)},
      {"past the right edge", QPoint(area.right() + 1 - 470, area.top() + 100)},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    editor.window->move(place.topLeft);
    ASSERT_TRUE(waitUntil([&] { return editor.window->pos() == place.topLeft; }));
    click(editor.control);
    QWidget* popover = editor.control->menuPopover();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    const QRect menu = popover->frameGeometry();
    const QRect control(editor.control->mapToGlobal(QPoint(0, 0)), editor.control->size());
    EXPECT_TRUE(area.contains(menu)) << menu.x() << "," << menu.y() << " " << menu.width() << "x"
                                     << menu.height();
    // If the menu fits below, its top is the pixel under the control; otherwise it ends just above
    // the control's top.
    const bool roomBelow = control.bottom() + menu.height() <= area.bottom();
    EXPECT_EQ(menu.top(), roomBelow ? control.bottom() + 1 : control.top() - menu.height());
    // Closed at each place, so the next click opens it anew.
    popover->close();
    ASSERT_TRUE(waitUntil([&] { return !popover->isVisible(); }));
  }
  Session::korvaLogout();
}

TEST(VQKORVALoginButton, MenuOpensOnceAndViewsTheProfile) {
  ServiceFixture fixture;
  bool loggedIn = false;
  Session::korvaLoginWithAccessToken(FakeKorvaServer::kKorvaToken, [&] { loggedIn = true; });
  ASSERT_TRUE(waitUntil([&] { return loggedIn; }));
  Editor editor(0);
  ASSERT_TRUE(editor.showsLoggedIn());
  UrlCatcher catcher;

  click(editor.control);
  QWidget* popover = editor.control->menuPopover();
  ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
  const QPoint bottomCentre =
      editor.control->mapToGlobal(QPoint(editor.control->width() / 2, editor.control->height()));
  // The menu's top is at the control's bottom, and it is centred under the control to within one
  // pixel.
  EXPECT_EQ(popover->geometry().top(), bottomCentre.y());
  EXPECT_NEAR(popover->geometry().center().x(), bottomCentre.x(), 1);
  // Clicking the control while the menu shows does not open a second one.
  click(editor.control);
  korva::test::drainEvents(std::chrono::milliseconds(200));
  // At most one popup shows after the second click.
  EXPECT_LE(visiblePopups(), 1);

  // If the second click closed the menu, it is reopened so that the profile button can be clicked.
  if (!popover->isVisible()) {
    click(editor.control);
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
  }
  click(editor.control->menuViewController()->profileButton());
  ASSERT_TRUE(waitUntil([&] { return !catcher.opened.isEmpty(); }));
  // The profile opens "/channel/korvauser" on the fake server, recorded by the UrlCatcher.
  EXPECT_EQ(catcher.opened, QList<QUrl>({fixture.server().url("/channel/korvauser")}));
  // Viewing the profile closes the menu but keeps the session.
  EXPECT_FALSE(popover->isVisible());
  EXPECT_TRUE(Session::isLoggedIntoKORVA());
  Session::korvaLogout();
}
