#include "ui/windows/VQDraggableWindow.h"

#include <QMouseEvent>

VQDraggableWindow::VQDraggableWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void VQDraggableWindow::mousePressEvent(QMouseEvent* event) {
  if (!m_movable || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  m_initialDragLocation = event->position();
  m_isDraggingWindow = true;
  event->accept();
}

void VQDraggableWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!m_isDraggingWindow) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  setCursor(Qt::ClosedHandCursor);
  // The pointer keeps its place in the window, so each event moves it by the latest motion.
  const QPointF delta = event->position() - m_initialDragLocation;
  move(pos() + delta.toPoint());
  event->accept();
}

void VQDraggableWindow::mouseReleaseEvent(QMouseEvent* event) {
  setCursor(Qt::ArrowCursor);
  m_isDraggingWindow = false;
  event->accept();
}

#include "moc_VQDraggableWindow.cpp"
