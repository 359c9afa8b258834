#include "app/core/VQFileManager.h"
#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/VQShellHooks.h"
#include "captions/model/VQTimedCaption.h"
#include "capture/window/VQCaptureWindow.h"
#include "capture/window/VQCaptureWindowController.h"
#include "editor/window/VQEditorWindow.h"
#include "platform/config/ServiceSettings.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/defaults/UserDefaults.h"

#include "tests/app/core/FakeCaptureWindowController.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

using korva::test::waitUntil;

QAction* menuItem(AppDelegate& delegate, const char* name) {
  return delegate.menuWindow()->menuBar()->findChild<QAction*>(name);
}

QByteArray settingsFile() {
  QFile file(platform::defaults::UserDefaults::standard().filePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AppDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VQMasterAppController::resetCurrentInstance();
    VQUserSettings::resetCurrentInstance();
    VQMasterAppHooks hooks;
    hooks.makeCaptureWindowController = [this] {
      auto controller = std::make_unique<FakeCaptureWindowController>(log);
      capture = controller.get();
      return controller;
    };
    hooks.saveLibrary = [this] { ++librarySaves; };
    hooks.showAcknowledgements = [this] { *log << "showAcknowledgements"; };
    VQMasterAppController::setHooks(std::move(hooks));
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    log->clear();
  }
  void TearDown() override {
    delegate.reset();
    VQMasterAppController::resetCurrentInstance();
    VQMasterAppController::setHooks({});
    VQUserSettings::resetCurrentInstance();
  }

  std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
  FakeCaptureWindowController* capture = nullptr;
  int librarySaves = 0;
  std::unique_ptr<AppDelegate> delegate;
};

// A broken service setting is reported in the log when the program starts, naming the file.
class BrokenSettingsLaunchTest : public AppDelegateTest {
 protected:
  void SetUp() override {
    m_config = korva::test::scratchDir() + "/broken-service.conf";
    QFile file(m_config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[api]\nuserEndpoint=http://api.korva.example/v1/user/\n");
    file.close();
    qputenv("KORVA_CAPTURE_SERVICE_CONFIG", m_config.toUtf8());
    platform::config::ServiceSettings::reloadShared();
    AppDelegateTest::SetUp();
  }
  void TearDown() override {
    AppDelegateTest::TearDown();
    qunsetenv("KORVA_CAPTURE_SERVICE_CONFIG");
    platform::config::ServiceSettings::reloadShared();
  }
  QString m_config;
};

TEST_F(BrokenSettingsLaunchTest, TheLogNamesTheBrokenSettingAtStart) {
  QFile log(platform::crashlog::logFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("api/userEndpoint")) << text.toStdString();
  EXPECT_TRUE(text.contains(m_config)) << text.toStdString();
}

TEST_F(AppDelegateTest, LaunchShowsTheMainMenuWithTheVersion) {
  ASSERT_NE(delegate->menuWindow(), nullptr);
  EXPECT_TRUE(delegate->menuWindow()->isVisible());
  EXPECT_EQ(delegate->appVersionMenuItem()->text(), "Version 1.0.0");
  QStringList titles;
  for (QAction* menu : delegate->menuWindow()->menuBar()->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      if (!item->isSeparator()) {
        titles << item->text();
      }
    }
  }
  EXPECT_EQ(titles, (QStringList{"Version 1.0.0", "Acknowledgements", "Preferences...", "Quit KORVA Capture",
                                 "New Window", "Close Window", "Minimize"}));
  // The crash log is running, and the registered default answers without being stored.
  EXPECT_TRUE(platform::defaults::UserDefaults::standard().boolForKey("NSApplicationCrashOnExceptions"));
  EXPECT_FALSE(settingsFile().contains("NSApplicationCrashOnExceptions"));
}

