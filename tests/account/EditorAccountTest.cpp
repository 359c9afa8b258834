// The account control in a real editor window: it sits in the tabs bar, opens the login sheet on the
// editor (which dims meanwhile) and turns to the avatar once the user is in.
#include "account/VQUserSettingsKORVASession.h"
#include "account/ui/VQKORVALoginButton.h"
#include "account/ui/VQLoginWindowController.h"
#include "app/library/VQRecording.h"
#include "editor/player/VQPlayerView.h"
#include "editor/window/VQEditorWindow.h"
#include "editor/window/VQEditorWindowController.h"
#include "tests/account/ServiceFixture.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/views/VQDimmedGlassView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using korva::test::FakeKorvaServer;
using korva::test::ServiceFixture;
using korva::test::waitUntil;
using Session = VQUserSettingsKORVASession;

TEST(EditorAccount, TheEditorsControlLogsInThroughASheetOnTheEditor) {
  ASSERT_TRUE(korva::test::editor::startWindowManager());
  ServiceFixture fixture;
  Session::korvaLogout();
  auto recording = korva::test::editor::makeRecording(160, 120, 30, 30.0);
  ASSERT_TRUE(recording->isReady());
  VQEditorWindowController editor(recording);
  editor.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window(), korva::test::kWindowWaitMs));
  ASSERT_TRUE(waitUntil([&] { return editor.playerView()->isReadyForDisplay(); }));

  VQKORVALoginButton* control = editor.loginButton();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->parentWidget(), editor.tabsBarView());
  EXPECT_GE(control->geometry().left(), editor.captionsTabButton()->geometry().right());
  EXPECT_LE(control->geometry().right(), editor.tabsBarView()->width());
  ASSERT_TRUE(control->loginButton()->isVisible());

  korva::test::ui::clickAt(control->loginButton(), control->loginButton()->rect().center());
  VQLoginWindowController* login = control->loginWindowController();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(waitUntil([&] { return editor.editorWindow()->attachedSheet() != nullptr; }));
  EXPECT_EQ(editor.editorWindow()->attachedSheet(), login->window());
  EXPECT_TRUE(login->window()->isModal() || login->window()->windowModality() == Qt::WindowModal);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(login->window(), korva::test::kWindowWaitMs));
  EXPECT_NE(editor.overlayView(), nullptr);  // the editor is dimmed under the sheet

  QTest::keyClicks(login->emailField(), FakeKorvaServer::kEmail);
  QTest::keyClicks(login->passwordField(), FakeKorvaServer::kPassword);
  korva::test::ui::clickAt(login->loginButton(), login->loginButton()->rect().center());
  ASSERT_TRUE(waitUntil([&] { return control->loggedInButtonView()->isVisible(); }));
  EXPECT_EQ(editor.editorWindow()->attachedSheet(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return editor.overlayView() == nullptr; }));
  EXPECT_FALSE(control->loginButton()->isVisible());
  korva::test::ui::saveForReview(editor.window(), "editor-logged-in");
  Session::korvaLogout();
}
