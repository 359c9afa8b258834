// The gear menu on a private X display: real widgets, the real settings file, the real library and
// the real global hot key pressed with xdotool.
#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "app/library/VQDataStore.h"
#include "app/preferences/VQGearMenuViewController.h"
#include "app/preferences/VQShortcutHelper.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkey/HotKeyService.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVACheckboxButton.h"
#include "ui/windows/VQSheetHostWindow.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using platform::hotkey::HotKeyService;

namespace {

// Sends the keys through xdotool so the X server delivers them and the global hot-key grab is
// exercised, not Qt's own shortcuts; true only if xdotool exits normally with code 0 within 30 s.
bool pressKeys(const QString& keys) {
  QProcess xdotool;
  xdotool.start("xdotool", {"key", keys});
  return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

// Clicks at the centre of the button's own rect, as a pointer press there would.
void clickButton(VQKORVAButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the signal
// is emitted by hand to reach the controller's handler; a title not in the list fails the test.
void choose(QComboBox* dropdown, const QString& title) {
  const int index = dropdown->findText(title);
  ASSERT_GE(index, 0) << title.toStdString();
  dropdown->setCurrentIndex(index);
  emit dropdown->activated(index);
}

// Polls the top-level widgets until a visible message box named clearCapturesAlert appears, since
// the alert may be shown after the click returns; null means waitUntil gave up.
QMessageBox* openAlert() {
  QMessageBox* found = nullptr;
  const bool shown = korva::test::waitUntil([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->objectName() == "clearCapturesAlert" && box->isVisible()) {
        found = box;
      }
    }
    return found != nullptr;
  });
  return shown ? found : nullptr;
}

// Clicks the button whose text matches exactly; when none matches a failure is recorded, leaving
// the alert open.
void answerAlert(QMessageBox* alert, const QString& text) {
  for (QAbstractButton* button : alert->buttons()) {
    if (button->text() == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

// Takes the addresses the menu hands to the desktop instead of starting a browser or mailer.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Registers this object's open slot for https and mailto, so QDesktopServices::openUrl calls it
  // instead of starting a program; the destructor unregisters both so later code reaches the
  // desktop again.
  UrlCatcher() {
    for (const char* scheme : {"https", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
  }
  ~UrlCatcher() override {
    for (const char* scheme : {"https", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  // Every address received, in the order the menu handed them over.
  QList<QUrl> urls;
 public slots:
  // The slot name must stay "open", as setUrlHandler looks it up by that string.
  void open(const QUrl& url) { urls << url; }
};

class GearMenuTest : public ::testing::Test {
 protected:
  // The menu's sheets are looked at under a window manager, which runs from the start.
  static void SetUpTestSuite() { ASSERT_TRUE(korva::test::editor::startWindowManager()); }
  // Each test starts with no stored shortcut, fresh settings and library instances, and a 400x400
  // window, shown and exposed, that the controller is built with as its parent.
  void SetUp() override {
    VQShortcutHelper::clearShortcut();
    VQUserSettings::resetCurrentInstance();
    VQDataStore::resetCurrentInstance();
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 400);
    m_controller = std::make_unique<VQGearMenuViewController>(m_window.get());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), korva::test::kWindowWaitMs));
  }
  void TearDown() override {
    // Drops the shortcut action, whose lambda may capture a finished test's locals, and releases
    // the stored shortcut so the next test can grab keys.
    VQShortcutHelper::setShortcutAction(nullptr);
    VQShortcutHelper::clearShortcut();
  }

  std::unique_ptr<QWidget> m_window;
  std::unique_ptr<VQGearMenuViewController> m_controller;
};

}  // namespace

TEST_F(GearMenuTest, ChosenShortcutIsStoredGrabbedAndShownAgain) {
  QComboBox* dropdown = m_controller->shortcutDropdown();
  // 37 entries: the Shortcut placeholder at index 0 and 36 key choices after it.
  ASSERT_EQ(dropdown->count(), 37);
  EXPECT_EQ(dropdown->itemText(0), "Shortcut");
  EXPECT_EQ(dropdown->currentIndex(), 0);

  int presses = 0;
  VQShortcutHelper::setShortcutAction([&] { ++presses; });
  // Choosing Ctrl+Alt+D stores the D key code with kCommandModifier, the flag that stands for
  // Ctrl+Alt here, and registers the global grab; the real key press through xdotool then runs the
  // action once.
  choose(dropdown, "Ctrl+Alt+D");
  ASSERT_TRUE(VQShortcutHelper::isShortcutSet());
  const auto stored = VQShortcutHelper::getShortcut();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->keyCode, VQShortcutHelper::charToKeyCode('d'));
  EXPECT_EQ(stored->modifierFlags, VQShortcutHelper::Shortcut::kCommandModifier);
  EXPECT_EQ(VQShortcutHelper::getShortcutString(), "CTRL+ALT+D");
  ASSERT_TRUE(pressKeys("ctrl+alt+d"));
  ASSERT_TRUE(korva::test::waitUntil([&] { return presses == 1; }));

  // A digit is the main row's key; a menu made later (next launch) shows the stored choice.
  choose(dropdown, "Ctrl+Alt+5");
  ASSERT_TRUE(pressKeys("ctrl+alt+5"));
  ASSERT_TRUE(korva::test::waitUntil([&] { return presses == 2; }));
  VQGearMenuViewController reopened;
  EXPECT_EQ(reopened.shortcutDropdown()->currentText(), "Ctrl+Alt+5");

  // The placeholder removes the stored key and the grab: another program can take the key now.
  choose(dropdown, "Shortcut");
  EXPECT_FALSE(VQShortcutHelper::isShortcutSet());
  EXPECT_FALSE(HotKeyService::shared().isRegistered(VQShortcutHelper::kHotKeyName));
  // A second HotKeyService can register the same key here because the menu's grab was released.
  HotKeyService other;
  EXPECT_EQ(
      other.registerHotKey(
          "x", {VQShortcutHelper::charToKeyCode('5'), VQShortcutHelper::Shortcut::kCommandModifier}, [] {}),
      HotKeyService::Status::Registered);
}

TEST_F(GearMenuTest, ShortcutThatCannotBeGrabbedFallsBackToThePlaceholder) {
  // Another service holds Ctrl+Alt+K first, so choosing it cannot be grabbed: the dropdown falls
  // back to the placeholder and the earlier Ctrl+Alt+J is not kept either, neither stored nor
  // registered.
  HotKeyService other;
  ASSERT_EQ(
      other.registerHotKey(
          "x", {VQShortcutHelper::charToKeyCode('k'), VQShortcutHelper::Shortcut::kCommandModifier}, [] {}),
      HotKeyService::Status::Registered);
  VQShortcutHelper::setShortcutAction([] {});
  choose(m_controller->shortcutDropdown(), "Ctrl+Alt+J");
  ASSERT_TRUE(VQShortcutHelper::isShortcutSet());

  choose(m_controller->shortcutDropdown(), "Ctrl+Alt+K");
  EXPECT_EQ(m_controller->shortcutDropdown()->currentIndex(), 0);
  EXPECT_FALSE(VQShortcutHelper::isShortcutSet());
  EXPECT_FALSE(HotKeyService::shared().isRegistered(VQShortcutHelper::kHotKeyName));
}

TEST_F(GearMenuTest, StoredShortcutThatCannotBeReadShowsThePlaceholder) {
  // Stored bytes that do not decode as a shortcut read as none: the shortcut string is null and a
  // new menu selects the placeholder.
  platform::defaults::UserDefaults::standard().setData(VQShortcutHelper::kShortcutDefaultsKey, "garbage");
  VQGearMenuViewController menu;
  EXPECT_TRUE(VQShortcutHelper::getShortcutString().isNull());
  EXPECT_EQ(menu.shortcutDropdown()->currentIndex(), 0);
}

TEST_F(GearMenuTest, CursorCheckboxSetsAndSavesBothOptions) {
  // One checkbox drives both the cursor and the clicks options; the click lands 8 px from its left
  // edge at mid height.
  VQKORVACheckboxButton* checkbox = m_controller->captureCursorCheckbox();
  EXPECT_FALSE(checkbox->isChecked());
  for (bool expected : {true, false}) {
    QTest::mouseClick(checkbox, Qt::LeftButton, Qt::NoModifier, QPoint(8, checkbox->height() / 2));
    ASSERT_EQ(checkbox->isChecked(), expected);
    // Re-reading the settings from the file after each click shows both options were saved, not
    // only set in memory.
    VQUserSettings::resetCurrentInstance();  // read back from the file
    EXPECT_EQ(VQUserSettings::getCurrentInstance().captureMouseCursor(), expected);
    EXPECT_EQ(VQUserSettings::getCurrentInstance().captureMouseClicks(), expected);
  }
}

TEST_F(GearMenuTest, WatermarkBrowseAndRemove) {
  const QString png = korva::test::scratchDir() + "/logo.png";
  QImage logo(16, 16, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(png));

  QUrl answer;  // what the file panel hands back; empty = cancelled
  // Stands in for the file panel; it hands back whatever answer holds at the time of each click.
  m_controller->setWatermarkFileChooser(
      [&](QWidget*, std::function<void(const QUrl&)> done) { done(answer); });

  // An empty URL acts as a cancel: nothing is set and the row keeps its Browse state.
  m_controller->chooseWatermarkButton()->click();
  EXPECT_FALSE(VQUserSettings::getCurrentInstance().watermarkIsSet());
  EXPECT_EQ(m_controller->watermarkFileLabel()->text(), "Choose a file:");
  EXPECT_EQ(m_controller->chooseWatermarkButton()->text(), "Browse");

  // A chosen file is copied: the setting points at a copy in another place, the label shows the
  // file name, and the button becomes Remove.
  answer = QUrl::fromLocalFile(png);
  m_controller->chooseWatermarkButton()->click();
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  ASSERT_TRUE(settings.watermarkIsSet());
  const QString copy = settings.watermarkURL().toLocalFile();
  EXPECT_TRUE(QFile::exists(copy));
  EXPECT_NE(copy, png);
  EXPECT_EQ(m_controller->watermarkFileLabel()->text(), "logo.png");
  EXPECT_EQ(m_controller->chooseWatermarkButton()->text(), "Remove");
  // A menu made later shows the same row.
  VQGearMenuViewController reopened;
  EXPECT_EQ(reopened.watermarkFileLabel()->text(), "logo.png");

  // Remove clears the setting and deletes the copy only; the chosen original stays.
  m_controller->chooseWatermarkButton()->click();
  EXPECT_FALSE(settings.watermarkIsSet());
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_TRUE(QFile::exists(png));
  EXPECT_EQ(m_controller->watermarkFileLabel()->text(), "Choose a file:");
  EXPECT_EQ(m_controller->chooseWatermarkButton()->text(), "Browse");
}

// The rows line up, a long watermark name ends in "…" with the whole name as the tooltip, and the
// hot-key list scrolls at a reasonable height.
TEST_F(GearMenuTest, RowsLineUpLongNamesAreElidedAndTheHotKeyListScrolls) {
  QWidget* view = m_controller->view();
  // The checkbox's left edge lines up with the dropdown and the label, and its right edge stays
  // within the dropdown's.
  auto* checkbox = view->findChild<QWidget*>("captureCursorCheckbox");
  ASSERT_NE(checkbox, nullptr);
  EXPECT_EQ(checkbox->x(), m_controller->shortcutDropdown()->x());
  EXPECT_EQ(checkbox->x(), m_controller->watermarkFileLabel()->x());
  EXPECT_LE(checkbox->geometry().right(), m_controller->shortcutDropdown()->geometry().right());

  const QString name = "a-watermark-with-a-very-long-name-that-cannot-fit-in-the-row.png";
  const QString png = korva::test::scratchDir() + "/" + name;
  QImage logo(16, 16, QImage::Format_ARGB32);
  logo.fill(Qt::red);
  ASSERT_TRUE(logo.save(png));
  m_controller->setWatermarkFileChooser(
      [&](QWidget*, std::function<void(const QUrl&)> done) { done(QUrl::fromLocalFile(png)); });
  m_controller->chooseWatermarkButton()->click();
  QLabel* label = m_controller->watermarkFileLabel();
  // QChar 0x2026 is the horizontal ellipsis; the text before it must be a prefix of the full name,
  // and the whole text must fit the label's width.
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  EXPECT_TRUE(name.startsWith(label->text().chopped(1)));
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
  EXPECT_EQ(label->toolTip(), name);

  QComboBox* dropdown = m_controller->shortcutDropdown();
  // The popup is its own window; with 37 entries it must stay at most 400 high and the list must
  // need scrolling.
  dropdown->showPopup();
  QWidget* popup = dropdown->view()->window();
  ASSERT_TRUE(korva::test::waitUntil([&] { return popup->isVisible(); }));
  EXPECT_LE(popup->height(), 400);
  EXPECT_GT(dropdown->view()->verticalScrollBar()->maximum(), 0);
  dropdown->hidePopup();
  korva::test::ui::saveForReview(view, "gear-menu-long-watermark");

  // Removing the watermark clears the tooltip as well.
  m_controller->chooseWatermarkButton()->click();
  EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(GearMenuTest, ClearCapturesAsksFirst) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  QStringList movies;
  // Two real movies are added to the library, so clearing can be seen both in the record count and
  // in the files.
  for (int i = 0; i < 2; ++i) {
    const QUrl url = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
    QString error;
    ASSERT_TRUE(korva::test::makeTestMovie(url.toLocalFile(), {}, &error)) << error.toStdString();
    store.addRecording(VQRecording::recordingWithURL(url));
    movies << url.toLocalFile();
  }

  clickButton(m_controller->clearCapturesButton());
  QMessageBox* alert = openAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "Clear Captures?");
  EXPECT_EQ(alert->informativeText(), "Are you sure you want to delete all your captures?");
  // The alert is parented to the window the controller was built in.
  EXPECT_EQ(alert->parentWidget(), m_window.get());
  answerAlert(alert, "Cancel");
  // Pending events are run before counting, so anything Cancel set off would already have taken
  // effect.
  korva::test::drainEvents();
  EXPECT_EQ(store.recordingsCount(), 2);

  clickButton(m_controller->clearCapturesButton());
  alert = openAlert();
  ASSERT_NE(alert, nullptr);
  answerAlert(alert, "Yes");
  // Deletion may finish after the click, so the count is polled rather than read once.
  ASSERT_TRUE(korva::test::waitUntil([&] { return store.recordingsCount() == 0; }));
  for (const QString& movie : movies) {
    EXPECT_FALSE(QFile::exists(movie)) << movie.toStdString();
  }
}

// A clicked row stays lit while the pointer rests on it, and goes dark when the pointer leaves: the
// display's own pointer, moved and clicked with xdotool.
TEST_F(GearMenuTest, AClickedRowKeepsItsHoverLookWhileThePointerStays) {
  using korva::test::ui::near;
  // Catches the rate and contact addresses so clicking the rows starts no browser or mailer.
  UrlCatcher desktop;
  const auto fillOf = [](VQKORVAButton* row) {
    // Samples the rendered fill 5 px in from the left at mid height, a point inside the row's
    // background.
    return korva::test::ui::render(row).pixelColor(5, row->height() / 2);
  };
  const auto movePointerTo = [](QPoint global) {
    korva::test::editor::xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
  };
  // A point near the window's bottom-right corner, checked to lie outside each row, where the
  // pointer is parked between steps.
  const QPoint away = m_window->mapToGlobal(QPoint(m_window->width() - 2, m_window->height() - 2));
  VQKORVAButton* rows[] = {m_controller->rateUsButton(), m_controller->contactUsButton()};
  for (VQKORVAButton* row : rows) {
    SCOPED_TRACE(row->titleText().toStdString());
    ASSERT_FALSE(row->geometry().contains(m_window->mapFromGlobal(away)));
    movePointerTo(away);
    ASSERT_TRUE(korva::test::waitUntil([&] { return !row->isHovered(); }));
    // near with tolerance 1 allows for rounding in the rendered colour.
    EXPECT_PRED3(near, fillOf(row), row->backgroundColor(), 1);
    movePointerTo(row->mapToGlobal(row->rect().center()));
    ASSERT_TRUE(korva::test::waitUntil([&] { return row->isHovered(); }));
    EXPECT_PRED3(near, fillOf(row), row->hoveredBackgroundColor(), 1);
    const qsizetype opened = desktop.urls.size();
    // The click comes from the X pointer, so the row gets real enter, press and release events
    // rather than synthetic ones.
    korva::test::editor::xdotool({"click", "1"});
    ASSERT_TRUE(korva::test::waitUntil([&] { return desktop.urls.size() == opened + 1; }));
    // Waits 200 ms after the address arrives so any later repaint or state change has run before
    // the row is checked as still hovered.
    korva::test::drainEvents(std::chrono::milliseconds(200));
    EXPECT_TRUE(row->isHovered());
    EXPECT_PRED3(near, fillOf(row), row->hoveredBackgroundColor(), 1);
    movePointerTo(away);
    ASSERT_TRUE(korva::test::waitUntil([&] { return !row->isHovered(); }));
    EXPECT_PRED3(near, fillOf(row), row->backgroundColor(), 1);
  }
  // The rate row opened an https address and the contact row a mailto address, in that order.
  ASSERT_EQ(desktop.urls.size(), 2);
  EXPECT_EQ(desktop.urls[0].scheme(), "https");
  EXPECT_EQ(desktop.urls[1].scheme(), "mailto");
}

// The window manager's frame widths around a window, as it announces them ("l, r, t, b").
QString frameExtents(QWidget* window) {
  // Looked up by the native window id; an empty result means the manager has not announced the
  // extents yet.
  return korva::test::desktop::frameExtents(QString::number(window->winId()));
}

// The menu's dialogs on the window that carries its sheets, under a window manager: each is a sheet
// like every other, without a frame of the manager's, hanging from the window's top centre and
// following it.
TEST(GearMenuSheets, HangFromTheirWindowWithoutAFrame) {
  ASSERT_TRUE(korva::test::editor::startWindowManager());
  // Settings are reset so the watermark row starts at Browse and its button opens the file dialog;
  // rejecting that dialog must leave no watermark, checked at the end.
  VQUserSettings::resetCurrentInstance();
  VQSheetHostWindow host;
  host.resize(640, 460);
  host.move(200, 150);
  VQGearMenuViewController controller;
  // Dialogs are shown as sheets of host instead of as plain child windows.
  controller.setSheetWindow(&host);
  host.show();
  ASSERT_TRUE(
      korva::test::waitUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }));

  // Returns the first visible top-level dialog that matches accepts, or null.
  const auto visibleDialog = [](const auto& matches) -> QDialog* {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (dialog != nullptr && dialog->isVisible() && matches(dialog)) {
        return dialog;
      }
    }
    return nullptr;
  };
  const struct {
    const char* name;
    std::function<void()> open;
    std::function<bool(QDialog*)> matches;
  } sheets[] = {
      {"clear captures", [&] { clickButton(controller.clearCapturesButton()); },
       [](QDialog* dialog) { return dialog->objectName() == "clearCapturesAlert"; }},
      {"watermark file", [&] { controller.chooseWatermarkButton()->click(); },
       [](QDialog* dialog) { return qobject_cast<QFileDialog*>(dialog) != nullptr; }},
  };
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    // The host is moved back before each sheet so both start from the same place.
    host.move(200, 150);
    sheet.open();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(korva::test::waitUntil([&] { return (dialog = visibleDialog(sheet.matches)) != nullptr; }));
    // The host records the open dialog as its attached sheet.
    EXPECT_EQ(host.attachedSheet(), dialog);
    ASSERT_TRUE(korva::test::waitUntil([&] { return !frameExtents(dialog).isEmpty(); }));
    // Zero on all four sides: the window manager draws no frame around the sheet.
    EXPECT_EQ(frameExtents(dialog), "0, 0, 0, 0");
    // The dialog's top-left must sit at the top of the host's frame and be centred across it: for
    // a frame 640 wide at x 200 and a dialog 300 wide, that is x = 200 + (640 - 300) / 2 = 370.
    const auto hangsFromHost = [&] {
      const QRect frame = host.frameGeometry();
      return dialog->frameGeometry().topLeft() ==
             QPoint(frame.x() + (frame.width() - dialog->frameGeometry().width()) / 2, frame.y());
    };
    EXPECT_TRUE(korva::test::waitUntil(hangsFromHost));
    // Moving the host must carry the dialog along with it.
    host.move(260, 220);
    EXPECT_TRUE(korva::test::waitUntil(hangsFromHost))
        << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
    // Rejecting closes the dialog, and the host must detach it before the next pass.
    dialog->reject();
    ASSERT_TRUE(korva::test::waitUntil([&] { return host.attachedSheet() == nullptr; }));
  }
  EXPECT_FALSE(VQUserSettings::getCurrentInstance().watermarkIsSet());
}

