#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <chrono>

class QAction;
class QEvent;

// The application's delegate: runs the launch sequence, guards and prepares quitting, and carries
// out the main menu's commands. Every request to quit (the menu, the master controller, closing the
// menu window) reaches the application as a quit event, which passes through this object first.
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // How long quitting waits for stopped exports to end.
  static constexpr std::chrono::milliseconds kBackgroundWorkTimeout{10000};

  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // Settings' registered defaults, master controller, capture window, crash log, version label.
  void applicationDidFinishLaunching();
  // False while the capture window is busy; nothing is shown when quitting is refused.
  bool applicationShouldTerminate() const;
  // Once: emits willTerminate() and hides the program's windows, then stops running exports (waiting
  // at most kBackgroundWorkTimeout for their threads), saves the settings and the library and deletes
  // the temporary files.
  void applicationWillTerminate();

  // The whole quit decision: guard, then (for a quit the user asked for) the library's write and the
  // question when it fails, then preparation. True when the application may now exit.
  bool handleTerminationRequest();

  void newWindowMenuItemClicked();
  void closeWindowMenuItemClicked();
  void minimizeMenuItemClicked();
  void preferencesMenuItemClicked();
  void acknowledgementsMenuItemClicked();

  // The menu item titled "Version x.y.z".
  QAction* appVersionMenuItem() const { return m_appVersionMenuItem; }
  // The small window that holds the main menu bar.
  QMainWindow* menuWindow() const { return m_menuWindow; }
  // The program's window that was active last, leaving out the menu window (choosing a command there
  // makes it the active one): the window Close Window and Minimize act on.
  QWidget* lastActiveWindow() const;

 signals:
  // The quit goes ahead: what follows may hold the event loop for a while.
  void willTerminate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenuWindow();
  // Takes every window of the program off the screen at once, before the quit's waiting.
  static void hideWindows();

  QMainWindow* m_menuWindow = nullptr;  // owned
  QAction* m_appVersionMenuItem = nullptr;
  QPointer<QWidget> m_lastActiveWindow;
  bool m_terminated = false;
};
