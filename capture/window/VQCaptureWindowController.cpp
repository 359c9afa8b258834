#include "capture/window/VQCaptureWindowController.h"

#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/window/VQCaptureButton.h"
#include "capture/window/VQCaptureControlsView.h"
#include "capture/window/VQCaptureGlassWindowController.h"
#include "capture/window/VQCaptureLastButton.h"
#include "capture/window/VQCaptureSizeWindowController.h"
#include "capture/window/VQCaptureView.h"
#include "capture/window/VQCaptureWindow.h"
#include "capture/window/VQGearMenuPopover.h"
#include "capture/window/VQResizeHandleView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/Customizable.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/titlebar/VQTitleBarView.h"
#include "ui/titlebar/VQTitleBarViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kFirstLaunchWidth = 640;
constexpr int kFirstLaunchHeight = 320;
constexpr int kMinimumCaptureWidth = 80;
constexpr int kMinimumCaptureHeight = 50;
constexpr int kResizeAnimationMs = 200;
constexpr int kFrameSaveDelayMs = 500;

double steadySeconds() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

QString rectText(const QRect& r) {
  return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

std::optional<QRect> rectFromText(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 4) {
    return std::nullopt;
  }
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].toInt(&ok);
    if (!ok) {
      return std::nullopt;
    }
  }
  return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace

VQCaptureWindowController::VQCaptureWindowController(QObject* parent) : QObject(parent), m_clock(steadySeconds) {}

VQCaptureWindowController::~VQCaptureWindowController() {
  if (m_captureEngine) {
    m_captureEngine->setDelegate(nullptr);
  }
  if (m_window) {
    m_window->setDelegate(nullptr);
  }
  // After the application object is gone (the process is ending) windows can no longer be destroyed
  // safely; they are left to the end of the process.
  if (QCoreApplication::instance() != nullptr) {
    if (m_window) {
      saveWindowFrame();
    }
    m_captureGlassWindowController.reset();
    m_captureSizeWindowController.reset();
    delete static_cast<QObject*>(m_collectionWindowController.data());
    delete static_cast<QObject*>(m_gearMenuViewController.data());
    delete m_gearMenuPopover.data();
    delete m_window.data();
  } else {
    (void)m_captureGlassWindowController.release();
    (void)m_captureSizeWindowController.release();
  }
  // The engine last: it waits for writes under way, and its delegate is already cleared.
  m_captureEngine.reset();
}

double VQCaptureWindowController::now() const {
  return m_clock();
}

VQCaptureWindow* VQCaptureWindowController::window() {
  if (!m_window) {
    m_window = new VQCaptureWindow();
    buildViews();
    windowDidLoad();
  }
  return m_window;
}

VQGIFCollectionWindowController* VQCaptureWindowController::collectionWindowController() const {
  return m_collectionWindowController.data();
}

void VQCaptureWindowController::buildViews() {
  m_window->setMinimumSize(kMinimumCaptureWidth, kMinimumCaptureHeight + kTitleBarHeight + kControlsBarHeight);

  m_titleBarViewContainer = new QWidget(m_window);
  m_captureView = new VQCaptureView(m_window);
  m_captureControlsView = new VQCaptureControlsView(m_window);

  m_captureButton = new VQCaptureButton(m_captureControlsView);
  m_captureButton->setObjectName(QStringLiteral("captureButton"));
  m_captureLastButton = new VQCaptureLastButton(m_captureControlsView);
  m_captureLastButton->setObjectName(QStringLiteral("captureLastButton"));
  m_captureLastButton->hide();

  m_captureDimensionsLabel = new VQTextLabel(m_captureControlsView);
  m_captureDimensionsLabel->setObjectName(QStringLiteral("captureDimensionsLabel"));
  m_captureDimensionsLabel->setTextColor(Qt::white);
  m_captureDimensionsLabel->setCursor(Qt::PointingHandCursor);
  m_captureDimensionsLabel->setAction([this] { captureDimensionsLabelClicked(); });

  m_gearButton = new QPushButton(QStringLiteral("\u2699"), m_captureControlsView);
  m_gearButton->setObjectName(QStringLiteral("gearButton"));
  m_gearButton->setFlat(true);
  m_gearButton->setFocusPolicy(Qt::NoFocus);
  m_gearButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; font-size: 20px; }"));

  m_logo = new QLabel(QStringLiteral("KORVA"), m_captureControlsView);
  m_logo->setObjectName(QStringLiteral("logo"));
  m_logo->setStyleSheet(QStringLiteral("QLabel { color: white; font-weight: bold; font-size: 13px; }"));
  m_logo->setAttribute(Qt::WA_TransparentForMouseEvents, true);

  m_resizeHandleView = new VQResizeHandleView(m_captureControlsView);
  m_resizeHandleView->setObjectName(QStringLiteral("resizeHandleView"));
}

