#pragma once

#include "app/core/VQCaptureWindowControlling.h"
#include "capture/engine/VQCaptureEngineDelegate.h"
#include "capture/window/VQCaptureButtonDelegate.h"
#include "capture/window/VQCaptureSizeWindowDelegate.h"
#include "capture/window/VQCaptureState.h"
#include "capture/window/VQCaptureWindowDelegate.h"
#include "ui/button/VQKORVAButtonDelegate.h"
#include "app/preferences/VQGearMenuViewController.h"
#include "capture/library/VQGIFCollectionWindowController.h"
#include "ui/titlebar/VQTitleBarDelegates.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>

class QPushButton;
class QLabel;
class QTimer;
class QWidget;
class VQCaptureButton;
class VQCaptureControlsView;
class VQCaptureEngine;
class VQCaptureGlassWindowController;
class VQCaptureLastButton;
class VQCaptureSizeWindowController;
class VQCaptureView;
class VQCaptureWindow;
class VQResizeHandleView;
class VQTextLabel;
class VQTitleBarViewController;

// Runs the capture window: the capture state machine (Idle -> Starting -> Capturing -> Stopping ->
// Idle), the engine, the dimming glass while recording, the window's geometry (an even capture area,
// the library strip kept under it) and the notifications at each start and stop. Main thread only;
// lives as long as the process.
class VQCaptureWindowController : public QObject,
                                  public VQCaptureWindowControlling,
                                  public VQCaptureEngineDelegate,
                                  public VQTitleBarViewDelegate,
                                  public VQCaptureButtonDelegate,
                                  public VQKORVAButtonDelegate,
                                  public VQCaptureSizeWindowDelegate,
                                  public VQCaptureWindowDelegate {
  Q_OBJECT

 public:
  static constexpr const char* kStartCaptureNotification = "VQCaptureWindowStartCaptureNotification";
  static constexpr const char* kStopCaptureNotification = "VQCaptureWindowStopCaptureNotification";
  // Where the window's frame is kept between runs.
  static constexpr const char* kFrameAutosaveKey = "VQCaptureWindowFrame";
  static constexpr int kTitleBarHeight = 22;
  static constexpr int kControlsBarHeight = 50;
  static constexpr double kMinimumCaptureSeconds = 1.0;
  static constexpr int kStartDelayMs = 100;
  static constexpr int kCountdownIntervalMs = 100;

  // Seconds on a steady clock; tests replace it.
  using Clock = std::function<double()>;

  explicit VQCaptureWindowController(QObject* parent = nullptr);
  ~VQCaptureWindowController() override;

  void setClock(Clock clock) { m_clock = std::move(clock); }

  // The window, made on first use (loading builds its views, the engine and the library strip).
  VQCaptureWindow* window();

  VQCaptureState captureState() const { return m_captureState; }
  bool isCapturing() const { return m_captureState != VQCaptureStateIdle; }

  // VQCaptureWindowControlling
  bool isBusy() const override;
  void toggleCapture() override;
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
  void countdownTimerTick();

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
  QWidget* gearMenuPopover() const { return m_gearMenuPopover; }
  VQCaptureEngine* captureEngine() const { return m_captureEngine.get(); }
  VQCaptureGlassWindowController* captureGlassWindowController() const { return m_captureGlassWindowController.get(); }
  VQCaptureSizeWindowController* captureSizeWindowController() const { return m_captureSizeWindowController.get(); }
  VQTitleBarViewController* titleBarViewController() const { return m_titleBarViewController; }
  VQGIFCollectionWindowController* collectionWindowController() const;
  QTimer* countdownTimer() const { return m_countdownTimer; }

  // VQCaptureEngineDelegate
  void captureEngineDidStartCapturing(VQCaptureEngine* engine) override;
  void captureEngineDidStopCapturing(VQCaptureEngine* engine) override;
  void captureEngineDidOutputCapture(VQCaptureEngine* engine) override;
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

 private:
  void windowDidLoad();
  void buildViews();
  void layoutViews();
  void setupGearMenu();
  void restoreWindowFrame();
  void saveWindowFrame();
  void startCapture();
  void stopCapture();
  // The controls of an idle window (all but what waits for the recording to be written).
  void showIdleControls();
  void showDimmedGlassWindow();
  void hideDimmedGlassWindow();
  double now() const;

  Clock m_clock;
  VQCaptureState m_captureState = VQCaptureStateIdle;
  QPointer<VQCaptureWindow> m_window;
  QWidget* m_titleBarViewContainer = nullptr;
  VQCaptureView* m_captureView = nullptr;
  VQCaptureControlsView* m_captureControlsView = nullptr;
  VQTextLabel* m_captureDimensionsLabel = nullptr;
  VQCaptureButton* m_captureButton = nullptr;
  VQCaptureLastButton* m_captureLastButton = nullptr;
  VQResizeHandleView* m_resizeHandleView = nullptr;
  QLabel* m_logo = nullptr;
  QPushButton* m_gearButton = nullptr;
  QPointer<QWidget> m_gearMenuPopover;
  // Both are QObjects, owned here and deleted through QObject.
  QPointer<VQGearMenuViewController> m_gearMenuViewController;
  QPointer<VQGIFCollectionWindowController> m_collectionWindowController;
  std::unique_ptr<VQCaptureEngine> m_captureEngine;
  double m_captureStartTime = 0.0;
  QTimer* m_countdownTimer = nullptr;
  QTimer* m_frameSaveTimer = nullptr;
  std::unique_ptr<VQCaptureGlassWindowController> m_captureGlassWindowController;
  VQTitleBarViewController* m_titleBarViewController = nullptr;
  std::unique_ptr<VQCaptureSizeWindowController> m_captureSizeWindowController;
};
