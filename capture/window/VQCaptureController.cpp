#include "capture/window/VQCaptureController.h"

#include "app/core/VQUserSettings.h"
#include "capture/engine/VQCaptureEngine.h"
#include "platform/notify/NotificationCenter.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

double steadySeconds() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

VQCaptureController::VQCaptureController(std::unique_ptr<VQCaptureEngine> engine, QObject* parent)
    : QObject(parent), m_clock(steadySeconds), m_captureEngine(std::move(engine)) {
  if (!m_captureEngine) {
    m_captureEngine = std::make_unique<VQCaptureEngine>();
  }
  m_captureEngine->setDelegate(this);
  m_countdownTimer = new QTimer(this);
  m_countdownTimer->setInterval(kCountdownIntervalMs);
  connect(m_countdownTimer, &QTimer::timeout, this, [this] { emit elapsedTimeChanged(elapsedTime()); });
}

VQCaptureController::~VQCaptureController() {
  m_captureEngine->setDelegate(nullptr);
  // The engine waits for writes under way; its delegate is already cleared.
  m_captureEngine.reset();
}

bool VQCaptureController::isBusy() const { return m_captureEngine->isProcessing() || isCapturing(); }

double VQCaptureController::elapsedTime() const {
  return m_captureState == VQCaptureStateCapturing ? m_clock() - m_captureStartTime : 0.0;
}

QSizeF VQCaptureController::windowSizeForProposedSize(const QSizeF& proposed, qreal barsHeight) {
  QSizeF size = proposed;
  if (static_cast<qint64>(size.width()) % 2 != 0) {
    size.setWidth(size.width() - 1);
  }
  if (static_cast<qint64>(size.height() - barsHeight) % 2 != 0) {
    size.setHeight(size.height() - 1);
  }
  return size;
}

void VQCaptureController::setState(VQCaptureState state) {
  m_captureState = state;
  emit captureStateChanged(state);
}

void VQCaptureController::post(const char* name) {
  platform::notify::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), m_notificationObject);
}

void VQCaptureController::toggleCapture() {
  switch (m_captureState) {
    case VQCaptureStateCapturing:
      stopCapture();
      break;
    case VQCaptureStateIdle:
      startCapture();
      break;
    case VQCaptureStateStarting:
    case VQCaptureStateStopping:
      break;
  }
}

void VQCaptureController::startCapture() {
  if (m_captureState != VQCaptureStateIdle) {
    return;
  }
  // The window clears the capture area, hides its controls and puts up the glass in this call, so
  // the area holds nothing of ours when the first frame is taken.
  setState(VQCaptureStateStarting);
  QTimer::singleShot(kStartDelayMs, this, [this] {
    if (m_captureState != VQCaptureStateStarting) {
      return;
    }
    const auto& settings = VQUserSettings::getCurrentInstance();
    m_captureEngine->startCapturingFrame(
        m_frameSource ? m_frameSource() : QRectF(),
        {{VQCaptureEngine::kCaptureCursor, settings.captureMouseCursor()},
         {VQCaptureEngine::kCaptureMouseClicks, settings.captureMouseClicks()}});
  });
  post(kStartCaptureNotification);
}

void VQCaptureController::stopCapture() {
  if (m_captureState != VQCaptureStateCapturing || m_clock() - m_captureStartTime < kMinimumCaptureSeconds) {
    return;
  }
  m_countdownTimer->stop();
  setState(VQCaptureStateStopping);
  m_captureEngine->stopCapturing();
  post(kStopCaptureNotification);
}

void VQCaptureController::captureLast() {
  if (m_captureState == VQCaptureStateCapturing) {
    m_captureEngine->outputCaptureResetBuffer(false, {});
  }
}

void VQCaptureController::captureEngineDidStartCapturing(VQCaptureEngine*) {
  if (m_captureState != VQCaptureStateStarting) {
    return;
  }
  m_captureStartTime = m_clock();
  setState(VQCaptureStateCapturing);
  m_countdownTimer->start();
}

void VQCaptureController::captureEngineDidStopCapturing(VQCaptureEngine*) {
  if (m_captureState == VQCaptureStateIdle) {
    return;
  }
  // A capture that could not start, or that ended without our stop, is announced as stopped too.
  const bool unrequested = m_captureState != VQCaptureStateStopping;
  m_countdownTimer->stop();
  setState(VQCaptureStateIdle);
  if (unrequested) {
    post(kStopCaptureNotification);
  }
}

void VQCaptureController::captureEngineDidOutputCapture(VQCaptureEngine*) {}

void VQCaptureController::captureEngineDidFailToWriteRecording(VQCaptureEngine*, const QString& reason) {
  emit recordingFailed(reason);
}

#include "moc_VQCaptureController.cpp"