void VQCaptureWindowController::layoutViews() {
  if (!m_window) {
    return;
  }
  const int width = m_window->width();
  const int height = m_window->height();
  m_titleBarViewContainer->setGeometry(0, 0, width, kTitleBarHeight);
  m_captureView->setGeometry(0, kTitleBarHeight, width, qMax(0, height - kTitleBarHeight - kControlsBarHeight));
  m_captureControlsView->setGeometry(0, height - kControlsBarHeight, width, kControlsBarHeight);

  m_captureButton->setGeometry(8, 7, 36, 36);
  m_captureLastButton->setGeometry(52, 12, 132, 26);
  const int labelX = m_captureLastButton->isVisible() ? 192 : 52;
  m_captureDimensionsLabel->setGeometry(labelX, 12, 100, 26);
  m_resizeHandleView->setGeometry(width - 14, kControlsBarHeight - 14, 14, 14);
  m_gearButton->setGeometry(width - 48, 10, 30, 30);
  m_logo->setGeometry(width - 110, 12, 60, 26);
  m_logo->setVisible(width >= 360);
}

void VQCaptureWindowController::windowDidLoad() {
  m_window->setAttribute(Qt::WA_QuitOnClose, false);

  // The title bar fills its container and follows its size.
  m_titleBarViewController = new VQTitleBarViewController(this);
  m_titleBarViewController->setMaximizeButtonEnabled(false);
  m_titleBarViewController->setDelegate(this);
  VQTitleBarView* titleBar = m_titleBarViewController->view();
  titleBar->setParent(m_titleBarViewContainer);
  titleBar->setGeometry(m_titleBarViewContainer->rect());

  if (VQUserSettings::getCurrentInstance().isFirstLaunch()) {
    m_window->resize(kFirstLaunchWidth, kFirstLaunchHeight + kTitleBarHeight + kControlsBarHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = m_window->geometry();
      frame.moveCenter(screen->availableGeometry().center());
      m_window->move(frame.topLeft());
    }
    setCaptureFrame(QRectF(captureFrame().topLeft(), QSizeF(kFirstLaunchWidth, kFirstLaunchHeight)), true, false);
  } else {
    restoreWindowFrame();
  }

  m_captureState = VQCaptureStateIdle;
  m_captureEngine = std::make_unique<VQCaptureEngine>();
  m_captureEngine->setDelegate(this);
  m_captureButton->setDelegate(this);
  VQKORVAButtonStyler::styleCaptureLastButton(m_captureLastButton);
  m_captureLastButton->setDelegate(this);

  m_countdownTimer = new QTimer(this);
  m_countdownTimer->setInterval(kCountdownIntervalMs);
  connect(m_countdownTimer, &QTimer::timeout, this, [this] { countdownTimerTick(); });
  m_frameSaveTimer = new QTimer(this);
  m_frameSaveTimer->setSingleShot(true);
  m_frameSaveTimer->setInterval(kFrameSaveDelayMs);
  connect(m_frameSaveTimer, &QTimer::timeout, this, [this] { saveWindowFrame(); });
  // A move just before quitting is kept too.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { saveWindowFrame(); });
  }

  m_collectionWindowController = new VQGIFCollectionWindowController(m_window);

  m_window->setDelegate(this);
  layoutViews();
  alignChildWindows();
  updateCaptureDimensionsLabel();
  setupGearMenu();
}

void VQCaptureWindowController::setupGearMenu() {
  Customizable::setTitleColor(m_gearButton, QColor::fromRgbF(0.65f, 0.64f, 0.65f, 1.0f));
  // The menu opens on the press, not on the release.
  connect(m_gearButton, &QPushButton::pressed, this, [this] { gearMenuButtonClicked(); });
  QWidget* content = nullptr;
  m_gearMenuViewController = new VQGearMenuViewController();
  m_gearMenuViewController->setSheetWindow(m_window);
  content = m_gearMenuViewController->view();
  m_gearMenuPopover = new VQGearMenuPopover(content, m_window);
}

void VQCaptureWindowController::restoreWindowFrame() {
  const auto saved = rectFromText(platform::defaults::UserDefaults::standard().stringForKey(kFrameAutosaveKey));
  QRect frame = saved.value_or(QRect());
  bool onScreen = false;
  for (QScreen* screen : QGuiApplication::screens()) {
    onScreen = onScreen || screen->geometry().intersects(frame);
  }
  if (!saved || !onScreen || frame.width() < m_window->minimumWidth() || frame.height() < m_window->minimumHeight()) {
    // Nothing usable was saved: the first-launch size in the middle of the main screen.
    frame = QRect(0, 0, kFirstLaunchWidth, kFirstLaunchHeight + kTitleBarHeight + kControlsBarHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      frame.moveCenter(screen->availableGeometry().center());
    }
  }
  m_window->setGeometry(frame);
}