TEST(GearMenuContact, MailAddressWithEncodedSubject) {
  // The contact address is a mailto URL whose fully decoded query is a Subject line carrying a
  // version and mentioning Linux.
  const QUrl url = VQGearMenuViewController::contactURL();
  ASSERT_FALSE(url.isEmpty());
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), "support@korva.example");
  const QString subject = url.query(QUrl::FullyDecoded);
  EXPECT_TRUE(subject.startsWith("Subject=Feedback for KORVA Capture (Version ")) << subject.toStdString();
  EXPECT_TRUE(subject.contains(", Linux ")) << subject.toStdString();
  EXPECT_TRUE(subject.endsWith(")")) << subject.toStdString();
  // Nothing of the subject is left unencoded in the address handed to the mail program.
  const QString encoded = url.toString(QUrl::FullyEncoded);
  EXPECT_FALSE(encoded.contains(' '));
  EXPECT_TRUE(encoded.contains("Subject=Feedback%20for%20KORVA%20Capture%20%28Version%20"))
      << encoded.toStdString();
}

namespace {

// Sets the environment the desktop's launcher is looked up in for the scope's life: no launcher on
// the search path and no browser named, as on a system without a mail program.
class NoLauncherEnvironment {
 public:
  // Records whether each variable was set and its value, unsets it, then points PATH at an empty
  // directory so no launcher program can be found.
  NoLauncherEnvironment() {
    for (const char* name : kNames) {
      m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
      qunsetenv(name);
    }
    const QString empty = korva::test::scratchDir() + "/no-programs";
    QDir().mkpath(empty);
    qputenv("PATH", QFile::encodeName(empty));
  }
  // Puts each variable back, set or unset as it was, so later tests keep their search path.
  ~NoLauncherEnvironment() {
    for (const auto& [name, set, value] : m_saved) {
      if (set) {
        qputenv(name, value);
      } else {
        qunsetenv(name);
      }
    }
  }

