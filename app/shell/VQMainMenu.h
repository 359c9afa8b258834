#pragma once

class AppDelegate;
class QAction;
class QMenuBar;

// The main menu: the program menu (Version, Acknowledgements, Preferences, Quit), the File menu (New
// Window, Close Window) and the Window menu (Minimize), connected to the delegate's actions.
struct VQMainMenu {
  // Fills the menu bar; returns the version item so the delegate can title it.
  static QAction* build(QMenuBar& menuBar, AppDelegate& delegate);
};