// Every menu shows in the menu window's bar (none behind the overflow button) and the title has room.
TEST_F(AppDelegateTest, TheMenuWindowIsWideEnoughForItsMenusAndTitle) {
  QMainWindow* window = delegate->menuWindow();
  ASSERT_TRUE(korva::test::waitUntil([&] { return window->isVisible(); }));
  QMenuBar* bar = window->menuBar();
  for (QAction* menu : bar->actions()) {
    const QRect at = bar->actionGeometry(menu);
    EXPECT_TRUE(!at.isEmpty() && bar->rect().contains(at)) << menu->text().toStdString();
  }
  EXPECT_GE(window->width(), window->fontMetrics().horizontalAdvance(window->windowTitle()) + 120);
  korva::test::ui::saveForReview(window, "menu-window");
}

TEST_F(AppDelegateTest, MenuCommandsReachTheCaptureWindowAndAcknowledgements) {
  menuItem(*delegate, "preferencesMenuItem")->trigger();
  menuItem(*delegate, "acknowledgementsMenuItem")->trigger();
  menuItem(*delegate, "newWindowMenuItem")->trigger();
  EXPECT_EQ(*log, (QStringList{"openGearMenu", "showAcknowledgements", "deminiaturize"}));
}

TEST_F(AppDelegateTest, CloseWindowAndMinimizeActOnlyOnTheirWindows) {
  VQCaptureWindow captureWindow;
  VQEditorWindow editor;
  QWidget other;
  struct Case {
    QWidget* key;
    const char* command;
    QStringList expected;
    bool editorClosed;
    // The command is chosen in the menu window, which becomes the active one first.
    bool fromMenuWindow = false;
  } cases[] = {
      {&captureWindow, "closeWindowMenuItem", {"miniaturize"}, false},
      {&captureWindow, "minimizeMenuItem", {"miniaturize"}, false},
      {&editor, "minimizeMenuItem", {}, false},
      {&other, "closeWindowMenuItem", {}, false},
      {&other, "minimizeMenuItem", {}, false},
      {&editor, "closeWindowMenuItem", {}, true},
      {&captureWindow, "closeWindowMenuItem", {"miniaturize"}, false, true},
      {&captureWindow, "minimizeMenuItem", {"miniaturize"}, false, true},
      {&other, "minimizeMenuItem", {}, false, true},
      {&editor, "closeWindowMenuItem", {}, true, true},
  };
  for (const Case& c : cases) {
    log->clear();
    for (QWidget* window : {static_cast<QWidget*>(&captureWindow), static_cast<QWidget*>(&editor), &other}) {
      window->show();
    }
    QApplication::setActiveWindow(c.key);
    ASSERT_TRUE(korva::test::waitUntil([&] { return QApplication::activeWindow() == c.key; }));
    if (c.fromMenuWindow) {
      QApplication::setActiveWindow(delegate->menuWindow());
      ASSERT_TRUE(
          korva::test::waitUntil([&] { return QApplication::activeWindow() == delegate->menuWindow(); }));
    }
    menuItem(*delegate, c.command)->trigger();
    EXPECT_EQ(*log, c.expected) << c.command << " from the menu window: " << c.fromMenuWindow;
    EXPECT_EQ(!editor.isVisible(), c.editorClosed)
        << c.command << " from the menu window: " << c.fromMenuWindow;
    EXPECT_TRUE(captureWindow.isVisible());
  }
}

