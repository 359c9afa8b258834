/*
 * A self-painted button. paintEvent fills a rounded rectangle with the background colour, then
 * with a hover colour or an inner shadow while pressed. Two child labels show the title and icon
 * glyph on top. The labels let mouse events through, so the button's own handlers feed a
 * PressTracker, and a release inside calls the delegate's KORVAButtonClicked. Setters store values
 * and lay the labels out again through resizeSubviews. Turning clicks off covers the button with a
 * VQDimmedGlassView, and turning them on removes it.
 */
#include "ui/button/VQKORVAButton.h"

#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/views/VQDimmedGlassView.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kCornerRadius = 2.0;
constexpr qreal kLeftTitleInset = 10.0;
constexpr float kInitialIconFontSize = 11.0f;
constexpr qreal kInnerShadowBlur = 5.0;

QLabel* makeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // Presses over a label then reach the button, and the pointer crossing a label does not count as
  // leaving it.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setTextFormat(Qt::PlainText);
  label->setAutoFillBackground(false);
  label->setContentsMargins(0, 0, 0, 0);
  label->setMargin(0);
  label->setIndent(0);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
}

// Each value is rounded on its own, half away from zero: (2.5, 7.5, 80, 14) gives (3, 8, 80, 14).
QRect roundedRect(qreal x, qreal y, qreal w, qreal h) {
  return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
               static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}
}  // namespace

VQKORVAButton::VQKORVAButton(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  // Hover comes from the enter and leave events that WA_Hover enables, not from move tracking.
  setMouseTracking(false);
  setFocusPolicy(Qt::NoFocus);
  m_backgroundColor = KORVAColors::KORVALightGrayColor();

  m_titleLabel = makeLabel(this);
  m_titleLabel->setAlignment(m_alignment | Qt::AlignVCenter);
  setTextColor(m_titleLabel, m_titleColor);
  m_titleLabel->setFont(getTitleFontWithSize(m_titleFontSize, false));
  // Hidden until setTitleText or setIcon gives it something to show.
  m_titleLabel->hide();

  m_iconLabel = makeLabel(this);
  m_iconLabel->setAlignment(Qt::AlignCenter);
  setTextColor(m_iconLabel, m_titleColor);
  m_iconLabel->setFont(getIconFontWithSize(kInitialIconFontSize));
  m_iconLabel->hide();
}

VQKORVAButton::~VQKORVAButton() = default;

void VQKORVAButton::setBackgroundColor(const QColor& color) {
  m_backgroundColor = color.toRgb();
  update();
}

void VQKORVAButton::setHoveredBackgroundColor(const QColor& color) {
  // An invalid colour turns the hover fill off. No update is called, so the change shows at the
  // next repaint.
  m_hoveredBackgroundColor = color.isValid() ? color.toRgb() : QColor();
}

void VQKORVAButton::setIcon(std::int32_t icon) {
  m_icon = icon;
  m_iconLabel->setText(VQKORVAButtonIconString(icon));
  // VQKORVAButtonIconNone hides the glyph label.
  m_iconLabel->setVisible(icon != VQKORVAButtonIconNone);
  resizeSubviews();
}

void VQKORVAButton::setTitleText(const QString& text) {
  m_titleText = text;
  m_titleLabel->setText(text);
  m_titleLabel->setVisible(!text.isEmpty());
  resizeSubviews();
}

void VQKORVAButton::setTitleColor(const QColor& color) {
  m_titleColor = color;
  setTextColor(m_titleLabel, color);
  // The icon glyph always shares the title colour.
  setTextColor(m_iconLabel, color);
}

void VQKORVAButton::setTitleFontBold(bool bold) {
  m_titleFontBold = bold;
  applyTitleFont();
}

void VQKORVAButton::setTitleFontSize(float size) {
  m_titleFontSize = size;
  applyTitleFont();
}

void VQKORVAButton::setIconSize(float size) {
  m_iconSize = size;
  m_iconLabel->setFont(getIconFontWithSize(size));
  resizeSubviews();
}

void VQKORVAButton::setAlignment(Qt::Alignment alignment) {
  // Vertical bits are dropped, and the title is always centred vertically.
  m_alignment = alignment & Qt::AlignHorizontal_Mask;
  m_titleLabel->setAlignment(m_alignment | Qt::AlignVCenter);
}

void VQKORVAButton::setClicksEnabled(bool enabled) {
  m_clicksEnabled = enabled;
  if (enabled) {
    hideGlass();
  } else {
    showGlass();
  }
}

void VQKORVAButton::setInnerShadowOnClick(bool on) { m_innerShadowOnClick = on; }

void VQKORVAButton::setHoverEndsWithClick(bool ends) {
  m_press.setAfterClick(ends ? PressTracker::AfterClick::EndHover : PressTracker::AfterClick::KeepHover);
}

QFont VQKORVAButton::getTitleFontWithSize(float size, bool bold) const {
  return bold ? KORVAFonts::interfaceXBoldFontWithSize(size) : KORVAFonts::interfaceRegularFontWithSize(size);
}

