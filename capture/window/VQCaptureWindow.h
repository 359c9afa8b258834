#pragma once

#include "ui/windows/VQSheetHostWindow.h"

#include <QRect>
#include <QRegion>
#include <QSize>
#include <QSizeF>

class VQCaptureWindowDelegate;

// The floating capture window: frameless, see-through, kept above ordinary windows (level 26; the
// dimming glass sits at 25 under it), on every workspace and out of the task bar. It is moved by
// dragging its background and resized with its grip or the window manager in steps of its resize
// increments; minimising first drops it to the normal level. A close from the window manager goes
// to the delegate and the window stays. It carries sheets (the capture-size dialog) like the editor.
class VQCaptureWindow : public VQSheetHostWindow {
  Q_OBJECT

 public:
  static constexpr int kCaptureWindowLevel = 26;
  static constexpr int kNormalWindowLevel = 0;

  explicit VQCaptureWindow(QWidget* parent = nullptr);

  VQCaptureWindowDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptureWindowDelegate* delegate) { m_delegate = delegate; }

  // Above 0 the window stays on top of ordinary windows.
  int level() const { return m_level; }
  void setLevel(int level);

  // A window that cannot be moved keeps its place against the window manager too.
  void setMovable(bool movable);
  // A window that is not resizable keeps its size against the window manager too.
  bool isResizable() const { return m_resizable; }
  void setResizable(bool resizable);
  QSize resizeIncrements() const { return sizeIncrement(); }

  // Where the window takes clicks, scrolls and keys (window coordinates); elsewhere they pass
  // through to the windows below. An empty region takes them everywhere.
  QRegion inputRegion() const { return m_inputRegion; }
  void setInputRegion(const QRegion& region);

  // A resize by the user's drag to `proposed`: the delegate has the last word; the top-left stays.
  void userResize(const QSizeF& proposed);

  void miniaturize();
  void deminiaturize();
  bool isMiniaturized() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void applyLevel();
  // Puts a window the manager moved or resized back into its kept frame.
  void keepFrame();

  VQCaptureWindowDelegate* m_delegate = nullptr;
  int m_level = kCaptureWindowLevel;
  bool m_resizable = true;
  QSize m_minimumSize;
  QRect m_keptFrame;  // valid while the window may not be moved
  QRegion m_inputRegion;
  bool m_keepFrameQueued = false;
};
