#pragma once

#include "capture/engine/VQCaptureEngine.h"
#include "capture/engine/VQCaptureEngineDelegate.h"
#include "capture/window/VQCaptureState.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// The capture state machine behind the capture window, apart from any widget: Idle -> Starting ->
// Capturing -> Stopping -> Idle, the engine and its start delay, the one-second stop guard, the
// elapsed-time clock, capture-last, the notifications at each start and stop, and the rules the
// window keeps against the user and the window manager while a capture is under way. The window
// follows `captureStateChanged`. Main thread only.
class VQCaptureController : public QObject, public VQCaptureEngineDelegate {
  Q_OBJECT

 public:
  static constexpr const char* kStartCaptureNotification = "VQCaptureWindowStartCaptureNotification";
  static constexpr const char* kStopCaptureNotification = "VQCaptureWindowStopCaptureNotification";
  static constexpr double kMinimumCaptureSeconds = 1.0;
  static constexpr int kStartDelayMs = 100;
  static constexpr int kCountdownIntervalMs = 100;

  // Seconds on a steady clock; tests replace it.
  using Clock = std::function<double()>;
  // The area to record, in desktop coordinates, read when the engine is started.
  using FrameSource = std::function<QRectF()>;

  // Without an engine, one on this session's screen backend is made.
  explicit VQCaptureController(std::unique_ptr<VQCaptureEngine> engine = nullptr, QObject* parent = nullptr);
  ~VQCaptureController() override;

  void setClock(Clock clock) { m_clock = std::move(clock); }
  void setCaptureFrameSource(FrameSource source) { m_frameSource = std::move(source); }
  // The object the start and stop notifications carry.
  void setNotificationObject(const void* object) { m_notificationObject = object; }

  VQCaptureState captureState() const { return m_captureState; }
  // Any state but Idle.
  bool isCapturing() const { return m_captureState != VQCaptureStateIdle; }
  // Capturing, or a recording still being written.
  bool isBusy() const;
  VQCaptureEngine* captureEngine() const { return m_captureEngine.get(); }
  // Seconds since the engine reported the start of the current capture.
  double elapsedTime() const;

  // Idle: start; Capturing (one second or more after the start): stop; otherwise nothing.
  void toggleCapture();
  // Writes the buffered frames into a new recording while the capture goes on.
  void captureLast();

  // While not idle the window keeps its place against every mover; it may be resized again as soon
  // as the stop is requested.
  bool isWindowMovable() const { return m_captureState == VQCaptureStateIdle; }
  bool isWindowResizable() const {
    return m_captureState == VQCaptureStateIdle || m_captureState == VQCaptureStateStopping;
  }
  // The window size a resize to `proposed` ends at: an even width, and an even capture area under
  // `barsHeight` of title bar and controls.
  static QSizeF windowSizeForProposedSize(const QSizeF& proposed, qreal barsHeight);

  // VQCaptureEngineDelegate
  void captureEngineDidStartCapturing(VQCaptureEngine* engine) override;
  void captureEngineDidStopCapturing(VQCaptureEngine* engine) override;
  void captureEngineDidOutputCapture(VQCaptureEngine* engine) override;
  void captureEngineDidFailToWriteRecording(VQCaptureEngine* engine, const QString& reason) override;

 signals:
  void captureStateChanged(VQCaptureState state);
  // Every 0.1 s while capturing.
  void elapsedTimeChanged(double seconds);
  // A recording could not be written; the reason in the system's words.
  void recordingFailed(const QString& reason);

 private:
  void setState(VQCaptureState state);
  void startCapture();
  void stopCapture();
  void post(const char* name);

  Clock m_clock;
  FrameSource m_frameSource;
  const void* m_notificationObject = nullptr;
  VQCaptureState m_captureState = VQCaptureStateIdle;
  std::unique_ptr<VQCaptureEngine> m_captureEngine;
  double m_captureStartTime = 0.0;
  QTimer* m_countdownTimer = nullptr;
};