void VQCaptureWindowController::saveWindowFrame() {
  if (!m_window) {
    return;
  }
  auto& defaults = platform::defaults::UserDefaults::standard();
  defaults.setString(kFrameAutosaveKey, rectText(m_window->geometry()));
  defaults.synchronize();
}

bool VQCaptureWindowController::isBusy() const {
  return (m_captureEngine && m_captureEngine->isProcessing()) || isCapturing();
}

void VQCaptureWindowController::showWindow() {
  VQCaptureWindow* captureWindow = window();
  captureWindow->show();
  captureWindow->raise();
  captureWindow->activateWindow();
  alignChildWindows();
}

void VQCaptureWindowController::miniaturize() {
  window()->miniaturize();
}

void VQCaptureWindowController::deminiaturize() {
  window()->deminiaturize();
}

bool VQCaptureWindowController::isMiniaturized() const {
  return m_window && m_window->isMiniaturized();
}

QRectF VQCaptureWindowController::captureFrame() const {
  if (!m_captureView) {
    return {};
  }
  return QRectF(QPointF(m_captureView->mapToGlobal(QPoint(0, 0))), QSizeF(m_captureView->size()));
}

void VQCaptureWindowController::setCaptureFrame(const QRectF& frame, bool display, bool animate) {
  if (!m_window) {
    return;
  }
  const QRect current = m_window->geometry();
  const int width = static_cast<int>(frame.width());
  const int height = static_cast<int>(frame.height()) + kTitleBarHeight + kControlsBarHeight;
  // The bottom-left corner stays where it is.
  const QRect target(current.left(), current.top() + current.height() - height, width, height);
  if (animate && m_window->isVisible()) {
    auto* animation = new QPropertyAnimation(m_window, "geometry", m_window);
    animation->setDuration(kResizeAnimationMs);
    animation->setStartValue(current);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    m_window->setGeometry(target);
  }
  if (display) {
    m_window->update();
  }
}

QSizeF VQCaptureWindowController::windowWillResize(VQCaptureWindow*, const QSizeF& proposed) {
  QSizeF size = proposed;
  if (static_cast<qint64>(size.width()) % 2 != 0) {
    size.setWidth(size.width() - 1);
  }
  const double captureHeight = size.height() - kTitleBarHeight - kControlsBarHeight;
  if (static_cast<qint64>(captureHeight) % 2 != 0) {
    size.setHeight(size.height() - 1);
  }
  return size;
}

void VQCaptureWindowController::windowDidResize(VQCaptureWindow*) {
  layoutViews();
  alignChildWindows();
  updateCaptureDimensionsLabel();
  if (m_frameSaveTimer) {
    m_frameSaveTimer->start();
  }
}

void VQCaptureWindowController::windowDidMove(VQCaptureWindow*) {
  alignChildWindows();
  if (m_frameSaveTimer) {
    m_frameSaveTimer->start();
  }
}

void VQCaptureWindowController::alignChildWindows() {
  if (m_collectionWindowController) {
    m_collectionWindowController->alignWithCaptureWindow();
  }
}

void VQCaptureWindowController::updateCaptureDimensionsLabel() {
  if (!m_captureDimensionsLabel) {
    return;
  }
  const QRectF frame = captureFrame();
  m_captureDimensionsLabel->setText(
      QString::asprintf("%d x %d", static_cast<int>(frame.width()), static_cast<int>(frame.height())));
}

void VQCaptureWindowController::openGearMenu() {
  window();
  if (!m_gearMenuPopover || m_gearMenuPopover->isVisible()) {
    return;
  }
  static_cast<VQGearMenuPopover*>(m_gearMenuPopover.data())->showUnder(m_gearButton);
}

