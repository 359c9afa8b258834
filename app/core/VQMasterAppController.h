#pragma once

#include "app/core/VQCaptureWindowControlling.h"

#include <QString>

#include <functional>
#include <memory>

// The pieces the master controller plugs together. Whoever starts the program fills them in before
// the first getCurrentInstance(); any left empty does nothing.
struct VQMasterAppHooks {
  // Makes the capture window's controller (its window is not loaded yet).
  std::function<std::unique_ptr<VQCaptureWindowControlling>()> makeCaptureWindowController;
  // The capture hot key: remove the stored shortcut; bind the action run when it is pressed.
  std::function<void()> clearShortcut;
  std::function<void(std::function<void()>)> setShortcutAction;
  // Refreshes the logged-in profile in the background (nothing when no one is logged in).
  std::function<void()> refreshProfile;
  // Writes the whole library archive.
  std::function<void()> saveLibrary;
  // Before a quit the user asked for: writes the library archive once. When the write fails, asks the
  // user whether to quit without it and returns false; `quitAnyway` is called if they choose to.
  // True when the quit may go on at once.
  std::function<bool(std::function<void()> quitAnyway)> saveLibraryBeforeQuit;
  // Shows the acknowledgements window, made on first use and kept.
  std::function<void()> showAcknowledgements;
};

// The single application controller: owns the capture window's controller, runs the capture hot
// key's action and the preparation for quitting. Main thread only.
class VQMasterAppController {
 public:
  // Must be called before the first getCurrentInstance() to take effect.
  static void setHooks(VQMasterAppHooks hooks);
  static VQMasterAppController& getCurrentInstance();
  // Tests: forget the current instance (and its capture window controller).
  static void resetCurrentInstance();
  // Whether the single instance has been made (windows made before it, as in tests, ask first).
  static bool hasCurrentInstance();

  explicit VQMasterAppController(VQMasterAppHooks hooks);
  ~VQMasterAppController();

  VQCaptureWindowControlling* captureWindowController() const { return m_captureWindowController.get(); }

  // Shows the capture window, then starts the profile refresh.
  void launchApp();
  // Asks the application to quit; the quit guard and the preparation run as for any other quit.
  void terminateApp();
  // The user asked to quit (a menu, a window's close button): as terminateApp(), but the quit may
  // first ask the user (confirmQuit).
  void requestQuitFromUser();
  // Whether the quit being decided now is one the user asked for.
  bool quitRequestedByUser() const { return m_quitRequestedByUser; }
  // Writes the library once; when that fails, asks the user and returns false (choosing to quit
  // anyway quits again, without asking). True when the quit may go on; the preparation then does not
  // write the library again.
  bool confirmQuit();
  // Saves the user settings, then the library archive (unless confirmQuit() just wrote it), then
  // deletes the temporary files.
  void prepareForTermination();

  void miniaturizeCaptureWindow();
  void deminiaturizeCaptureWindow();
  bool captureWindowIsMiniaturized() const;
  // The capture hot key's action: restore a miniaturised capture window, otherwise toggle capture.
  void captureShortcutPressed();
  void openGearMenu();
  void openAcknowledgementsWindow();

  // The program's version ("1.0.0") and the system's version as "major.minor".
  static QString getAppVersion();
  static QString getOSVersion();

 private:
  VQMasterAppHooks m_hooks;
  std::unique_ptr<VQCaptureWindowControlling> m_captureWindowController;
  bool m_quitRequestedByUser = false;
  bool m_librarySavedForQuit = false;
};
