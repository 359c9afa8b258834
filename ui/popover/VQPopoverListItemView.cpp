#include "ui/popover/VQPopoverListItemView.h"

#include "ui/fields/VQTextLabel.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

VQPopoverListItemView::VQPopoverListItemView(const QRect& frame, QWidget* parent) : QWidget(parent) {
  setGeometry(frame);
  setAttribute(Qt::WA_Hover);
  m_backgroundColor = KORVAColors::KORVADarkGrayColor();

  const int w = frame.width();
  const int h = frame.height();
  m_imageView = new QLabel(this);
  m_imageView->setGeometry(0, 0, w, h);
  m_imageView->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_imageView->hide();

  m_textLabel = new VQTextLabel(this);
  m_textLabel->setGeometry(10, static_cast<int>(std::round(h / 2.0 - 11.5)), w, 23);
  m_textLabel->setFont(KORVAFonts::interfaceXBoldFontWithSize(14.0));
  m_textLabel->setTextColor(Qt::white);
  m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_textLabel->hide();
}

void VQPopoverListItemView::setItem(const VQPopoverListItemPtr& item) {
  m_item = item ? item : std::make_shared<VQPopoverListItem>();
  if (!m_item->image().isNull()) {
    m_imageView->setPixmap(QPixmap::fromImage(m_item->image()));
    m_imageView->show();
    m_textLabel->hide();
  } else if (!m_item->text().isNull()) {
    m_textLabel->setText(m_item->text());
    m_textLabel->show();
    m_imageView->hide();
  }
}

void VQPopoverListItemView::setHighlighted(bool highlighted) {
  m_highlighted = highlighted;
  setBackgroundColor(highlighted ? KORVAColors::KORVALightGrayColor() : KORVAColors::KORVADarkGrayColor());
}

void VQPopoverListItemView::setBackgroundColor(const QColor& color) {
  m_backgroundColor = color;
  update();
}

void VQPopoverListItemView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_backgroundColor);
}

void VQPopoverListItemView::mousePressEvent(QMouseEvent* event) {
  if (m_delegate != nullptr) {
    event->accept();
    m_delegate->popoverListItemViewClickedWithPopoverListItemView(this);
    return;
  }
  event->ignore();  // travels up to the enclosing control, which opens the list
}

void VQPopoverListItemView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setBackgroundColor(KORVAColors::KORVADarkGrayHoveredColor());
}

void VQPopoverListItemView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHighlighted(m_highlighted);
}

#include "moc_VQPopoverListItemView.cpp"
