/*
 * Draws a three-stroke grip and turns a left-button drag on it into proposed sizes for the capture
 * window. Press records the pointer position and the window size. Each move proposes that size
 * plus the pointer's travel through the window's userResize. Release ends the drag.
 */
#include "capture/window/VQResizeHandleView.h"

#include "capture/window/VQCaptureWindow.h"

#include <QMouseEvent>
#include <QPainter>

VQResizeHandleView::VQResizeHandleView(QWidget* parent) : QWidget(parent) { setCursor(Qt::SizeFDiagCursor); }

void VQResizeHandleView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(QColor(120, 120, 120), 1.0));
  const QRectF r = rect();
  // Three diagonal strokes at a quarter, a half and three quarters of the width, each running from
  // the bottom edge to the right edge. On a 12-wide grip they sit at 3, 6 and 9.
  for (int i = 1; i <= 3; ++i) {
    const qreal d = i * r.width() / 4.0;
    painter.drawLine(QPointF(r.right() - d, r.bottom()), QPointF(r.right(), r.bottom() - d));
  }
}

void VQResizeHandleView::mousePressEvent(QMouseEvent* event) {
  // Every press is accepted, whatever the button, so none reaches the widgets underneath.
  event->accept();
  if (event->button() != Qt::LeftButton) {
    return;
  }
  m_dragging = true;
  m_pressGlobal = event->globalPosition().toPoint();
  // Each move measures from this origin instead of adding up small steps, so rounding never
  // drifts.
  m_pressWindowSize = window()->size();
}

void VQResizeHandleView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  auto* captureWindow = qobject_cast<VQCaptureWindow*>(window());
  if (!m_dragging || captureWindow == nullptr) {
    return;
  }
  // The drag moves the size in whole steps of the window's resize increments.
  QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
  const QSize step = captureWindow->resizeIncrements();
  // Integer division truncates toward zero: with a step of 10, a travel of 27 becomes 20, and -27
  // becomes -20.
  delta.setX(delta.x() / step.width() * step.width());
  delta.setY(delta.y() / step.height() * step.height());
  captureWindow->userResize(QSizeF(m_pressWindowSize) + QSizeF(delta.x(), delta.y()));
}

void VQResizeHandleView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  m_dragging = false;
}

#include "moc_VQResizeHandleView.cpp"
