#pragma once

#include "ui/windows/VQDraggableWindow.h"

#include <QSize>
#include <QSizeF>

class VQCaptureWindowDelegate;

// The floating capture window: frameless, see-through, kept above ordinary windows (level 26; the
// dimming glass sits at 25 under it). It is moved by dragging its background and resized with its
// grip in steps of its resize increments; minimising first drops it to the normal level.
class VQCaptureWindow : public VQDraggableWindow {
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

  bool isResizable() const { return m_resizable; }
  void setResizable(bool resizable) { m_resizable = resizable; }
  QSize resizeIncrements() const { return m_resizeIncrements; }

  // A resize by the user's drag to `proposed`: the delegate has the last word; the top-left stays.
  void userResize(const QSizeF& proposed);

  void miniaturize();
  void deminiaturize();
  bool isMiniaturized() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void applyLevel();

  VQCaptureWindowDelegate* m_delegate = nullptr;
  int m_level = kCaptureWindowLevel;
  bool m_resizable = true;
  QSize m_resizeIncrements{2, 2};
};