void VQCaptureWindowController::toggleCapture() {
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

void VQCaptureWindowController::startCapture() {
  if (m_captureState != VQCaptureStateIdle || !m_window) {
    return;
  }
  m_captureState = VQCaptureStateStarting;
  m_window->setMovable(false);
  // Painted clear at once, so the area holds nothing of ours when the first frame is taken.
  m_captureView->setAlphaValue(0.0);
  m_gearButton->hide();
  m_window->setResizable(false);
  m_resizeHandleView->hide();
  showDimmedGlassWindow();
  m_titleBarViewContainer->hide();

  QTimer::singleShot(kStartDelayMs, this, [this] {
    if (m_captureState != VQCaptureStateStarting) {
      return;
    }
    const auto& settings = VQUserSettings::getCurrentInstance();
    m_captureEngine->startCapturingFrame(captureFrame(),
                                         {{VQCaptureEngine::kCaptureCursor, settings.captureMouseCursor()},
                                          {VQCaptureEngine::kCaptureMouseClicks, settings.captureMouseClicks()}});
  });
  platform::notify::NotificationCenter::defaultCenter().post(kStartCaptureNotification, this);
}

void VQCaptureWindowController::stopCapture() {
  if (m_captureState != VQCaptureStateCapturing || now() - m_captureStartTime < kMinimumCaptureSeconds) {
    return;
  }
  m_captureState = VQCaptureStateStopping;
  m_countdownTimer->stop();
  m_captureEngine->stopCapturing();
  showIdleControls();
  platform::notify::NotificationCenter::defaultCenter().post(kStopCaptureNotification, this);
}

void VQCaptureWindowController::showIdleControls() {
  m_countdownTimer->stop();
  hideDimmedGlassWindow();
  m_captureButton->setIsCapturing(false);
  m_gearButton->show();
  m_captureLastButton->hide();
  m_captureLastButton->reset();
  m_window->setResizable(true);
  m_resizeHandleView->show();
  layoutViews();
}

void VQCaptureWindowController::showDimmedGlassWindow() {
  if (!m_captureGlassWindowController) {
    m_captureGlassWindowController = std::make_unique<VQCaptureGlassWindowController>();
  }
  QScreen* screen = m_window->screen();
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  m_captureGlassWindowController->dimScreen(screen, captureFrame());
  // The glass lies under the capture window.
  m_window->raise();
}

void VQCaptureWindowController::hideDimmedGlassWindow() {
  m_captureGlassWindowController.reset();
}

void VQCaptureWindowController::captureEngineDidStartCapturing(VQCaptureEngine*) {
  if (m_captureState != VQCaptureStateStarting) {
    return;
  }
  m_captureState = VQCaptureStateCapturing;
  m_captureStartTime = now();
  QTimer::singleShot(0, this, [this] {
    // A stop may have come first.
    if (m_captureState != VQCaptureStateCapturing) {
      return;
    }
    m_captureButton->setIsCapturing(true);
    m_captureLastButton->show();
    layoutViews();
    m_countdownTimer->start();
  });
}

void VQCaptureWindowController::captureEngineDidStopCapturing(VQCaptureEngine*) {
  if (m_captureState == VQCaptureStateIdle) {
    return;
  }
  // A capture that could not start, or ended without our stop: put the controls back first.
  if (m_captureState != VQCaptureStateStopping) {
    showIdleControls();
    platform::notify::NotificationCenter::defaultCenter().post(kStopCaptureNotification, this);
  }
  m_captureState = VQCaptureStateIdle;
  QTimer::singleShot(0, this, [this] {
    if (m_captureState != VQCaptureStateIdle) {
      return;
    }
    m_captureView->setAlphaValue(1.0);
    if (m_collectionWindowController && m_collectionWindowController->window()) {
      m_collectionWindowController->window()->setWindowOpacity(1.0);
    }
    m_window->setMovable(true);
    m_titleBarViewContainer->show();
  });
}

void VQCaptureWindowController::captureEngineDidOutputCapture(VQCaptureEngine*) {}

void VQCaptureWindowController::countdownTimerTick() {
  m_captureLastButton->setElapsedTime(now() - m_captureStartTime);
}

void VQCaptureWindowController::captureButtonClicked(VQCaptureButton*) {
  toggleCapture();
}

void VQCaptureWindowController::KORVAButtonClicked(VQKORVAButton* button) {
  if (button == m_captureLastButton && m_captureEngine) {
    m_captureEngine->outputCaptureResetBuffer(false, {});
  }
}

void VQCaptureWindowController::captureDimensionsLabelClicked() {
  m_captureSizeWindowController = std::make_unique<VQCaptureSizeWindowController>(captureFrame().size(), m_window);
  m_captureSizeWindowController->setDelegate(this);
  m_captureSizeWindowController->showSheet();
}

void VQCaptureWindowController::captureSizeWindowDidSetSize(VQCaptureSizeWindowController*, const QSizeF& size) {
  setCaptureFrame(QRectF(captureFrame().topLeft(), size), true, true);
}

void VQCaptureWindowController::titleBarViewCloseButtonClicked(QWidget*) {
  VQMasterAppController::getCurrentInstance().terminateApp();
}

void VQCaptureWindowController::titleBarViewMinimizeButtonClicked(QWidget*) {
  miniaturize();
}

void VQCaptureWindowController::titleBarViewMaximizeButtonClicked(QWidget*) {
  // Zooming is switched off: the button is disabled.
}
