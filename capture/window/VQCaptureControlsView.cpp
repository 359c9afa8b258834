#include "capture/window/VQCaptureControlsView.h"

#include <QPaintEvent>
#include <QPainter>

VQCaptureControlsView::VQCaptureControlsView(QWidget* parent) : QWidget(parent) {}

void VQCaptureControlsView::setBackgroundColor(const QColor& color) {
  m_backgroundColor = color;
  update();
}

void VQCaptureControlsView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), m_backgroundColor);
}

#include "moc_VQCaptureControlsView.cpp"
