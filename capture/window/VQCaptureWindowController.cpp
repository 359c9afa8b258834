/*
 * Builds the capture window on first use and keeps its title bar, capture area and controls bar in
 * step with the capture state machine. VQCaptureController is the one that decides. It reports
 * state changes, elapsed time and recording failures here, and this controller shows or hides
 * controls, dims the screen with the glass window and narrows where the window takes input. The
 * window frame is stored in the user defaults as "x y width height" text. It is saved a short time
 * after the last move or resize, at quit and on destruction, and it is restored on every launch
 * but the first. Library save notifications open and close a non-modal alert, which gives way to
 * the quit question while that is open. Most methods do nothing until window() has made the
 * window.
 */
#include "capture/window/VQCaptureWindowController.h"

#include "capture/window/VQLibrarySaveFailureText.h"

#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "app/library/VQDataStore.h"
#include "app/preferences/VQGearMenuViewController.h"
#include "capture/library/VQGIFCollectionWindowController.h"
#include "capture/window/VQCaptureButton.h"
#include "capture/window/VQCaptureControlsView.h"
#include "capture/window/VQCaptureGlassWindowController.h"
#include "capture/window/VQCaptureLastButton.h"
#include "capture/window/VQCaptureSizeWindowController.h"
#include "capture/window/VQCaptureView.h"
#include "capture/window/VQCaptureWindow.h"
#include "capture/window/VQGearMenuPopover.h"
#include "capture/window/VQResizeHandleView.h"
#include "platform/capture/X11Windows.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/Customizable.h"
#include "ui/button/PointerWatch.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/titlebar/VQTitleBarView.h"
#include "ui/titlebar/VQTitleBarViewController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <optional>

namespace {

// The first-launch capture area; the window adds the title bar and controls bar to the height,
// giving 640 x 392.
constexpr int kFirstLaunchWidth = 640;
constexpr int kFirstLaunchHeight = 320;
// The smallest capture area; buildViews adds both bars to the height, so the window is at least 80
// x 122.
constexpr int kMinimumCaptureWidth = 80;
constexpr int kMinimumCaptureHeight = 50;
constexpr int kResizeAnimationMs = 200;
// Every move or resize restarts a single-shot timer, so the frame is written once, 500 ms after
// the last of a burst.
constexpr int kFrameSaveDelayMs = 500;

// The controls bar, left to right: record button, capture-last button, size label; from the right:
// resize grip, gear, logo. The logo gives way first, then the gear moves no further left than the
// end of the size label.
constexpr int kMargin = 8;
// Centred in the 50-high bar: (50 - 36) / 2 puts the record button 7 from the top.
constexpr int kCaptureButtonSize = 36;
// The other controls sit at (50 - 26) / 2 = 12 from the top of the bar.
constexpr int kControlHeight = 26;
constexpr int kCaptureLastWidth = 132;
// An upper bound only; layoutViews narrows the label to its text when that is shorter.
constexpr int kSizeLabelWidth = 84;
constexpr int kGearSize = 30;
// With room to spare, the gear's left edge is at width - 18 - 30, that is width - 48.
constexpr int kGearRightInset = 18;
constexpr int kGripSize = 14;
constexpr int kLogoWidth = 60;
// Below this window width the logo is hidden rather than squeezed.
constexpr int kLogoMinimumWindowWidth = 360;
constexpr qreal kGearGlyphSize = 20.0;
constexpr qreal kLogoFontSize = 13.0;
// The gear glyph, drawn with the interface's icon font like every other icon.
const QChar kGearGlyph(0x2699);

// Writes the form rectFromText reads, for example QRect(100, 260, 640, 392) becomes "100 260 640
// 392".
QString rectText(const QRect& r) {
  return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Runs of spaces are allowed because empty parts are skipped. Any other number of parts, or any
// part that is not an integer, gives no rect at all.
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

}  // namespace

// Runs before any window exists, so each handler below checks for the views it touches.
VQCaptureWindowController::VQCaptureWindowController(std::unique_ptr<VQCaptureController> captureController,
                                                     QObject* parent)
    : QObject(parent), m_captureController(std::move(captureController)) {
  if (!m_captureController) {
    m_captureController = std::make_unique<VQCaptureController>();
  }
  // The state machine reads the capture area through captureFrame whenever it needs it, so it
  // always sees the current geometry.
  m_captureController->setNotificationObject(this);
  m_captureController->setCaptureFrameSource([this] { return captureFrame(); });
  connect(m_captureController.get(), &VQCaptureController::captureStateChanged, this,
          &VQCaptureWindowController::captureStateChanged);
  // Elapsed time reaches the capture-last button only once buildViews has made it.
  connect(m_captureController.get(), &VQCaptureController::elapsedTimeChanged, this, [this](double seconds) {
    if (m_captureLastButton != nullptr) {
      m_captureLastButton->setElapsedTime(seconds);
    }
  });
  connect(m_captureController.get(), &VQCaptureController::recordingFailed, this,
          &VQCaptureWindowController::showRecordingFailure);
  // The library posts this once for each run of failed writes, and the next once a write succeeds.
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      this, QString::fromLatin1(VQDataStore::kSaveFailedNotification),
      [this](const platform::notify::Notification& notification) {
        // The kind travels as an int in the notification and is cast back to the enum.
        const QVariantMap& info = notification.userInfo;
        showLibrarySaveFailure(
            {VQDataStore::SaveFailure::Kind(
                 info.value(QString::fromLatin1(VQDataStore::kSaveFailedKindKey)).toInt()),
             info.value(QString::fromLatin1(VQDataStore::kSaveFailedReasonKey)).toString()});
      });
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      this, QString::fromLatin1(VQDataStore::kSaveSucceededNotification),
      [this](const platform::notify::Notification&) {
        // The QPointer is null once the alert has closed, because the alert deletes itself on
        // close.
        if (m_librarySaveFailureAlert) m_librarySaveFailureAlert->close();
      });
}