QFont VQKORVAButton::getIconFontWithSize(float size) const {
  return KORVAFonts::SSStandardFontWithSize(size);
}

void VQKORVAButton::applyTitleFont() {
  m_titleLabel->setFont(getTitleFontWithSize(m_titleFontSize, m_titleFontBold));
  resizeSubviews();
}

// The layout depends on which labels are shown. Title alone, left-aligned, height 30, title height
// 14: (10, 8, w, 14). Both shown with an icon 16 wide and a title 40 wide on width 100: icon x is
// (100 - 56) / 2 = 22. With neither shown, the hidden labels keep their old geometry.
void VQKORVAButton::resizeSubviews() {
  const qreal w = width();
  const qreal h = height();
  const bool titleShown = !m_titleText.isEmpty();
  const bool iconShown = m_icon != VQKORVAButtonIconNone;
  const QSize title = m_titleLabel->sizeHint();
  const QSize icon = m_iconLabel->sizeHint();

  if (titleShown && !iconShown) {
    const qreal x = m_alignment.testFlag(Qt::AlignLeft) ? kLeftTitleInset : 0.0;
    m_titleLabel->setGeometry(roundedRect(x, h / 2.0 - title.height() / 2.0, w, title.height()));
  } else if (!titleShown && iconShown) {
    m_iconLabel->setGeometry(
        roundedRect((w - icon.width()) / 2.0, (h - icon.height()) / 2.0, icon.width(), icon.height()));
  } else if (titleShown && iconShown) {
    m_iconLabel->setGeometry(roundedRect((w - (icon.width() + title.width())) / 2.0,
                                         h / 2.0 - icon.height() / 2.0, icon.width(), icon.height()));
    // The title's centre line sits one point above the glyph's.
    m_titleLabel->setGeometry(
        roundedRect(kLeftTitleInset, h / 2.0 - title.height() / 2.0 - 1.0, w, title.height()));
  }
}

void VQKORVAButton::showGlass() {
  // Removing any existing glass first means repeated disables leave a single glass view.
  hideGlass();
  m_glassView = new VQDimmedGlassView(rect(), this);
  m_glassView->show();
  m_glassView->raise();
}

void VQKORVAButton::hideGlass() {
  if (m_glassView) {
    delete m_glassView;
  }
  m_glassView = nullptr;
}

void VQKORVAButton::paintButtonBackground(QPainter& painter) {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The clip keeps every later fill, including the shadow, inside the rounded corners.
  painter.setClipPath(shape);
  painter.fillRect(rect(), m_backgroundColor);

  if (isClicked()) {
    if (m_innerShadowOnClick) {
      // A black shadow of the outline, falling inward: the pressed, inset look.
      const QRectF r(rect());
      const qreal b = kInnerShadowBlur;
      // Each strip fades from alpha 150 at the edge to 60 at 40% of the blur and to none at 5
      // pixels in. For example, at 2 pixels in, alpha is 60. Corner areas get two strips and look
      // darker.
      const auto edge = [&](QPointF from, QPointF to, QRectF area) {
        QLinearGradient gradient(from, to);
        gradient.setColorAt(0.0, QColor(0, 0, 0, 150));
        gradient.setColorAt(0.4, QColor(0, 0, 0, 60));
        gradient.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.fillRect(area, gradient);
      };
      edge(r.topLeft(), r.topLeft() + QPointF(0, b), QRectF(r.left(), r.top(), r.width(), b));
      edge(r.bottomLeft(), r.bottomLeft() - QPointF(0, b), QRectF(r.left(), r.bottom() - b, r.width(), b));
      edge(r.topLeft(), r.topLeft() + QPointF(b, 0), QRectF(r.left(), r.top(), b, r.height()));
      edge(r.topRight(), r.topRight() - QPointF(b, 0), QRectF(r.right() - b, r.top(), b, r.height()));
    } else if (m_hoveredBackgroundColor.isValid()) {
      painter.fillRect(rect(), m_hoveredBackgroundColor);
    }
  } else if (isHovered() && m_hoveredBackgroundColor.isValid()) {
    painter.fillRect(rect(), m_hoveredBackgroundColor);
  }
}

void VQKORVAButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintButtonBackground(painter);
}

void VQKORVAButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Lays the labels out again for the new size, after the base handler.
  resizeSubviews();
}

void VQKORVAButton::mousePressEvent(QMouseEvent* event) { m_press.press(event); }

void VQKORVAButton::mouseReleaseEvent(QMouseEvent* event) {
  // The delegate hears only of a left release inside the button, and only when one is set.
  if (m_press.release(event) && m_delegate != nullptr) {
    m_delegate->KORVAButtonClicked(this);
  }
}

void VQKORVAButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click of a double click is a press of its own.
  mousePressEvent(event);
}

// Taken so that dragging on the button never moves the window beneath.
void VQKORVAButton::mouseMoveEvent(QMouseEvent* event) { PressTracker::swallow(event); }

void VQKORVAButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The hovered look ends through leave or, without a leave, through PointerWatch.
  m_press.enter();
}

void VQKORVAButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_press.leave();
}

#include "moc_VQKORVAButton.cpp"
