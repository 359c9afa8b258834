#include "app/shell/VQMainMenu.h"

#include "app/core/VQMasterAppController.h"
#include "app/shell/AppDelegate.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

QAction* VQMainMenu::build(QMenuBar& menuBar, AppDelegate& delegate) {
  QMenu* program = menuBar.addMenu(QObject::tr("&KORVA Capture"));
  QAction* version = program->addAction(QString());
  version->setObjectName("appVersionMenuItem");
  version->setEnabled(false);
  program->addSeparator();
  QAction* acknowledgements = program->addAction(QObject::tr("Acknowledgements"));
  acknowledgements->setObjectName("acknowledgementsMenuItem");
  QAction* preferences = program->addAction(QObject::tr("Preferences..."));
  preferences->setObjectName("preferencesMenuItem");
  preferences->setShortcut(QKeySequence::Preferences);
  program->addSeparator();
  QAction* quit = program->addAction(QObject::tr("Quit KORVA Capture"));
  quit->setObjectName("quitMenuItem");
  quit->setShortcut(QKeySequence::Quit);
  quit->setMenuRole(QAction::QuitRole);

  QMenu* file = menuBar.addMenu(QObject::tr("&File"));
  QAction* newWindow = file->addAction(QObject::tr("New Window"));
  newWindow->setObjectName("newWindowMenuItem");
  newWindow->setShortcut(QKeySequence::New);
  QAction* closeWindow = file->addAction(QObject::tr("Close Window"));
  closeWindow->setObjectName("closeWindowMenuItem");
  closeWindow->setShortcut(QKeySequence::Close);

  QMenu* window = menuBar.addMenu(QObject::tr("&Window"));
  QAction* minimize = window->addAction(QObject::tr("Minimize"));
  minimize->setObjectName("minimizeMenuItem");
  minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));

  // The shortcuts work from every window of the program, not only from the menu's own window.
  for (QAction* item : {preferences, quit, newWindow, closeWindow, minimize}) {
    item->setShortcutContext(Qt::ApplicationShortcut);
  }

  QObject::connect(acknowledgements, &QAction::triggered, &delegate,
                   &AppDelegate::acknowledgementsMenuItemClicked);
  QObject::connect(preferences, &QAction::triggered, &delegate, &AppDelegate::preferencesMenuItemClicked);
  QObject::connect(quit, &QAction::triggered, &delegate,
                   [] { VQMasterAppController::getCurrentInstance().requestQuitFromUser(); });
  QObject::connect(newWindow, &QAction::triggered, &delegate, &AppDelegate::newWindowMenuItemClicked);
  QObject::connect(closeWindow, &QAction::triggered, &delegate, &AppDelegate::closeWindowMenuItemClicked);
  QObject::connect(minimize, &QAction::triggered, &delegate, &AppDelegate::minimizeMenuItemClicked);
  return version;
}
