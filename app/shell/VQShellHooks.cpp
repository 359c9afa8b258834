#include "app/shell/VQShellHooks.h"

#include "account/VQUserSettingsKORVASession.h"
#include "app/core/VQMasterAppController.h"
#include "app/library/VQDataStore.h"
#include "app/preferences/VQShortcutHelper.h"
#include "capture/library/VQGIFCollectionWindowController.h"
#include "capture/window/VQCaptureWindowController.h"
#include "editor/window/VQEditorWindowController.h"
// The acknowledgements header holds a QPointer<QWidget> of a forward-declared QWidget.
#include <QWidget>

#include "ui/acknowledgements/VQAcknowledgementsWindowController.h"

#include <memory>

VQMasterAppHooks makeShellHooks() {
  // Choosing a ready clip in the library strip opens an editor on it.
  VQGIFCollectionWindowController::setDefaultOpenEditorHook(
      [](std::shared_ptr<VQRecording> recording) -> std::unique_ptr<VQEditorWindowControlling> {
        return std::make_unique<VQEditorWindowController>(std::move(recording));
      });
  VQMasterAppHooks hooks;
  hooks.makeCaptureWindowController = [] { return std::make_unique<VQCaptureWindowController>(); };
  hooks.clearShortcut = [] { VQShortcutHelper::clearShortcut(); };
  hooks.setShortcutAction = [](std::function<void()> action) {
    VQShortcutHelper::setShortcutAction(std::move(action));
  };
  hooks.refreshProfile = [] { VQUserSettingsKORVASession::korvaHydrateUserDataWithCompletion(nullptr); };
  hooks.saveLibrary = [] { VQDataStore::getCurrentInstance().saveData(); };
  hooks.saveLibraryBeforeQuit = [](std::function<void()> quitAnyway) {
    VQDataStore::SaveFailure failure;
    if (VQDataStore::getCurrentInstance().saveData(&failure) || failure.reason.isEmpty() ||
        !failure.changesLost) {
      return true;
    }
    // Something unsaved would be lost (a library already on disk counts as saved). A disk that refused
    // the write is tried again meanwhile; the question stays on the capture window.
    auto* capture = dynamic_cast<VQCaptureWindowController*>(
        VQMasterAppController::getCurrentInstance().captureWindowController());
    return capture == nullptr || !capture->askToQuitWithUnsavedLibrary(failure, std::move(quitAnyway));
  };
  // Made on first use, then kept as long as the master controller that holds this hook.
  auto acknowledgements = std::make_shared<std::unique_ptr<VQAcknowledgementsWindowController>>();
  hooks.showAcknowledgements = [acknowledgements] {
    if (!*acknowledgements) {
      *acknowledgements = std::make_unique<VQAcknowledgementsWindowController>();
    }
    (*acknowledgements)->showWindow();
  };
  return hooks;
}
