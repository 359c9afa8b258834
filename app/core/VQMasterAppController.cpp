#include "app/core/VQMasterAppController.h"

#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "platform/core/SingleInstance.h"

#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>

namespace {

VQMasterAppHooks& pendingHooks() {
  static VQMasterAppHooks hooks;
  return hooks;
}

platform::SingleInstance<VQMasterAppController> g_masterAppController;

}  // namespace

void VQMasterAppController::setHooks(VQMasterAppHooks hooks) { pendingHooks() = std::move(hooks); }

VQMasterAppController& VQMasterAppController::getCurrentInstance() {
  return g_masterAppController.get([] { return std::make_unique<VQMasterAppController>(pendingHooks()); });
}

void VQMasterAppController::resetCurrentInstance() { g_masterAppController.reset(); }

bool VQMasterAppController::hasCurrentInstance() { return g_masterAppController.exists(); }

VQMasterAppController::VQMasterAppController(VQMasterAppHooks hooks) : m_hooks(std::move(hooks)) {
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  // A fresh installation starts with no hot key until the user picks one.
  if (settings.isFirstLaunch() && m_hooks.clearShortcut) {
    m_hooks.clearShortcut();
  }
  if (m_hooks.setShortcutAction) {
    m_hooks.setShortcutAction([this] { captureShortcutPressed(); });
  }
  if (m_hooks.makeCaptureWindowController) {
    m_captureWindowController = m_hooks.makeCaptureWindowController();
  }
}

VQMasterAppController::~VQMasterAppController() {
  // The hot key must not call into a controller that is gone.
  if (m_hooks.setShortcutAction) {
    m_hooks.setShortcutAction({});
  }
}

void VQMasterAppController::launchApp() {
  if (m_captureWindowController) {
    m_captureWindowController->showWindow();
  }
  if (m_hooks.refreshProfile) {
    m_hooks.refreshProfile();
  }
}

void VQMasterAppController::terminateApp() { QCoreApplication::quit(); }

void VQMasterAppController::requestQuitFromUser() {
  // On the main thread the quit event is sent, and decided, before quit() returns.
  m_quitRequestedByUser = true;
  QCoreApplication::quit();
  m_quitRequestedByUser = false;
}

bool VQMasterAppController::confirmQuit() {
  if (!m_hooks.saveLibraryBeforeQuit) {
    return true;
  }
  m_librarySavedForQuit = m_hooks.saveLibraryBeforeQuit([this] { terminateApp(); });
  return m_librarySavedForQuit;
}

void VQMasterAppController::prepareForTermination() {
  // Nobody is there to answer the credential store's password prompt now: it is waited for briefly.
  VQUserSettings::getCurrentInstance().saveUserSettingsDataAtQuit();
  if (m_hooks.saveLibrary && !m_librarySavedForQuit) {
    m_hooks.saveLibrary();
  }
  VQFileManager::getCurrentInstance().cleanUpTempFiles();
}

void VQMasterAppController::miniaturizeCaptureWindow() {
  if (m_captureWindowController) {
    m_captureWindowController->miniaturize();
  }
}

void VQMasterAppController::deminiaturizeCaptureWindow() {
  if (m_captureWindowController) {
    m_captureWindowController->deminiaturize();
  }
}

bool VQMasterAppController::captureWindowIsMiniaturized() const {
  return m_captureWindowController && m_captureWindowController->isMiniaturized();
}

void VQMasterAppController::captureShortcutPressed() {
  if (!m_captureWindowController) {
    return;
  }
  if (m_captureWindowController->isMiniaturized()) {
    // The press only brings the window back.
    m_captureWindowController->deminiaturize();
    return;
  }
  m_captureWindowController->toggleCapture();
}

void VQMasterAppController::openGearMenu() {
  if (m_captureWindowController) {
    m_captureWindowController->openGearMenu();
  }
}

void VQMasterAppController::openAcknowledgementsWindow() {
  if (m_hooks.showAcknowledgements) {
    m_hooks.showAcknowledgements();
  }
}

QString VQMasterAppController::getAppVersion() { return QStringLiteral(KORVA_APP_VERSION); }

QString VQMasterAppController::getOSVersion() {
  const QStringList parts = QSysInfo::productVersion().split('.');
  bool majorOk = false;
  bool minorOk = false;
  const long major = parts.value(0).toLong(&majorOk);
  const long minor = parts.value(1).toLong(&minorOk);
  return QStringLiteral("%1.%2").arg(majorOk ? major : 0).arg(minorOk ? minor : 0);
}
