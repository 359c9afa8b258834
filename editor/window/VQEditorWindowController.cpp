#include "editor/window/VQEditorWindowController.h"

#include "app/core/VQCaptureWindowControlling.h"
#include "app/core/VQMasterAppController.h"
#include "app/core/VQUserSettings.h"
#include "app/library/VQDataStore.h"
#include "captions/preview/VQCaptionsEditorPlayerView.h"
#include "captions/tab/VQEditorCaptionsViewController.h"
#include "capture/library/VQEditorWindowControllerDelegate.h"
#include "editor/options/VQEditorOptionsViewController.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "editor/player/VQPlayerView.h"
#include "editor/window/VQEditorWindow.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/titlebar/VQTitleBarViewController.h"
#include "ui/views/VQDimmedGlassView.h"

#include "ui_VQEditorWindow.h"

#include <QFrame>
#include <QPushButton>

namespace {
constexpr const char* kStartCaptureNotification = "VQCaptureWindowStartCaptureNotification";
constexpr const char* kStopCaptureNotification = "VQCaptureWindowStopCaptureNotification";

void styleTabButton(QPushButton* button, const QString& title) {
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, Qt::black);
  palette.setColor(QPalette::ButtonText, Qt::white);
  button->setPalette(palette);
  button->setAutoFillBackground(true);
  button->setFont(KORVAFonts::interfaceBoldFontWithSize(18));
  button->setText(title);
  button->setStyleSheet(QStringLiteral("QPushButton { background: black; color: white; border: none; }"));
  button->setCursor(Qt::PointingHandCursor);
}

void styleUnderline(QFrame* underline) {
  underline->setFrameShape(QFrame::NoFrame);
  underline->setAutoFillBackground(true);
  QPalette palette = underline->palette();
  palette.setColor(QPalette::Window, KORVAColors::KORVAPurpleColor());
  underline->setPalette(palette);
}
}  // namespace

VQEditorWindowController::VQEditorWindowController(std::shared_ptr<VQRecording> recording, QObject* parent)
    : QObject(parent),
      m_recording(std::move(recording)),
      m_player(std::make_unique<VQLoopingAVPlayer>(m_recording)) {}

VQEditorWindowController::~VQEditorWindowController() {
  platform::notify::NotificationCenter::defaultCenter().removeObserver(this);
  // The tabs and the preview use the player: they go first.
  delete m_optionsViewController;
  delete m_captionsViewController;
  delete m_window.data();
  delete m_titleBarViewController;
}

VQEditorWindow* VQEditorWindowController::editorWindow() {
  if (!m_window) {
    windowDidLoad();
  }
  return m_window;
}

QWidget* VQEditorWindowController::window() { return editorWindow(); }

