#include "ui/titlebar/VQTitleBarView.h"

#include <QLinearGradient>
#include <QPainter>

VQTitleBarView::VQTitleBarView(QWidget* parent) : QWidget(parent) {}

void VQTitleBarView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
  gradient.setColorAt(0.0, QColor::fromRgbF(46 / 255.0f, 46 / 255.0f, 46 / 255.0f, 1.0f));
  gradient.setColorAt(1.0, Qt::black);
  painter.fillRect(rect(), gradient);
}

#include "moc_VQTitleBarView.cpp"
