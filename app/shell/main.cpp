#include "app/core/VQMasterAppController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/VQQuitSignals.h"
#include "app/shell/VQShellHooks.h"
#include "app/shell/VQSingleInstance.h"
#include "export/VQRunningExports.h"
#include "platform/folders/Folders.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // The sign-in page's browser view shares GL contexts with the rest of the program.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("korva-capture"));
  QApplication::setApplicationName(QStringLiteral("korva-capture"));
  QApplication::setApplicationDisplayName(QStringLiteral("KORVA Capture"));
  QApplication::setApplicationVersion(VQMasterAppController::getAppVersion());
  // Windows come and go (the capture window is miniaturised, never closed); only Quit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // One copy per user: a later launch brings the running copy's capture window back and ends; one
  // made while the running copy quits waits for it to end and runs in its place.
  VQSingleInstance instance;
  switch (instance.start([] { VQMasterAppController::getCurrentInstance().deminiaturizeCaptureWindow(); })) {
    case VQSingleInstance::Start::Run:
      break;
    case VQSingleInstance::Start::HandedOver:
      return 0;
    case VQSingleInstance::Start::Failed:
      return 1;
  }

  AppDelegate delegate;
  QObject::connect(&delegate, &AppDelegate::willTerminate, &instance, &VQSingleInstance::stopHandOvers);
  VQMasterAppController::setHooks(makeShellHooks());
  // A termination signal is a quit request like any other: guarded, saved and cleaned up.
  VQQuitSignals quitSignals([] { VQMasterAppController::getCurrentInstance().terminateApp(); });
  // The launch sequence runs once the event loop is up.
  QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
  const int status = app.exec();
  // The windows the master controller owns must go while the application object still exists.
  VQMasterAppController::resetCurrentInstance();
  // Nothing of the program may run once main returns: exit handlers take down what threads use.
  // Quitting has already stopped the exports and waited for them; this only checks.
  if (!VQRunningExports::shared().stopAllAndWait(AppDelegate::kBackgroundWorkTimeout)) {
    // Work that did not end in time: the process ends here, without exit handlers. Its temporary
    // folder stays, and the next start removes it with the partial files it lists.
    std::fflush(nullptr);
    std::_Exit(status);
  }
  platform::folders::endRun();
  return status;
}
