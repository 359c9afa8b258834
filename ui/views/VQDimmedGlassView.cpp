#include "ui/views/VQDimmedGlassView.h"

#include <QMouseEvent>
#include <QPainter>

VQDimmedGlassView::VQDimmedGlassView(QWidget* parent) : QWidget(parent) {
  m_color = QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f);
  // Hover must still reach the views beneath (a disabled button still shows its hovered fill),
  // so the glass takes no hover of its own; presses are swallowed in the handlers below.
  setAttribute(Qt::WA_NoSystemBackground);
}

VQDimmedGlassView::VQDimmedGlassView(const QRect& frame, QWidget* parent) : VQDimmedGlassView(parent) {
  setGeometry(frame);
}

void VQDimmedGlassView::setColor(const QColor& color) {
  m_color = color;
  update();
}

void VQDimmedGlassView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(event->rect(), m_color);
}

void VQDimmedGlassView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VQDimmedGlassView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VQDimmedGlassView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void VQDimmedGlassView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

#include "moc_VQDimmedGlassView.cpp"
