#include "app/preferences/VQGearMenuView.h"

#include "ui/palette/KORVAColors.h"

#include <QPaintEvent>
#include <QPainter>

VQGearMenuView::VQGearMenuView(QWidget* parent) : QWidget(parent) {}

void VQGearMenuView::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.fillRect(event->rect(), KORVAColors::KORVADarkGrayColor());
}

#include "moc_VQGearMenuView.cpp"
