#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

// The resize grip in the window's bottom-right corner. Dragging it proposes a new window size in
// steps of the window's resize increments; the window decides the size it takes.
class VQResizeHandleView : public QWidget {
  Q_OBJECT

 public:
  explicit VQResizeHandleView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_dragging = false;
  QPoint m_pressGlobal;
  QSize m_pressWindowSize;
};
