#pragma once

#include "app/library/VQDataStore.h"

#include "app/core/VQCaptureWindowControlling.h"
#include "capture/window/VQCaptureButtonDelegate.h"
#include "capture/window/VQCaptureController.h"
#include "capture/window/VQCaptureSizeWindowDelegate.h"
#include "capture/window/VQCaptureState.h"
#include "capture/window/VQCaptureWindowDelegate.h"
#include "ui/button/VQKORVAButtonDelegate.h"
#include "ui/titlebar/VQTitleBarDelegates.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>

class QLabel;

class QPushButton;
class QWidget;
class VQCaptureButton;
class VQCaptureControlsView;
class VQCaptureEngine;
class VQCaptureGlassWindowController;
class VQCaptureLastButton;
class VQCaptureSizeWindowController;
class VQCaptureView;
class VQCaptureWindow;
class VQGearMenuPopover;
class VQGearMenuViewController;
class VQGIFCollectionWindowController;
class VQResizeHandleView;
class VQTextLabel;
class VQTitleBarViewController;

// The capture window as the user sees it: its views, the dimming glass, the library strip, the gear
// menu and the size dialog, all following the capture state machine (VQCaptureController), which
// decides what happens. Main thread only; lives as long as the process.
class VQCaptureWindowController : public QObject,
                                  public VQCaptureWindowControlling,
                                  public VQTitleBarViewDelegate,
                                  public VQCaptureButtonDelegate,
                                  public VQKORVAButtonDelegate,
                                  public VQCaptureSizeWindowDelegate,
                                  public VQCaptureWindowDelegate {
  Q_OBJECT

 public:
  static constexpr const char* kStartCaptureNotification = VQCaptureController::kStartCaptureNotification;
  static constexpr const char* kStopCaptureNotification = VQCaptureController::kStopCaptureNotification;
  // Where the window's frame is kept between runs.
  static constexpr const char* kFrameAutosaveKey = "VQCaptureWindowFrame";
  static constexpr int kTitleBarHeight = 22;
  static constexpr int kControlsBarHeight = 50;

  // Without a capture controller, one with an engine on this session's screen is made.
  explicit VQCaptureWindowController(std::unique_ptr<VQCaptureController> captureController = nullptr,
                                     QObject* parent = nullptr);
  ~VQCaptureWindowController() override;

  VQCaptureController* captureController() const { return m_captureController.get(); }
  void setClock(VQCaptureController::Clock clock) { m_captureController->setClock(std::move(clock)); }

  // The window, made on first use (loading builds its views and the library strip).
  VQCaptureWindow* window();

  VQCaptureState captureState() const { return m_captureController->captureState(); }
  bool isCapturing() const override { return m_captureController->isCapturing(); }

  // VQCaptureWindowControlling
  bool isBusy() const override { return m_captureController->isBusy(); }
  void toggleCapture() override { m_captureController->toggleCapture(); }
  void openGearMenu() override;
  void showWindow() override;
  void miniaturize() override;
  void deminiaturize() override;
  bool isMiniaturized() const override;

  // The capture area in global coordinates. Setting it keeps the window's bottom-left corner and
  // sizes the window around the new area; the requested origin is not used.
  QRectF captureFrame() const;
  void setCaptureFrame(const QRectF& frame, bool display, bool animate);
  void alignChildWindows();
  void updateCaptureDimensionsLabel();

  void captureDimensionsLabelClicked();
  void gearMenuButtonClicked() { openGearMenu(); }

  // The window's parts, for the owner and tests.
  VQCaptureView* captureView() const { return m_captureView; }
  VQCaptureControlsView* captureControlsView() const { return m_captureControlsView; }
  QWidget* titleBarViewContainer() const { return m_titleBarViewContainer; }
  VQTextLabel* captureDimensionsLabel() const { return m_captureDimensionsLabel; }
  VQCaptureButton* captureButton() const { return m_captureButton; }
  VQCaptureLastButton* captureLastButton() const { return m_captureLastButton; }
  VQResizeHandleView* resizeHandleView() const { return m_resizeHandleView; }
  QLabel* logo() const { return m_logo; }
  QPushButton* gearButton() const { return m_gearButton; }
  QWidget* gearMenuPopover() const;
  VQCaptureEngine* captureEngine() const { return m_captureController->captureEngine(); }
  VQCaptureGlassWindowController* captureGlassWindowController() const {
    return m_captureGlassWindowController.get();
  }
  VQCaptureSizeWindowController* captureSizeWindowController() const {
    return m_captureSizeWindowController.get();
  }
  VQTitleBarViewController* titleBarViewController() const { return m_titleBarViewController; }
  VQGIFCollectionWindowController* collectionWindowController() const {
    return m_collectionWindowController.get();
  }
  // The alert of the last recording that could not be written, while it is open.
  QMessageBox* recordingFailureAlert() const { return m_recordingFailureAlert; }
  // The alert that the library could not be saved, while it is open.
  QMessageBox* librarySaveFailureAlert() const { return m_librarySaveFailureAlert; }
  // A quit the user asked for found that the library cannot be written and that changes would be
  // lost: asks, modal on the capture window, whether to quit without them, saying what failed and
  // what keeps them. "Cancel" (the default, and Escape) keeps the program; "Quit Anyway" calls
  // `quitAnyway` once the question is gone. False when there is no window to ask on.
  bool askToQuitWithUnsavedLibrary(const VQDataStore::SaveFailure& failure, std::function<void()> quitAnyway);
  // That question, while it is open.
  QMessageBox* quitWithUnsavedLibraryQuestion() const { return m_quitWithUnsavedLibraryQuestion; }

  // VQTitleBarViewDelegate
  void titleBarViewCloseButtonClicked(QWidget* titleBarView) override;
  void titleBarViewMinimizeButtonClicked(QWidget* titleBarView) override;
  void titleBarViewMaximizeButtonClicked(QWidget* titleBarView) override;
  // VQCaptureButtonDelegate
  void captureButtonClicked(VQCaptureButton* button) override;
  // VQKORVAButtonDelegate (the capture-last button)
  void KORVAButtonClicked(VQKORVAButton* button) override;
  // VQCaptureSizeWindowDelegate
  void captureSizeWindowDidSetSize(VQCaptureSizeWindowController* controller, const QSizeF& size) override;
  // VQCaptureWindowDelegate
  QSizeF windowWillResize(VQCaptureWindow* window, const QSizeF& proposed) override;
  void windowDidResize(VQCaptureWindow* window) override;
  void windowDidMove(VQCaptureWindow* window) override;
  void windowShouldClose(VQCaptureWindow* window) override;

 private:
  void windowDidLoad();
  void buildViews();
  void layoutViews();
  void setupGearMenu();
  void restoreWindowFrame();
  void saveWindowFrame();
  void captureStateChanged(VQCaptureState state);
  // The controls of an idle window (all but what waits for the recording to be written).
  void showIdleControls();
  void showDimmedGlassWindow();
  void hideDimmedGlassWindow();
  void showRecordingFailure(const QString& reason);
  // Open while the library's writes fail; closed once one succeeds.
  void showLibrarySaveFailure(const VQDataStore::SaveFailure& failure);

  std::unique_ptr<VQCaptureController> m_captureController;
  // Declared after the state machine, so they go first: the strip, the gear menu and the window.
  std::unique_ptr<VQCaptureWindow> m_window;
  std::unique_ptr<VQGIFCollectionWindowController> m_collectionWindowController;
  std::unique_ptr<VQGearMenuViewController> m_gearMenuViewController;
  std::unique_ptr<VQCaptureGlassWindowController> m_captureGlassWindowController;
  std::unique_ptr<VQCaptureSizeWindowController> m_captureSizeWindowController;
  // Children of the window.
  QWidget* m_titleBarViewContainer = nullptr;
  VQCaptureView* m_captureView = nullptr;
  VQCaptureControlsView* m_captureControlsView = nullptr;
  VQTextLabel* m_captureDimensionsLabel = nullptr;
  VQCaptureButton* m_captureButton = nullptr;
  VQCaptureLastButton* m_captureLastButton = nullptr;
  VQResizeHandleView* m_resizeHandleView = nullptr;
  QLabel* m_logo = nullptr;
  QPushButton* m_gearButton = nullptr;
  VQGearMenuPopover* m_gearMenuPopover = nullptr;
  VQTitleBarViewController* m_titleBarViewController = nullptr;
  QPointer<QMessageBox> m_recordingFailureAlert;
  QPointer<QMessageBox> m_librarySaveFailureAlert;
  QPointer<QMessageBox> m_quitWithUnsavedLibraryQuestion;
  QTimer* m_frameSaveTimer = nullptr;
};
