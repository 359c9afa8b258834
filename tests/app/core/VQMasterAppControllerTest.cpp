/*
 * Drives the master app controller through hooks that each append a word to a shared log, with a
 * fake capture window controller writing into the same list, so tests compare the order of
 * effects. The controller and settings singletons are reset before and after each test, so no
 * launch state carries over. The tests cover hot-key binding on first and later launches, what the
 * hot key does, commands without a window, launch order, the save order at termination, and the
 * version strings.
 */
#include "app/core/VQFileManager.h"
#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "platform/defaults/UserDefaults.h"

#include "tests/app/core/FakeCaptureWindowController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace {

class VQMasterAppControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VQMasterAppController::resetCurrentInstance();
    VQUserSettings::resetCurrentInstance();
  }
  void TearDown() override {
    VQMasterAppController::resetCurrentInstance();
    VQUserSettings::resetCurrentInstance();
  }

  // Hooks that record into the log; the capture window controller is kept reachable through `window`.
  VQMasterAppHooks recordingHooks(bool withWindow = true) {
    VQMasterAppHooks hooks;
    if (withWindow) {
      // The raw pointer is kept before ownership passes to the controller; it stays valid only
      // while that controller lives.
      hooks.makeCaptureWindowController = [this] {
        auto controller = std::make_unique<FakeCaptureWindowController>(log);
        window = controller.get();
        return controller;
      };
    }
    hooks.clearShortcut = [this] { *log << "clearShortcut"; };
    // An empty action is logged as an unbind; keeping the action lets a test press the hot key by
    // calling `shortcut`.
    hooks.setShortcutAction = [this](std::function<void()> action) {
      *log << (action ? "bindShortcut" : "unbindShortcut");
      shortcut = std::move(action);
    };
    hooks.refreshProfile = [this] { *log << "refreshProfile"; };
    hooks.saveLibrary = [this] { *log << "saveLibrary"; };
    hooks.showAcknowledgements = [this] { *log << "showAcknowledgements"; };
    return hooks;
  }

  // Shared so the fake window controller can append to the same list as the hooks.
  std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
  FakeCaptureWindowController* window = nullptr;
  std::function<void()> shortcut;
};

TEST_F(VQMasterAppControllerTest, FirstLaunchClearsTheHotKeyBeforeBindingItLaterLaunchesKeepIt) {
  // Without a stored guid the settings object treats this as a first launch.
  platform::defaults::UserDefaults::standard().removeObjectForKey("userGuid");
  {
    VQMasterAppController first(recordingHooks());
    EXPECT_EQ(*log, (QStringList{"clearShortcut", "bindShortcut"}));
  }
  // Destroying the controller unbinds the hot key.
  EXPECT_EQ(log->last(), "unbindShortcut");
  log->clear();
  // A fresh settings object reads the guid the first launch saved, so this launch is no first
  // launch and only binds.
  VQUserSettings::resetCurrentInstance();
  VQMasterAppController later(recordingHooks());
  EXPECT_EQ(*log, QStringList{"bindShortcut"});
}

TEST_F(VQMasterAppControllerTest, HotKeyRestoresAMiniaturisedWindowAndOtherwiseTogglesCapture) {
  VQMasterAppController controller(recordingHooks());
  ASSERT_TRUE(shortcut);
  log->clear();
  controller.miniaturizeCaptureWindow();
  EXPECT_TRUE(controller.captureWindowIsMiniaturized());
  // The first press restores the miniaturised window; the next, with the window shown, toggles
  // capture.
  shortcut();
  EXPECT_EQ(*log, (QStringList{"miniaturize", "deminiaturize"}));
  EXPECT_FALSE(controller.captureWindowIsMiniaturized());
  shortcut();
  EXPECT_EQ(log->last(), "toggleCapture");
}

TEST_F(VQMasterAppControllerTest, WithoutACaptureWindowEveryWindowCommandDoesNothing) {
  VQMasterAppController controller(recordingHooks(false));
  log->clear();
  // The hot key is bound even without a window, so calling it must simply do nothing.
  shortcut();
  controller.miniaturizeCaptureWindow();
  controller.deminiaturizeCaptureWindow();
  controller.openGearMenu();
  EXPECT_FALSE(controller.captureWindowIsMiniaturized());
  EXPECT_TRUE(log->isEmpty());
  controller.launchApp();
  // Launching still refreshes the profile when no window exists.
  EXPECT_EQ(*log, QStringList{"refreshProfile"});
}

TEST_F(VQMasterAppControllerTest, LaunchShowsTheCaptureWindowThenRefreshesTheProfile) {
  VQMasterAppController controller(recordingHooks());
  log->clear();
  controller.launchApp();
  controller.openGearMenu();
  controller.openAcknowledgementsWindow();
  EXPECT_EQ(*log, (QStringList{"showWindow", "refreshProfile", "openGearMenu", "showAcknowledgements"}));
}

// Settings reach the disk before the library is written, and temporary files go last.
TEST_F(VQMasterAppControllerTest, TerminationSavesSettingsThenLibraryThenDeletesTempFiles) {
  VQMasterAppHooks hooks = recordingHooks();
  const QUrl temp = VQFileManager::getCurrentInstance().makeTempFileWithExtension("mp4");
  QFile file(temp.toLocalFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  bool settingsSavedFirst = false;
  bool tempStillThere = false;
  hooks.saveLibrary = [&] {
    // A separate defaults object reads the file from disk, so this shows whether settings were
    // written before the library save ran.
    settingsSavedFirst =
        platform::defaults::UserDefaults(platform::defaults::UserDefaults::standard().filePath())
            .stringForKey("korvaUsername") == "plain-setter";
    // Still present here, so temporary files are deleted after the library is saved.
    tempStillThere = QFile::exists(temp.toLocalFile());
  };
  VQMasterAppController controller(std::move(hooks));
  VQUserSettings::getCurrentInstance().setKorvaUsername("plain-setter");
  controller.prepareForTermination();
  EXPECT_TRUE(settingsSavedFirst);
  EXPECT_TRUE(tempStillThere);
  EXPECT_FALSE(QFile::exists(temp.toLocalFile()));
  EXPECT_TRUE(VQFileManager::getCurrentInstance().tempFiles().isEmpty());
}

TEST_F(VQMasterAppControllerTest, VersionStrings) {
  EXPECT_EQ(VQMasterAppController::getAppVersion(), "1.0.0");
  // The OS version must be just major.minor, for example "6.8".
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+$").match(VQMasterAppController::getOSVersion()).hasMatch())
      << VQMasterAppController::getOSVersion().toStdString();
}

}  // namespace
