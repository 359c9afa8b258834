#pragma once

#include "ui/windows/VQSheetHostWindow.h"

// The editor's frameless black window. Key presses and closing are handed to its controller; every
// key press ends here (the window passes none on). The window's level is normal until raised.
class VQEditorWindow : public VQSheetHostWindow {
  Q_OBJECT

 public:
  static constexpr int kNormalWindowLevel = 0;
  static constexpr int kTopWindowLevel = 26;

  explicit VQEditorWindow(QWidget* parent = nullptr);

  int level() const { return m_level; }
  // Above the normal level the window stays on top of normal windows.
  void setLevel(int level);

 signals:
  void keyPressed(int key);
  // The window is about to close, whoever closes it (its controller, the window manager, a menu).
  void windowWillClose();
  // The window moved or changed size.
  void windowDidUpdate();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int m_level = kNormalWindowLevel;
};