// The state machine outlives the window members, so its signals are cut first to stop them
// reaching a controller being torn down. The window's delegate is cleared before the last save.
VQCaptureWindowController::~VQCaptureWindowController() {
  m_captureController->disconnect(this);
  if (m_window) {
    m_window->setDelegate(nullptr);
    saveWindowFrame();
  }
}

// buildViews must run before windowDidLoad, which parents the title bar into the container and
// lays everything out.
VQCaptureWindow* VQCaptureWindowController::window() {
  if (!m_window) {
    m_window = std::make_unique<VQCaptureWindow>();
    buildViews();
    windowDidLoad();
  }
  return m_window.get();
}

QWidget* VQCaptureWindowController::gearMenuPopover() const { return m_gearMenuPopover; }

// Only makes the children; layoutViews gives them their geometry.
void VQCaptureWindowController::buildViews() {
  VQCaptureWindow* window = m_window.get();
  window->setMinimumSize(kMinimumCaptureWidth, kMinimumCaptureHeight + kTitleBarHeight + kControlsBarHeight);
  // The window manager sizes the window in steps of two from an even capture area.
  window->setBaseSize(0, (kTitleBarHeight + kControlsBarHeight) % 2);

  m_titleBarViewContainer = new QWidget(window);
  m_captureView = new VQCaptureView(window);
  m_captureControlsView = new VQCaptureControlsView(window);

  m_captureButton = new VQCaptureButton(m_captureControlsView);
  m_captureButton->setObjectName(QStringLiteral("captureButton"));
  m_captureLastButton = new VQCaptureLastButton(m_captureControlsView);
  m_captureLastButton->setObjectName(QStringLiteral("captureLastButton"));
  // Shown only while capturing; see captureStateChanged.
  m_captureLastButton->hide();

  m_captureDimensionsLabel = new VQTextLabel(m_captureControlsView);
  m_captureDimensionsLabel->setObjectName(QStringLiteral("captureDimensionsLabel"));
  m_captureDimensionsLabel->setTextColor(Qt::white);
  m_captureDimensionsLabel->setCursor(Qt::PointingHandCursor);
  // A click on the size text opens the size dialog.
  m_captureDimensionsLabel->setAction([this] { captureDimensionsLabelClicked(); });

  m_gearButton = new QPushButton(QString(kGearGlyph), m_captureControlsView);
  m_gearButton->setObjectName(QStringLiteral("gearButton"));
  m_gearButton->setFlat(true);
  m_gearButton->setFocusPolicy(Qt::NoFocus);
  m_gearButton->setFont(KORVAFonts::SSStandardFontWithSize(kGearGlyphSize));

  m_logo = new QLabel(QStringLiteral("KORVA"), m_captureControlsView);
  m_logo->setObjectName(QStringLiteral("logo"));
  m_logo->setFont(KORVAFonts::interfaceBoldFontWithSize(kLogoFontSize));
  QPalette logoPalette = m_logo->palette();
  logoPalette.setColor(QPalette::WindowText, Qt::white);
  m_logo->setPalette(logoPalette);
  // Clicks on the logo fall through to the controls bar beneath it.
  m_logo->setAttribute(Qt::WA_TransparentForMouseEvents, true);

  m_resizeHandleView = new VQResizeHandleView(m_captureControlsView);
  m_resizeHandleView->setObjectName(QStringLiteral("resizeHandleView"));
}

