#include "app/shell/AppDelegate.h"

#include "app/core/VQFileManager.h"
#include "app/core/VQMasterAppController.h"
#include "app/shell/ShellLogging.h"
#include "app/shell/VQMainMenu.h"
#include "export/VQRunningExports.h"
#include "platform/config/ServiceSettings.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/defaults/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

namespace {

// Room beside the menus, and what a window manager's frame takes beside the title for its buttons.
constexpr int kMenuWindowPadding = 24;
constexpr int kTitleButtonsWidth = 160;

// A broken service setting (an address that is not https, an unreadable file) makes its requests
// fail later; the log says so from the start, with the file to mend.
void reportBrokenServiceSettings() {
  for (const QString& problem : platform::config::ServiceSettings::shared().errors()) {
    qCWarning(lcShell) << "service settings:" << problem;
    platform::crashlog::appendLine(QStringLiteral("Service settings: %1").arg(problem));
  }
}

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
  qApp->installEventFilter(this);
  buildMenuWindow();
}

AppDelegate::~AppDelegate() {
  if (qApp != nullptr) {
    qApp->removeEventFilter(this);
  }
  m_menuWindow->removeEventFilter(this);
  delete m_menuWindow;
}

void AppDelegate::buildMenuWindow() {
  // Linux desktops have no global menu bar: a small window of its own holds the main menu.
  m_menuWindow = new QMainWindow;
  m_menuWindow->setObjectName("VQMainMenuWindow");
  m_menuWindow->setWindowTitle(QStringLiteral("KORVA Capture"));
  auto* label = new QLabel(QStringLiteral("KORVA Capture"), m_menuWindow);
  label->setAlignment(Qt::AlignCenter);
  label->setMargin(16);
  m_menuWindow->setCentralWidget(label);
  m_appVersionMenuItem = VQMainMenu::build(*m_menuWindow->menuBar(), *this);
  // Wide enough for every menu (none behind the overflow button) and for the title in the window
  // manager's frame beside its buttons.
  const int titleWidth = m_menuWindow->fontMetrics().horizontalAdvance(m_menuWindow->windowTitle());
  m_menuWindow->setMinimumWidth(qMax(m_menuWindow->menuBar()->sizeHint().width() + kMenuWindowPadding,
                                     titleWidth + kTitleButtonsWidth));
  m_menuWindow->installEventFilter(this);
}

void AppDelegate::applicationDidFinishLaunching() {
  platform::defaults::UserDefaults::standard().registerDefaults({{"NSApplicationCrashOnExceptions", true}});
  VQFileManager::getCurrentInstance().removeLeftoversOfEndedRuns();
  VQMasterAppController& master = VQMasterAppController::getCurrentInstance();
  master.launchApp();
  platform::crashlog::start();
  reportBrokenServiceSettings();
  m_appVersionMenuItem->setText(tr("Version %1").arg(VQMasterAppController::getAppVersion()));
  m_menuWindow->show();
}

bool AppDelegate::applicationShouldTerminate() const {
  const VQCaptureWindowControlling* capture =
      VQMasterAppController::getCurrentInstance().captureWindowController();
  return capture == nullptr || !capture->isBusy();
}

void AppDelegate::applicationWillTerminate() {
  if (m_terminated) {
    return;
  }
  m_terminated = true;
  emit willTerminate();
  // Stopping the exports and saving may take a while (a secret store that does not answer): the
  // windows are gone first, so the program does not look as if it stayed.
  hideWindows();
  // Exports still running are stopped, and their threads given a while to end, before the settings,
  // the library and the temporary files are dealt with.
  VQRunningExports::shared().stopAllAndWait(kBackgroundWorkTimeout);
  VQMasterAppController::getCurrentInstance().prepareForTermination();
}

void AppDelegate::hideWindows() {
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    windows << window;
  }
  // Hiding one window may hide (or end) others with it.
  for (const QPointer<QWidget>& window : windows) {
    if (window && window->isVisible()) {
      window->hide();
    }
  }
  // The display hears of it now, not when the event loop next runs.
  QGuiApplication::sync();
}

bool AppDelegate::handleTerminationRequest() {
  if (m_terminated) {
    return true;
  }
  if (!applicationShouldTerminate()) {
    return false;
  }
  // A quit the user asked for does not lose a library the disk refuses without asking first; a
  // signal or the end of the session cannot ask, and quits as before.
  VQMasterAppController& master = VQMasterAppController::getCurrentInstance();
  if (master.quitRequestedByUser() && !master.confirmQuit()) {
    return false;
  }
  applicationWillTerminate();
  return true;
}

void AppDelegate::newWindowMenuItemClicked() {
  VQMasterAppController::getCurrentInstance().deminiaturizeCaptureWindow();
}

QWidget* AppDelegate::lastActiveWindow() const {
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active != m_menuWindow) {
    return active;
  }
  return m_lastActiveWindow;
}

void AppDelegate::closeWindowMenuItemClicked() {
  QWidget* key = lastActiveWindow();
  if (key == nullptr) {
    return;
  }
  if (key->inherits("VQCaptureWindow")) {
    // The capture window is never closed, only miniaturised.
    VQMasterAppController::getCurrentInstance().miniaturizeCaptureWindow();
  } else if (key->inherits("VQEditorWindow")) {
    key->close();
  }
}

void AppDelegate::minimizeMenuItemClicked() {
  QWidget* key = lastActiveWindow();
  if (key != nullptr && key->inherits("VQCaptureWindow")) {
    VQMasterAppController::getCurrentInstance().miniaturizeCaptureWindow();
  }
}

void AppDelegate::preferencesMenuItemClicked() { VQMasterAppController::getCurrentInstance().openGearMenu(); }

void AppDelegate::acknowledgementsMenuItemClicked() {
  VQMasterAppController::getCurrentInstance().openAcknowledgementsWindow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowActivate && watched != m_menuWindow && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) {
      m_lastActiveWindow = widget;
    }
  }
  if (watched == qApp && event->type() == QEvent::Quit) {
    if (!handleTerminationRequest()) {
      event->ignore();
      return true;  // refused quietly
    }
    return false;
  }
  if (watched == m_menuWindow && event->type() == QEvent::Close && !m_terminated) {
    // Closing the menu's window is a request to quit, under the same guard.
    event->ignore();
    VQMasterAppController::getCurrentInstance().requestQuitFromUser();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

#include "moc_AppDelegate.cpp"