// A quit refused while busy touches nothing; the next one, once idle, saves and cleans up once.
TEST_F(AppDelegateTest, QuitIsRefusedWhileBusyAndPreparedOnceWhenIdle) {
  const QUrl temp = VQFileManager::getCurrentInstance().makeTempFileWithExtension("mp4");
  QFile file(temp.toLocalFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  VQUserSettings::getCurrentInstance().setKorvaUsername("saved-at-quit");
  const QByteArray settingsBefore = settingsFile();

  bool refusedTouchedNothing = false;
  bool timedOut = false;
  capture->busy = true;
  QTimer::singleShot(0, [&] {
    menuItem(*delegate, "quitMenuItem")->trigger();
    // Still running: check that nothing was saved or deleted, then quit again when idle.
    QTimer::singleShot(0, [&] {
      refusedTouchedNothing = settingsFile() == settingsBefore && librarySaves == 0 &&
                              QFile::exists(temp.toLocalFile()) &&
                              VQFileManager::getCurrentInstance().tempFiles().contains(temp.toLocalFile());
      capture->busy = false;
      VQMasterAppController::getCurrentInstance().terminateApp();
    });
  });
  QTimer::singleShot(30000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  const int status = QApplication::exec();

  EXPECT_FALSE(timedOut);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(refusedTouchedNothing);
  EXPECT_EQ(librarySaves, 1);
  EXPECT_TRUE(platform::defaults::UserDefaults(platform::defaults::UserDefaults::standard().filePath())
                  .stringForKey("korvaUsername") == "saved-at-quit");
  EXPECT_FALSE(QFile::exists(temp.toLocalFile()));
  EXPECT_TRUE(VQFileManager::getCurrentInstance().tempFiles().isEmpty());

  // Asking again prepares nothing twice.
  EXPECT_TRUE(delegate->handleTerminationRequest());
  EXPECT_EQ(librarySaves, 1);
}

// The real program's shell with one clip in its library, for quits while the disk refuses the library
// (a file-size limit stands in for a full disk). A temporary file tells whether the program quit:
// quitting deletes it.
class AppDelegateQuitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VQMasterAppController::resetCurrentInstance();
    VQUserSettings::resetCurrentInstance();
    VQDataStore::resetCurrentInstance();
    VQMasterAppController::setHooks(makeShellHooks());
    delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    controller = dynamic_cast<VQCaptureWindowController*>(
        VQMasterAppController::getCurrentInstance().captureWindowController());
    ASSERT_NE(controller, nullptr);

    VQDataStore& store = VQDataStore::getCurrentInstance();
    recording = std::make_shared<VQRecording>();
    recording->setEditParameters(std::make_shared<VQEditParameters>());
    store.addRecording(recording);
    archive = store.getArchiveFileURL().toLocalFile();
    ASSERT_FALSE(archiveBytes().isEmpty());
    temp = VQFileManager::getCurrentInstance().makeTempFileWithExtension("mp4").toLocalFile();
    QFile file(temp);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    limited = unlimited;
    limited.rlim_cur = 64;
  }

  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &unlimited);
    delegate.reset();
    VQMasterAppController::resetCurrentInstance();
    VQMasterAppController::setHooks({});
    VQUserSettings::resetCurrentInstance();
    VQDataStore::resetCurrentInstance();
  }

  QByteArray archiveBytes() const {
    QFile file(archive);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static std::shared_ptr<VQTimedCaption> caption(const QString& text) {
    return std::make_shared<VQTimedCaption>(QSizeF(160, 100), platform::media::MediaTime(1, 1), text,
                                            platform::media::MediaTime::zero(),
                                            platform::media::MediaTime(1, 2));
  }
  // Quits from the menu; the question asked, or null when none came.
  QMessageBox* askedAtQuit() {
    menuItem(*delegate, "quitMenuItem")->trigger();
    return waitUntil([&] { return controller->quitWithUnsavedLibraryQuestion() != nullptr; })
               ? controller->quitWithUnsavedLibraryQuestion()
               : nullptr;
  }
  // Runs `steps` inside the program's event loop; the loop's exit status, or -1 when it did not end.
  int run(const std::function<void()>& steps) {
    bool timedOut = false;
    QTimer::singleShot(0, steps);
    QTimer::singleShot(120000, [&] {
      timedOut = true;
      QCoreApplication::exit(1);
    });
    const int status = QApplication::exec();
    setrlimit(RLIMIT_FSIZE, &unlimited);
    return timedOut ? -1 : status;
  }

  std::unique_ptr<AppDelegate> delegate;
  VQCaptureWindowController* controller = nullptr;
  std::shared_ptr<VQRecording> recording;
  QString archive;
  QString temp;
  rlimit unlimited{};
  rlimit limited{};
};

