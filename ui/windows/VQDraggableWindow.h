#pragma once

#include <QPointF>
#include <QWidget>

// A window the user moves by dragging anywhere on its background. Views that take their own
// presses (the custom button, the title-bar buttons) never start a drag.
class VQDraggableWindow : public QWidget {
  Q_OBJECT

 public:
  explicit VQDraggableWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

  bool isMovable() const { return m_movable; }
  void setMovable(bool movable) { m_movable = movable; }
  bool isDraggingWindow() const { return m_isDraggingWindow; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool m_movable = true;
  bool m_isDraggingWindow = false;
  QPointF m_initialDragLocation;
};
