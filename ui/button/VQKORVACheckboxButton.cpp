#include "ui/button/VQKORVACheckboxButton.h"

#include "ui/palette/KORVAFonts.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

VQKORVACheckboxButton::VQKORVACheckboxButton(QWidget* parent) : QCheckBox(parent) {}

VQKORVACheckboxButton::VQKORVACheckboxButton(const QString& title, QWidget* parent)
    : QCheckBox(title, parent) {
  refreshStyles();
}

void VQKORVACheckboxButton::refreshStyles() {
  m_pending = false;
  m_styled = true;
  m_styledTitle = text();
  update();
}

bool VQKORVACheckboxButton::isStyledTitle() const { return m_styled && text() == m_styledTitle; }

bool VQKORVACheckboxButton::event(QEvent* e) {
  if (e->type() == QEvent::Polish && m_pending) {
    refreshStyles();
  }
  return QCheckBox::event(e);
}

void VQKORVACheckboxButton::paintEvent(QPaintEvent* event) {
  if (!isStyledTitle()) {
    QCheckBox::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  QStyleOptionButton indicatorOption = option;
  indicatorOption.rect = indicator;
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &indicatorOption, &painter, this);

  QRect textRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
  textRect.translate(0, static_cast<int>(kBaselineOffset));
  painter.setFont(KORVAFonts::openSansRegularFontWithSize(14.0));
  painter.setPen(Qt::white);
  painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, text());
}

#include "moc_VQKORVACheckboxButton.cpp"
