// The editor over the floating capture window, on a private display under openbox: whatever the editor
// shows for the user to answer or work in (the save panel and its question, an alert, the caption
// style panel) comes in front of the capture window, where the display's own pointer and keyboard
// reach it, and the editor goes back behind the capture window once it shows nothing.
#include "app/library/VQRecording.h"
#include "captions/style/VQCaptionStyleWindowController.h"
#include "captions/tab/VQEditorCaptionsViewController.h"
#include "capture/window/VQCaptureWindow.h"
#include "editor/options/VQAlertDialog.h"
#include "editor/options/VQEditorOptionsViewController.h"
#include "editor/player/VQPlayerView.h"
#include "editor/window/VQEditorWindow.h"
#include "editor/window/VQEditorWindowController.h"
#include "export/panel/VQSavePanel.h"
#include "export/panel/VQSavePanelFileTypeView.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQSaveButton.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>

using korva::test::waitUntil;
using korva::test::editor::xdotool;

namespace {

// The managed windows from bottom to top, as the window manager stacks them.
QList<WId> stackingOrder() {
  const QString listed = korva::test::desktop::runTool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  QList<WId> order;
  const qsizetype hash = listed.indexOf(QLatin1Char('#'));
  if (hash < 0) {
    return order;
  }
  for (const QString& id : listed.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const WId window = id.trimmed().toULongLong(&ok, 16);
    if (ok) {
      order.append(window);
    }
  }
  return order;
}

// Whether the window manager stacks `upper` in front of `lower` (both shown).
bool stackedAbove(QWidget* upper, QWidget* lower) {
  const QList<WId> order = stackingOrder();
  const qsizetype up = order.indexOf(upper->winId());
  const qsizetype down = order.indexOf(lower->winId());
  return up >= 0 && down >= 0 && up > down;
}

// A click of the display's pointer at the middle of `widget`, wherever the window manager put it.
void realClick(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

QAbstractButton* buttonTitled(QWidget* dialog, const QString& title) {
  for (auto* button : dialog->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->text().remove(QLatin1Char('&')) == title) {
      return button;
    }
  }
  return nullptr;
}

// A question the save panel asks while it is shown, else null.
QDialog* questionOf(QWidget* panel) {
  for (auto* dialog : panel->findChildren<QDialog*>()) {
    if (dialog->isVisible()) {
      return dialog;
    }
  }
  return nullptr;
}

class EditorAboveCaptureWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(korva::test::editor::startWindowManager()); }

  // An editor at a known place with a capture window shown over all of it and well around it.
  void open() {
    m_recording = korva::test::editor::makeRecording(160, 120, 60, 30.0);
    ASSERT_TRUE(m_recording->isReady());
    m_editor = std::make_unique<VQEditorWindowController>(m_recording);
    m_window = m_editor->editorWindow();
    m_window->move(600, 250);
    m_editor->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window, korva::test::kWindowWaitMs));
    ASSERT_TRUE(waitUntil([&] { return m_editor->playerView()->isReadyForDisplay(); }));

    m_capture = std::make_unique<VQCaptureWindow>();
    m_capture->setGeometry(300, 100, 1300, 900);
    m_capture->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_capture.get(), korva::test::kWindowWaitMs));
    ASSERT_TRUE(m_capture->frameGeometry().contains(m_window->frameGeometry()));
    ASSERT_TRUE(waitUntil([&] { return stackedAbove(m_capture.get(), m_window); }));
  }

  void TearDown() override {
    m_capture.reset();
    m_editor.reset();
    platform::notify::NotificationCenter::defaultCenter().post(
        QStringLiteral("VQCaptureWindowStopCaptureNotification"));
  }

  // The editor and what it shows stand in front of the capture window.
  void expectInFront(QWidget* shown) {
    EXPECT_TRUE(m_window->staysOnTop());
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(m_window, m_capture.get()); }))
        << "the editor stays behind the capture window";
    EXPECT_TRUE(waitUntil([&] { return stackedAbove(shown, m_capture.get()); }))
        << shown->metaObject()->className() << " is behind the capture window";
  }

  // Once it shows nothing, the editor floats no more: the capture window covers it again.
  void expectBackBehind(bool capturing) {
    EXPECT_FALSE(m_window->showsSheetOrCompanion());
    EXPECT_EQ(m_window->staysOnTop(), capturing);
    if (!capturing) {
      EXPECT_TRUE(waitUntil([&] { return stackedAbove(m_capture.get(), m_window); }));
    }
  }

  std::shared_ptr<VQRecording> m_recording;
  std::unique_ptr<VQEditorWindowController> m_editor;
  VQEditorWindow* m_window = nullptr;
  std::unique_ptr<VQCaptureWindow> m_capture;
};

}  // namespace