// Worked at width 640 with capture-last hidden: the label starts at 8 + 36 + 8 = 52. With a full
// 84-wide label the gear's lower bound is 52 + 84 + 4 = 140, against 640 - 48 = 592, so the gear
// sits at 592 and the logo at 592 - 62 = 530.
void VQCaptureWindowController::layoutViews() {
  if (!m_window) {
    return;
  }
  const int width = m_window->width();
  const int height = m_window->height();
  m_titleBarViewContainer->setGeometry(0, 0, width, kTitleBarHeight);
  // Clamped so a window shorter than both bars never gets a negative capture height.
  m_captureView->setGeometry(0, kTitleBarHeight, width,
                             qMax(0, height - kTitleBarHeight - kControlsBarHeight));
  m_captureControlsView->setGeometry(0, height - kControlsBarHeight, width, kControlsBarHeight);

  const int controlTop = (kControlsBarHeight - kControlHeight) / 2;
  m_captureButton->setGeometry(kMargin, (kControlsBarHeight - kCaptureButtonSize) / 2, kCaptureButtonSize,
                               kCaptureButtonSize);
  const int afterButton = kMargin + kCaptureButtonSize + kMargin;
  m_captureLastButton->setGeometry(afterButton, controlTop, kCaptureLastWidth, kControlHeight);
  // The label moves right of capture-last only while that button is visible, so layoutViews must
  // run again after it is shown or hidden.
  const int labelX =
      m_captureLastButton->isVisible() ? afterButton + kCaptureLastWidth + kMargin : afterButton;
  // As wide as its text, so the gear can stand close beside it in a narrow window.
  const int labelWidth = qMin(kSizeLabelWidth, m_captureDimensionsLabel->sizeHint().width());
  m_captureDimensionsLabel->setGeometry(labelX, controlTop, labelWidth, kControlHeight);
  // The grip sits in the bar's bottom-right corner.
  m_resizeHandleView->setGeometry(width - kGripSize, kControlsBarHeight - kGripSize, kGripSize, kGripSize);
  // The gear never overlaps the label; in a narrow window the label's end wins over the right
  // inset.
  const int gearX = qMax(labelX + labelWidth + kMargin / 2, width - kGearRightInset - kGearSize);
  m_gearButton->setGeometry(gearX, (kControlsBarHeight - kGearSize) / 2, kGearSize, kGearSize);
  // The logo sits left of the gear with a 2-pixel gap.
  m_logo->setGeometry(gearX - kLogoWidth - 2, controlTop, kLogoWidth, kControlHeight);
  m_logo->setVisible(width >= kLogoMinimumWindowWidth);
}