// A quit the user asks for while the disk refuses the library does not lose the last edit silently: a
// question on the capture window names the archive and the reason. Cancel (the default, and Escape)
// keeps the program, which goes on trying, so the edit lands once the disk takes bytes; "Quit Anyway"
// quits as before.
TEST_F(AppDelegateQuitTest, AQuitWhoseLibraryWriteFailsAsksFirst) {
  const QString typed = QStringLiteral("typed just before quitting");
  const QString typedLater = QStringLiteral("typed before quitting anyway");
  const int status = run([&] {
    // The edit is made just before the quit, before any quiet-period write could fail.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    recording->editParameters()->setCaptions({caption(typed)});
    QMessageBox* question = askedAtQuit();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->parentWidget(), controller->window());
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->text(), "The library file could not be saved.");
    EXPECT_TRUE(question->informativeText().contains(archive)) << question->informativeText().toStdString();
    EXPECT_TRUE(question->informativeText().contains("File too large"))
        << question->informativeText().toStdString();
    ASSERT_NE(question->defaultButton(), nullptr);
    EXPECT_EQ(question->defaultButton()->text(), "Cancel");
    EXPECT_EQ(question->escapeButton(), question->defaultButton());
    EXPECT_TRUE(waitUntil([&] { return question->isVisible(); }));
    // The alert the first failure would show says nothing more.
    korva::test::drainEvents();
    EXPECT_EQ(controller->librarySaveFailureAlert(), nullptr);

    // Escape is Cancel: the program stays, the old archive as it was, and the edit lands once the disk
    // takes bytes again.
    QTest::keyClick(question, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return controller->quitWithUnsavedLibraryQuestion() == nullptr; }));
    korva::test::drainEvents();
    EXPECT_TRUE(QFile::exists(temp));
    EXPECT_FALSE(archiveBytes().contains(typed.toUtf8()));
    setrlimit(RLIMIT_FSIZE, &unlimited);
    EXPECT_TRUE(waitUntil([&] { return archiveBytes().contains(typed.toUtf8()); }, std::chrono::seconds(60)));
    EXPECT_TRUE(QFile::exists(temp));

    // Refused again: "Quit Anyway" quits as before.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    recording->editParameters()->setCaptions({caption(typedLater)});
    question = askedAtQuit();
    ASSERT_NE(question, nullptr);
    QPushButton* quitAnyway = nullptr;
    for (QAbstractButton* button : question->buttons()) {
      if (button->text() == "Quit Anyway") quitAnyway = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(quitAnyway, nullptr);
    QTest::mouseClick(quitAnyway, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(temp); }));
    setrlimit(RLIMIT_FSIZE, &unlimited);
  });

  EXPECT_EQ(status, 0);
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_TRUE(archiveBytes().contains(typed.toUtf8()));
  EXPECT_FALSE(archiveBytes().contains(typedLater.toUtf8()));
}

// With every change already in the archive, a quit while the disk refuses writes has nothing to lose:
// it quits without asking, and the archive keeps what it held.
TEST_F(AppDelegateQuitTest, AQuitWithNothingUnsavedQuitsWhateverTheDisk) {
  const QString typed = QStringLiteral("saved long before quitting");
  recording->editParameters()->setCaptions({caption(typed)});
  VQDataStore::getCurrentInstance().saveData();
  const QByteArray saved = archiveBytes();
  ASSERT_TRUE(saved.contains(typed.toUtf8()));
  bool asked = false;
  const int status = run([&] {
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    menuItem(*delegate, "quitMenuItem")->trigger();
    asked = controller->quitWithUnsavedLibraryQuestion() != nullptr;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(QFile::exists(temp));
  EXPECT_EQ(archiveBytes(), saved);
}

}  // namespace
