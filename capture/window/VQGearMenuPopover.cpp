#include "capture/window/VQGearMenuPopover.h"

#include "ui/palette/KORVAColors.h"
#include "ui/windows/ScreenPlacement.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

VQGearMenuPopover::VQGearMenuPopover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), m_content(content) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (m_content != nullptr) {
    // Content laid out by fixed geometry (no layout of its own) has no size hint, and the popover
    // would shrink to nothing: such a window is never mapped, yet takes the pointer as an open
    // popup. That content keeps the size it was designed at.
    if (!m_content->sizeHint().isValid()) {
      m_content->setFixedSize(m_content->size());
    }
    layout->addWidget(m_content);
  }
}

void VQGearMenuPopover::showAt(QWidget* anchor) {
  adjustSize();
  // Outside the rounded corners nothing of the menu (or its content's own background) is shown or
  // takes clicks, also where no compositor blends the see-through corners.
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  setMask(QRegion(outline.toFillPolygon().toPolygon()));
  const QRect rising(anchor->mapToGlobal(QPoint(0, anchor->height())) - QPoint(0, height()), size());
  const QRect gear(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  move(ScreenPlacement::keptInside(rising, ScreenPlacement::availableAreaAround(gear, anchor)).topLeft());
  show();
}

void VQGearMenuPopover::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(path, KORVAColors::KORVADarkGrayColor());
}

#include "moc_VQGearMenuPopover.cpp"
