#pragma once

#include "ui/windows/VQSheetHostWindow.h"

#include <QList>
#include <QPointer>

// The editor's frameless black window. Key presses and closing are handed to its controller; every
// key press ends here (the window passes none on). The window's level is normal until raised.
//
// Whatever the window shows for the user to answer or work in, a sheet (and the questions that sheet
// asks in turn) or a companion window beside it (the caption style panel), must not hide under the
// capture window, which floats above ordinary windows: while one is shown the window floats too,
// brought in front of the capture window, and it goes back to its own level once none is.
class VQEditorWindow : public VQSheetHostWindow {
  Q_OBJECT

 public:
  static constexpr int kNormalWindowLevel = 0;
  static constexpr int kTopWindowLevel = 26;

  explicit VQEditorWindow(QWidget* parent = nullptr);

  // The window's own level; it floats above it for as long as it shows a sheet or a companion.
  int level() const { return m_level; }
  // Above the normal level the window stays on top of normal windows.
  void setLevel(int level);

  // A window that works beside this one: while it is shown, this window floats as while a sheet is
  // attached. It is not owned.
  void addCompanionWindow(QWidget* companion);
  // Whether a sheet or a companion window is shown now.
  bool showsSheetOrCompanion() const;
  // Whether the window stays on top of ordinary windows now (its level, or a sheet or companion).
  bool staysOnTop() const { return m_staysOnTop; }

 signals:
  void keyPressed(int key);
  // The window is about to close, whoever closes it (its controller, the window manager, a menu).
  void windowWillClose();
  // The window moved or changed size.
  void windowDidUpdate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Floats or sinks the window as its level and what it shows ask; on starting to show something,
  // brings the window, then its companions, to the front of the floating windows.
  void updateLevel();

  int m_level = kNormalWindowLevel;
  bool m_staysOnTop = false;
  bool m_showedSheetOrCompanion = false;
  QList<QPointer<QWidget>> m_companions;
};