void VQEditorWindowController::windowDidLoad() {
  auto* window = new VQEditorWindow;
  Ui::VQEditorWindow ui;
  ui.setupUi(window);
  m_window = window;
  m_titleBarViewContainer = ui.titleBarViewContainer;
  m_playerView = ui.playerView;
  m_tabsBarView = ui.tabsBarView;
  m_tabContentView = ui.tabContentView;
  m_optionsTabButton = ui.optionsTabButton;
  m_captionsTabButton = ui.captionsTabButton;
  m_loginButton = ui.loginButton;
  m_optionsTabUnderline = ui.optionsTabUnderline;
  m_captionsTabUnderline = ui.captionsTabUnderline;

  connect(window, &VQEditorWindow::keyPressed, this, &VQEditorWindowController::keyDown);
  connect(window, &VQEditorWindow::windowWillClose, this, &VQEditorWindowController::windowWillClose);
  connect(window, &VQEditorWindow::willBeginSheet, this, &VQEditorWindowController::deactivateView);
  connect(window, &VQEditorWindow::didEndSheet, this, &VQEditorWindowController::activateView);
  connect(window, &VQEditorWindow::windowDidUpdate, this, &VQEditorWindowController::alignChildWindows);

  // Title bar: only its close button acts.
  m_titleBarViewController = new VQTitleBarViewController;
  m_titleBarViewController->setDelegate(this);
  m_titleBarViewController->setMinimizeButtonEnabled(false);
  m_titleBarViewController->setMaximizeButtonEnabled(false);
  QWidget* titleBar = m_titleBarViewController->view();
  titleBar->setParent(m_titleBarViewContainer);
  titleBar->setGeometry(m_titleBarViewContainer->rect());
  titleBar->show();

  // Tabs.
  styleTabButton(m_optionsTabButton, QStringLiteral("Options"));
  styleTabButton(m_captionsTabButton, QStringLiteral("Captions"));
  styleUnderline(m_optionsTabUnderline);
  styleUnderline(m_captionsTabUnderline);
  connect(m_optionsTabButton, &QPushButton::clicked, this, &VQEditorWindowController::showOptionsView);
  connect(m_captionsTabButton, &QPushButton::clicked, this, &VQEditorWindowController::showCaptionsView);

  // Preview: it shows the player, which starts looping at once, and lays the captions and the watermark
  // over the picture once the first frame is on screen.
  m_playerView->setPlayer(m_player.get());
  m_playerView->setRecording(m_recording);
  connect(m_playerView, &VQPlayerView::readyForDisplayChanged, m_playerView,
          [view = m_playerView](bool ready) {
            if (ready) view->reloadData();
          });
  m_player->play();

  m_optionsViewController = new VQEditorOptionsViewController(m_recording, m_player.get(), m_playerView);
  m_captionsViewController = new VQEditorCaptionsViewController(m_recording, m_player.get(), m_playerView);
  // The caption style panel works beside the window: while it shows, the window floats with it.
  VQCaptionStyleWindowController* style = m_captionsViewController->captionStyleWindowController();
  if (style->isWindowLoaded()) {
    window->addCompanionWindow(style->window());
  }
  connect(style, &VQCaptionStyleWindowController::windowLoaded, window, &VQEditorWindow::addCompanionWindow);
  showOptionsView();

  auto& center = platform::notify::NotificationCenter::defaultCenter();
  center.addObserver(this, QString::fromLatin1(kStartCaptureNotification),
                     [this](const auto&) { setTopWindowLevel(); });
  center.addObserver(this, QString::fromLatin1(kStopCaptureNotification),
                     [this](const auto&) { resetWindowLevel(); });
  center.addObserver(this, QString::fromLatin1(VQUserSettings::kWatermarkUpdateNotification),
                     [this](const auto&) { m_playerView->reloadData(); });

  VQCaptureWindowControlling* capture =
      VQMasterAppController::hasCurrentInstance()
          ? VQMasterAppController::getCurrentInstance().captureWindowController()
          : nullptr;
  if (capture != nullptr && capture->isCapturing()) {
    setTopWindowLevel();
  } else {
    resetWindowLevel();
  }
}

void VQEditorWindowController::showWindow() {
  VQEditorWindow* window = editorWindow();
  window->show();
  window->raise();
  window->activateWindow();
}

// The one way an editor closes, whoever asks: the title bar, the strip, the menu's Close Window or the
// window manager (both through the window's close event), or quitting. What the tabs opened closes
// first, the preview stops decoding, the window goes, and the delegate hears of it exactly once.
void VQEditorWindowController::close() {
  if (m_closed) {
    return;
  }
  m_closed = true;
  if (m_optionsViewController != nullptr) {
    m_optionsViewController->prepareForClose();
  }
  if (m_captionsViewController != nullptr) {
    m_captionsViewController->prepareForClose();
  }
  if (m_player) {
    m_player->pause();
  }
  if (m_window && m_window->isVisible() && !m_windowIsClosing) {
    m_window->close();  // its close event comes back through windowWillClose, which finds us closed
  }
  // The edits made here reach the disk now rather than after their quiet period.
  VQDataStore::getCurrentInstance().saveSoon();
  if (m_delegate != nullptr) {
    m_delegate->editorWindowControllerWillClose(this);
  }
}