 private:
  // PATH is saved with the others so the constructor's overwrite of it is undone too.
  static constexpr const char* kNames[] = {"PATH", "BROWSER", "DEFAULT_BROWSER"};
  QList<std::tuple<const char*, bool, QByteArray>> m_saved;
};

}  // namespace

// Contact hands its address to the desktop; where nothing can open it, an alert on the window carrying
// the menu's sheets says so and names the support address, and nothing else shows when it opens.
TEST(GearMenuContact, SaysWhenNoMailProgramCanBeOpened) {
  ASSERT_TRUE(korva::test::editor::startWindowManager());
  VQUserSettings::resetCurrentInstance();
  VQSheetHostWindow host;
  host.resize(640, 460);
  VQGearMenuViewController controller;
  controller.setSheetWindow(&host);
  host.show();
  ASSERT_TRUE(
      korva::test::waitUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }));

  // Runs with, without, and again with a mail program, so the last pass checks that after the
  // failure alert is dismissed a handled address shows no alert.
  for (const bool mailProgram : {true, false, true}) {
    SCOPED_TRACE(mailProgram ? "a mail program takes the address" : "no mail program");
    // Only one of the two is engaged per pass; each is destroyed at the end of the iteration,
    // taking back the handlers or restoring the environment.
    std::optional<UrlCatcher> desktop;
    std::optional<NoLauncherEnvironment> bare;
    if (mailProgram) {
      desktop.emplace();
    } else {
      bare.emplace();
    }
    clickButton(controller.contactUsButton());
    if (mailProgram) {
      // The handler is called within the click itself, so the address is already there without
      // waiting.
      ASSERT_EQ(desktop->urls.size(), 1);
      EXPECT_EQ(desktop->urls[0], VQGearMenuViewController::contactURL());
      korva::test::drainEvents();
      EXPECT_EQ(host.attachedSheet(), nullptr);
      continue;
    }
    QMessageBox* alert = nullptr;
    // The alert appears as the host's attached sheet and may come after the click returns, so it
    // is polled.
    ASSERT_TRUE(korva::test::waitUntil(
        [&] { return (alert = qobject_cast<QMessageBox*>(host.attachedSheet())) != nullptr; }));
    EXPECT_EQ(alert->objectName(), "noMailProgramAlert");
    EXPECT_EQ(alert->text(), "No mail program could be opened.");
    EXPECT_TRUE(alert->informativeText().contains("support@korva.example"))
        << alert->informativeText().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert, korva::test::kWindowWaitMs));
    korva::test::ui::saveForReview(alert, "gear-menu-no-mail-program");
    ASSERT_NE(alert->button(QMessageBox::Ok), nullptr);
    // OK dismisses the alert, and the host must then have no sheet attached.
    alert->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(korva::test::waitUntil([&] { return host.attachedSheet() == nullptr; }));
  }
}

#include "VQGearMenuViewControllerTest.moc"