// Saving a GIF over an existing file: the panel and its question open in front of the capture
// window, a click of the pointer on Cancel answers the question, and Escape then closes the panel.
// Idle and while a capture runs (the editor then floats already, behind the capture window).
TEST_F(EditorAboveCaptureWindowTest, TheSavePanelAndItsQuestionAnswerThePointerAndTheKeyboard) {
  const QString folder = korva::test::scratchDir() + "/above";
  QDir().mkpath(folder);
  QFile existing(folder + "/clip.gif");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("8 bytes!");
  existing.close();
  for (const bool capturing : {false, true}) {
    SCOPED_TRACE(capturing ? "while a capture runs" : "idle");
    open();
    if (capturing) {
      platform::notify::NotificationCenter::defaultCenter().post(
          QStringLiteral("VQCaptureWindowStartCaptureNotification"));
      ASSERT_TRUE(waitUntil([&] { return m_window->level() == VQEditorWindow::kTopWindowLevel; }));
      m_capture->raise();
      ASSERT_TRUE(waitUntil([&] { return stackedAbove(m_capture.get(), m_window); }));
    }
    VQEditorOptionsViewController* options = m_editor->optionsViewController();
    QTest::mouseClick(options->saveButton(), Qt::LeftButton, {}, options->saveButton()->rect().center());
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (panel = options->savePanel()) != nullptr && panel->isVisible(); }));
    expectInFront(panel);

    panel->findChild<VQSavePanelFileTypeView*>()->popupButton()->setCurrentIndex(VQSaveFormatGIF);
    panel->setDirectory(folder);
    panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("clip.gif"));
    QTest::mouseClick(
        panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save),
        Qt::LeftButton);
    QDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = questionOf(panel)) != nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, korva::test::kWindowWaitMs));
    expectInFront(question);
    ASSERT_TRUE(m_capture->frameGeometry().contains(question->frameGeometry()));

    QAbstractButton* cancel = buttonTitled(question, QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    realClick(cancel);
    ASSERT_TRUE(waitUntil([&] { return questionOf(panel) == nullptr; })) << "the click missed the question";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QFileInfo(folder + "/clip.gif").size(), 8);
    EXPECT_TRUE(m_window->staysOnTop());

    ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitUntil([&] {
      return options->savePanel() == nullptr || !options->savePanel()->isVisible();
    })) << "Escape did not reach the panel";
    expectBackBehind(capturing);
    TearDown();
  }
}

// An alert sheet: its button takes the pointer's click where the capture window lay over it.
TEST_F(EditorAboveCaptureWindowTest, AnAlertSheetTakesThePointersClick) {
  open();
  auto* alert = new VQAlertDialog(QStringLiteral("The file could not be saved."),
                                  QStringLiteral("The disk is full."), {QStringLiteral("OK")});
  int answer = 0;
  ASSERT_TRUE(m_window->beginSheet(alert, [&](int result) { answer = result; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, korva::test::kWindowWaitMs));
  expectInFront(alert);
  realClick(alert->buttons().first());
  ASSERT_TRUE(waitUntil([&] { return answer == VQAlertDialog::kFirstButtonReturn; }))
      << "the click missed the alert";
  expectBackBehind(false);
}

// The caption style panel: while it shows, the editor and the panel stand in front of the capture
// window, and the editor's own buttons take the pointer's clicks; the editor sinks when the panel goes.
TEST_F(EditorAboveCaptureWindowTest, TheCaptionStylePanelBringsTheEditorForward) {
  open();
  m_editor->showCaptionsView();
  VQEditorCaptionsViewController* captions = m_editor->captionsViewController();
  // Nothing is shown yet: the editor is behind the capture window.
  QTest::mouseClick(captions->addFirstCaptionButton(), Qt::LeftButton, {},
                    captions->addFirstCaptionButton()->rect().center());
  VQCaptionStyleWindowController* style = captions->captionStyleWindowController();
  ASSERT_TRUE(waitUntil([&] { return style->isWindowVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(style->window(), korva::test::kWindowWaitMs));
  expectInFront(style->window());

  const auto count = [&] { return m_recording->editParameters()->captions().size(); };
  ASSERT_EQ(count(), 1u);
  ASSERT_TRUE(waitUntil([&] { return captions->addCaptionButton()->isVisible(); }));
  realClick(captions->addCaptionButton());
  EXPECT_TRUE(waitUntil([&] { return count() == 2u; })) << "the click missed the editor";

  m_editor->showOptionsView();
  ASSERT_TRUE(waitUntil([&] { return !style->isWindowVisible(); }));
  expectBackBehind(false);
}