void VQEditorWindowController::windowWillClose() {
  // The window is closing already (it hides once its close event is over): only the rest is left.
  m_windowIsClosing = true;
  close();
  m_windowIsClosing = false;
}

void VQEditorWindowController::showOptionsView() {
  if (m_optionsViewController != nullptr) {
    showTab(m_optionsViewController->view(), m_optionsTabUnderline, m_captionsTabUnderline);
  }
}

void VQEditorWindowController::showCaptionsView() {
  if (m_captionsViewController != nullptr) {
    showTab(m_captionsViewController->view(), m_captionsTabUnderline, m_optionsTabUnderline);
  }
}

void VQEditorWindowController::showTab(QWidget* tabView, QFrame* shownUnderline, QFrame* hiddenUnderline) {
  // Only the chosen tab's view stays in the content area (the other one is kept, not destroyed).
  for (QObject* child : m_tabContentView->children()) {
    if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && widget != tabView) {
      widget->hide();
      widget->setParent(nullptr);
    }
  }
  const int tabHeight = tabView->height() > 0 ? tabView->height() : tabView->sizeHint().height();
  m_tabContentView->setFixedHeight(tabHeight);
  tabView->setParent(m_tabContentView);
  tabView->setGeometry(0, 0, m_tabContentView->width(), tabHeight);
  tabView->show();

  // The window's bottom-left corner and width stay; its top edge moves.
  const int height =
      m_titleBarViewContainer->height() + m_playerView->height() + m_tabsBarView->height() + tabHeight;
  const QRect old = m_window->geometry();
  const bool wasShown = m_window->isVisible();
  m_window->setFixedSize(old.width(), height);
  if (wasShown) {
    m_window->move(old.x(), old.y() + old.height() - height);
  }
  shownUnderline->show();
  hiddenUnderline->hide();
}

bool VQEditorWindowController::optionsViewIsShowing() const {
  return m_optionsTabUnderline != nullptr && !m_optionsTabUnderline->isHidden();
}

bool VQEditorWindowController::captionsViewIsShowing() const {
  return m_captionsTabUnderline != nullptr && !m_captionsTabUnderline->isHidden();
}

void VQEditorWindowController::keyDown(int key) {
  if (key == Qt::Key_Space && captionsViewIsShowing() && m_captionsViewController != nullptr) {
    m_captionsViewController->togglePlayPause();
  }
}

void VQEditorWindowController::deactivateView() {
  if (m_overlayView || !m_window) {
    return;
  }
  auto* glass = new VQDimmedGlassView(m_window->rect(), m_window);
  glass->setObjectName(QStringLiteral("editorSheetGlass"));
  glass->show();
  glass->raise();
  m_overlayView = glass;
}

void VQEditorWindowController::activateView() {
  delete m_overlayView.data();
  m_overlayView = nullptr;
}

void VQEditorWindowController::alignChildWindows() {
  if (m_captionsViewController == nullptr || !m_window) {
    return;
  }
  if (m_captionsViewController->captionStyleWindow() == nullptr) {
    return;
  }
  // Beside the editor, both bottom edges level, inside the screen.
  m_captionsViewController->captionStyleWindowController()->placeBesideWindow(m_window);
}

void VQEditorWindowController::setTopWindowLevel() {
  if (m_window) {
    m_window->setLevel(VQEditorWindow::kTopWindowLevel);
  }
}

void VQEditorWindowController::resetWindowLevel() {
  if (m_window) {
    m_window->setLevel(VQEditorWindow::kNormalWindowLevel);
  }
}

void VQEditorWindowController::titleBarViewCloseButtonClicked(QWidget*) { close(); }

#include "moc_VQEditorWindowController.cpp"
