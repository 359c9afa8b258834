#include "ui/fields/VQTextLabel.h"

#include <QMouseEvent>

VQTextLabel::VQTextLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAutoFillBackground(false);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

VQTextLabel::VQTextLabel(const QString& text, QWidget* parent) : VQTextLabel(parent) { setText(text); }

void VQTextLabel::setAction(Action action) {
  m_action = std::move(action);
  setAttribute(Qt::WA_TransparentForMouseEvents, !m_action);
}

void VQTextLabel::setTextColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void VQTextLabel::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (m_action) {
    const Action action = m_action;  // the action may replace itself
    action();
  }
}

#include "moc_VQTextLabel.cpp"