void VQCaptureWindowController::windowDidLoad() {
  VQCaptureWindow* window = m_window.get();
  // Closing this window does not end the application by itself; windowShouldClose turns a close
  // into a quit request.
  window->setAttribute(Qt::WA_QuitOnClose, false);

  // The title bar fills its container and follows its size.
  m_titleBarViewController = new VQTitleBarViewController(this);
  m_titleBarViewController->setMaximizeButtonEnabled(false);
  m_titleBarViewController->setDelegate(this);
  VQTitleBarView* titleBar = m_titleBarViewController->view();
  titleBar->setParent(m_titleBarViewContainer);
  titleBar->setGeometry(m_titleBarViewContainer->rect());

  // First launch centres the 640 x 392 window on the primary screen's available area.
  // setCaptureFrame then keeps its bottom-left corner and sets the same size, without animation.
  if (VQUserSettings::getCurrentInstance().isFirstLaunch()) {
    window->resize(kFirstLaunchWidth, kFirstLaunchHeight + kTitleBarHeight + kControlsBarHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect frame = window->geometry();
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
    setCaptureFrame(QRectF(captureFrame().topLeft(), QSizeF(kFirstLaunchWidth, kFirstLaunchHeight)), true,
                    false);
  } else {
    restoreWindowFrame();
  }

  // The frame is placed before these delegates, the save timer and the window delegate are set up;
  // the move and resize handlers also check that the timer exists.
  m_captureButton->setDelegate(this);
  VQKORVAButtonStyler::styleCaptureLastButton(m_captureLastButton);
  m_captureLastButton->setDelegate(this);

  m_frameSaveTimer = new QTimer(this);
  m_frameSaveTimer->setSingleShot(true);
  m_frameSaveTimer->setInterval(kFrameSaveDelayMs);
  connect(m_frameSaveTimer, &QTimer::timeout, this, [this] { saveWindowFrame(); });
  // A move just before quitting is kept too.
  if (QCoreApplication* application = QCoreApplication::instance()) {
    // Saves the frame even if the debounce timer has not yet fired.
    connect(application, &QCoreApplication::aboutToQuit, this, [this] { saveWindowFrame(); });
  }

  // The library strip follows the capture window through alignChildWindows.
  m_collectionWindowController = std::make_unique<VQGIFCollectionWindowController>(window);

  window->setDelegate(this);
  // First layout, strip placement and label text, in the order later resizes use.
  layoutViews();
  alignChildWindows();
  updateCaptureDimensionsLabel();
  setupGearMenu();
}

void VQCaptureWindowController::setupGearMenu() {
  Customizable::setTitleColor(m_gearButton, QColor::fromRgbF(0.65f, 0.64f, 0.65f, 1.0f));
  // The menu opens on the press, not on the release.
  connect(m_gearButton, &QPushButton::pressed, this, [this] { gearMenuButtonClicked(); });
  // The menu takes the press's release: the gear stops looking pressed once the pointer is elsewhere.
  PointerWatch::watch(m_gearButton, [gear = m_gearButton] {
    gear->setDown(false);
    gear->update();
  });
  m_gearMenuViewController = std::make_unique<VQGearMenuViewController>();
  m_gearMenuViewController->setSheetWindow(m_window.get());
  // The popover holds the gear menu's view and is parented to the capture window.
  m_gearMenuPopover = new VQGearMenuPopover(m_gearMenuViewController->view(), m_window.get());
}

// Falls back to the first-launch frame when nothing parses, when the saved rect meets no screen
// (for example after a monitor is removed), or when it is smaller than the window minimum.
void VQCaptureWindowController::restoreWindowFrame() {
  const auto saved =
      rectFromText(platform::defaults::UserDefaults::standard().stringForKey(kFrameAutosaveKey));
  // A missing value becomes an empty QRect, which intersects no screen.
  QRect frame = saved.value_or(QRect());
  bool onScreen = false;
  for (QScreen* screen : QGuiApplication::screens()) {
    onScreen = onScreen || screen->geometry().intersects(frame);
  }
  if (!saved || !onScreen || frame.width() < m_window->minimumWidth() ||
      frame.height() < m_window->minimumHeight()) {
    // Nothing usable was saved: the first-launch size in the middle of the main screen.
    frame = QRect(0, 0, kFirstLaunchWidth, kFirstLaunchHeight + kTitleBarHeight + kControlsBarHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      frame.moveCenter(screen->availableGeometry().center());
    }
  }
  m_window->setGeometry(frame);
}

// Synchronised at once, since this also runs at quit and in the destructor.
void VQCaptureWindowController::saveWindowFrame() {
  if (!m_window) {
    return;
  }
  auto& defaults = platform::defaults::UserDefaults::standard();
  defaults.setString(kFrameAutosaveKey, rectText(m_window->geometry()));
  defaults.synchronize();
}

// Creates the window if needed, then realigns the strip to the shown position.
void VQCaptureWindowController::showWindow() {
  VQCaptureWindow* captureWindow = window();
  captureWindow->show();
  captureWindow->raise();
  captureWindow->activateWindow();
  alignChildWindows();
}

void VQCaptureWindowController::miniaturize() { window()->miniaturize(); }

void VQCaptureWindowController::deminiaturize() { window()->deminiaturize(); }

// Answers false before the window exists and does not create it.
bool VQCaptureWindowController::isMiniaturized() const { return m_window && m_window->isMiniaturized(); }

// The capture view's top-left in global coordinates plus its size, 22 below the window top; an
// empty rect before the views exist.
QRectF VQCaptureWindowController::captureFrame() const {
  if (!m_captureView) {
    return {};
  }
  return QRectF(QPointF(m_captureView->mapToGlobal(QPoint(0, 0))), QSizeF(m_captureView->size()));
}

// Example: window (100, 100, 640, 392) and a 320 x 160 frame give height 160 + 72 = 232 and top
// 100 + 392 - 232 = 260, so the target is (100, 260, 320, 232) with its bottom still at 492. Sizes
// are truncated to whole pixels.
void VQCaptureWindowController::setCaptureFrame(const QRectF& frame, bool display, bool animate) {
  if (!m_window) {
    return;
  }
  const QRect current = m_window->geometry();
  const int width = static_cast<int>(frame.width());
  const int height = static_cast<int>(frame.height()) + kTitleBarHeight + kControlsBarHeight;
  // The bottom-left corner stays where it is.
  const QRect target(current.left(), current.top() + current.height() - height, width, height);
  // A hidden window is resized directly; the animation is parented to the window and deletes
  // itself when it stops.
  if (animate && m_window->isVisible()) {
    auto* animation = new QPropertyAnimation(m_window.get(), "geometry", m_window.get());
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

// Size snapping is left to the state machine, given the height both bars take.
QSizeF VQCaptureWindowController::windowWillResize(VQCaptureWindow*, const QSizeF& proposed) {
  return VQCaptureController::windowSizeForProposedSize(proposed, kTitleBarHeight + kControlsBarHeight);
}

// The label text changes with the size, which in turn moves the gear, so layout runs again inside
// updateCaptureDimensionsLabel.
void VQCaptureWindowController::windowDidResize(VQCaptureWindow*) {
  layoutViews();
  updateCaptureDimensionsLabel();
  alignChildWindows();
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

void VQCaptureWindowController::windowShouldClose(VQCaptureWindow*) {
  // The capture window is never closed: a close from the window manager is a request to quit,
  // refused while a capture runs.
  VQMasterAppController::getCurrentInstance().requestQuitFromUser();
}

void VQCaptureWindowController::alignChildWindows() {
  if (m_collectionWindowController) {
    m_collectionWindowController->alignWithCaptureWindow();
  }
}

// Shows the truncated size, for example "640 x 320".
void VQCaptureWindowController::updateCaptureDimensionsLabel() {
  if (!m_captureDimensionsLabel) {
    return;
  }
  const QRectF frame = captureFrame();
  m_captureDimensionsLabel->setText(
      QString::asprintf("%d x %d", static_cast<int>(frame.width()), static_cast<int>(frame.height())));
  // The label is as wide as its text; the controls beside it follow.
  layoutViews();
}

// Calls window() first so the popover exists, and does nothing while the popover is already open.
void VQCaptureWindowController::openGearMenu() {
  window();
  if (m_gearMenuPopover == nullptr || m_gearMenuPopover->isVisible()) {
    return;
  }
  m_gearMenuPopover->showAt(m_gearButton);
}

// Ignored before the window exists. Stopping restores the controls but keeps the capture area
// clear and the title bar hidden until Idle.
void VQCaptureWindowController::captureStateChanged(VQCaptureState state) {
  if (!m_window) {
    return;
  }
  switch (state) {
    case VQCaptureStateStarting:
      // Painted clear at once, so the area holds nothing of ours when the first frame is taken.
      m_captureView->setAlphaValue(0.0);
      m_gearButton->hide();
      m_resizeHandleView->hide();
      showDimmedGlassWindow();
      m_titleBarViewContainer->hide();
      // Clicks, scrolls and keys over the clear area reach the program being recorded.
      m_window->setInputRegion(QRegion(m_captureControlsView->geometry()));
      break;
    case VQCaptureStateCapturing:
      m_captureButton->setIsCapturing(true);
      // Shown before the re-layout so the size label moves right of it.
      m_captureLastButton->show();
      layoutViews();
      break;
    case VQCaptureStateStopping:
      showIdleControls();
      break;
    case VQCaptureStateIdle:
      showIdleControls();
      m_captureView->setAlphaValue(1.0);
      // Resets the strip's opacity to full at idle.
      if (QWidget* strip = m_collectionWindowController ? m_collectionWindowController->window() : nullptr) {
        strip->setWindowOpacity(1.0);
      }
      m_titleBarViewContainer->show();
      m_window->setInputRegion(QRegion());
      break;
  }
  // After every state the machine decides whether the window may be moved or resized.
  m_window->setMovable(m_captureController->isWindowMovable());
  m_window->setResizable(m_captureController->isWindowResizable());
}

// Called at Stopping and at Idle; layout runs after capture-last is hidden so the label moves
// back.
void VQCaptureWindowController::showIdleControls() {
  hideDimmedGlassWindow();
  m_captureButton->setIsCapturing(false);
  m_gearButton->show();
  m_captureLastButton->hide();
  m_captureLastButton->reset();
  m_resizeHandleView->show();
  layoutViews();
}

// The glass controller is made once and reused until hideDimmedGlassWindow drops it, and it dims
// around the current capture area.
void VQCaptureWindowController::showDimmedGlassWindow() {
  if (!m_captureGlassWindowController) {
    m_captureGlassWindowController = std::make_unique<VQCaptureGlassWindowController>();
  }
  QScreen* screen = m_window->screen();
  if (screen == nullptr) {
    // Falls back to the primary screen when the window reports none.
    screen = QGuiApplication::primaryScreen();
  }
  m_captureGlassWindowController->dimScreen(screen, captureFrame());
  // The glass lies under the capture window.
  if (QWidget* glass = m_captureGlassWindowController->window()) {
    platform::capture::stackBelow(glass->windowHandle(), m_window->windowHandle());
  }
}

// Dropping the controller takes the glass away.
void VQCaptureWindowController::hideDimmedGlassWindow() { m_captureGlassWindowController.reset(); }

// Closing any earlier alert first keeps at most one open; the QPointer clears itself when the
// alert deletes itself on close.
void VQCaptureWindowController::showRecordingFailure(const QString& reason) {
  if (!m_window) {
    return;
  }
  if (m_recordingFailureAlert) {
    m_recordingFailureAlert->close();
  }
  // Not modal: the capture window stays usable while the alert is up.
  auto* alert =
      new QMessageBox(QMessageBox::Warning, QStringLiteral("KORVA Capture"),
                      QStringLiteral("The recording could not be saved."), QMessageBox::Ok, m_window.get());
  alert->setObjectName(QStringLiteral("recordingFailureAlert"));
  alert->setInformativeText(reason);
  alert->setWindowModality(Qt::NonModal);
  alert->setAttribute(Qt::WA_DeleteOnClose, true);
  m_recordingFailureAlert = alert;
  alert->show();
}

// Not shown while the quit question is open. Each new failure replaces the open alert.
void VQCaptureWindowController::showLibrarySaveFailure(const VQDataStore::SaveFailure& failure) {
  if (!m_window) {
    return;
  }
  if (m_quitWithUnsavedLibraryQuestion) {
    return;  // the question at quit already says so
  }
  if (m_librarySaveFailureAlert) {
    m_librarySaveFailureAlert->close();
  }
  // Not modal, like the recording's: nothing waits for an answer.
  const VQLibrarySaveFailureText text = librarySaveFailureAlertText(failure);
  auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("KORVA Capture"), text.text,
                                QMessageBox::Ok, m_window.get());
  alert->setObjectName(QStringLiteral("librarySaveFailureAlert"));
  alert->setInformativeText(text.informativeText);
  alert->setWindowModality(Qt::NonModal);
  alert->setAttribute(Qt::WA_DeleteOnClose, true);
  m_librarySaveFailureAlert = alert;
  alert->show();
}

// Returns true as soon as the question is shown; the answer arrives later through buttonClicked.
bool VQCaptureWindowController::askToQuitWithUnsavedLibrary(const VQDataStore::SaveFailure& failure,
                                                            std::function<void()> quitAnyway) {
  if (!m_window) {
    return false;
  }
  // The question says all the alert says.
  if (m_librarySaveFailureAlert) {
    m_librarySaveFailureAlert->close();
  }
  if (m_quitWithUnsavedLibraryQuestion) {
    m_quitWithUnsavedLibraryQuestion->close();
  }
  const VQLibrarySaveFailureText text = quitWithUnsavedLibraryText(failure);
  auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("KORVA Capture"), text.text,
                                   QMessageBox::NoButton, m_window.get());
  question->setObjectName(QStringLiteral("quitWithUnsavedLibraryQuestion"));
  question->setInformativeText(text.informativeText);
  QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  QPushButton* quit = question->addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
  question->setDefaultButton(cancel);
  question->setEscapeButton(cancel);
  question->setWindowModality(Qt::WindowModal);
  question->setAttribute(Qt::WA_DeleteOnClose, true);
  connect(question, &QMessageBox::buttonClicked, this,
          [this, quit, quitAnyway = std::move(quitAnyway)](QAbstractButton* button) {
            // The quit button pointer is captured so only that button runs quitAnyway; Cancel just
            // closes the question.
            if (button == quit && quitAnyway) {
              // Once the question has closed, not from inside its button.
              QTimer::singleShot(0, this, quitAnyway);
            }
          });
  m_quitWithUnsavedLibraryQuestion = question;
  question->show();
  question->raise();
  question->activateWindow();
  return true;
}

// A click toggles the capture in the state machine, which then reports the new state back.
void VQCaptureWindowController::captureButtonClicked(VQCaptureButton*) { toggleCapture(); }

// Only the capture-last button acts; any other button passed in is ignored.
void VQCaptureWindowController::KORVAButtonClicked(VQKORVAButton* button) {
  if (button == m_captureLastButton) {
    m_captureController->captureLast();
  }
}

// Each click replaces, and so destroys, any earlier size controller.
void VQCaptureWindowController::captureDimensionsLabelClicked() {
  m_captureSizeWindowController =
      std::make_unique<VQCaptureSizeWindowController>(captureFrame().size(), m_window.get());
  m_captureSizeWindowController->setDelegate(this);
  m_captureSizeWindowController->showSheet();
}

// The chosen size is applied animated, keeping the bottom-left corner.
void VQCaptureWindowController::captureSizeWindowDidSetSize(VQCaptureSizeWindowController*,
                                                            const QSizeF& size) {
  setCaptureFrame(QRectF(captureFrame().topLeft(), size), true, true);
}

// Routed like a window-manager close: a quit request.
void VQCaptureWindowController::titleBarViewCloseButtonClicked(QWidget*) {
  VQMasterAppController::getCurrentInstance().requestQuitFromUser();
}

void VQCaptureWindowController::titleBarViewMinimizeButtonClicked(QWidget*) { miniaturize(); }

void VQCaptureWindowController::titleBarViewMaximizeButtonClicked(QWidget*) {
  // Zooming is switched off: the button is disabled.
}

#include "moc_VQCaptureWindowController.cpp"
