#include "ui/titlebar/VQTitleBarButtonsContainer.h"

#include <QEnterEvent>

VQTitleBarButtonsContainer::VQTitleBarButtonsContainer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
}

void VQTitleBarButtonsContainer::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  if (m_delegate != nullptr) {
    m_delegate->titleBarButtonsContainerMouseEntered(this, event);
  }
}

void VQTitleBarButtonsContainer::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (m_delegate != nullptr) {
    m_delegate->titleBarButtonsContainerMouseExited(this, event);
  }
}

#include "moc_VQTitleBarButtonsContainer.cpp"
