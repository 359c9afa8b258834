/*
 * Builds the swatch row and keeps its selection. The picker owns the colour list and one
 * VQColorItemView per colour, laid out left to right, and mirrors the selected colour as the
 * outline on every swatch whose colour equals it. A left click on a swatch goes to its parent
 * picker through colorItemViewClicked, which selects the colour and then tells the delegate.
 * Swatches paint themselves.
 */
#include "captions/style/VQColorPickerView.h"

#include "ui/palette/KORVAColors.h"

#include <QMouseEvent>
#include <QPainter>

VQColorPickerView::VQColorPickerView(QWidget* parent)
    : QWidget(parent),
      m_colors{QColor(Qt::white),
               KORVAColors::KORVAYellowColor(),
               KORVAColors::KORVAGreenColor(),
               KORVAColors::KORVARedColor(),
               KORVAColors::KORVABlueColor(),
               KORVAColors::KORVAPurpleColor()} {
  // Swatch i stands at x = 30·i, so the sixth starts at 150 and ends at 175.
  for (qsizetype i = 0; i < m_colors.size(); ++i) {
    auto* swatch = new VQColorItemView(this);
    swatch->setGeometry(kSwatchSpacing * static_cast<int>(i), 0, kSwatchSize, kSwatchSize);
    swatch->setColor(m_colors.at(i));
    m_swatches.push_back(swatch);
  }
  // Keeps the row from being squeezed narrower than all its swatches.
  setMinimumSize(sizeHint());
}

VQColorPickerView::~VQColorPickerView() = default;

QSize VQColorPickerView::sizeHint() const {
  // The last swatch's left edge plus its size: 30·5 + 25 = 175 wide, 25 high.
  return {kSwatchSpacing * static_cast<int>(m_colors.size() - 1) + kSwatchSize, kSwatchSize};
}

void VQColorPickerView::setSelectedColor(const std::optional<QColor>& color) {
  m_selectedColor = color;
  for (VQColorItemView* swatch : m_swatches) {
    // An empty optional, or a colour no swatch has, clears every outline; two swatches of equal
    // colour would both be outlined.
    swatch->setHighlighted(m_selectedColor.has_value() && swatch->color() == *m_selectedColor);
  }
}

void VQColorPickerView::colorItemViewClicked(VQColorItemView* item) {
  const QColor color = item->color();
  // Selected before the delegate hears of it, so a delegate reading selectedColor() sees the new
  // colour.
  setSelectedColor(color);
  if (m_delegate != nullptr) {
    m_delegate->colorPickerView(this, color);
  }
}

VQColorItemView::VQColorItemView(QWidget* parent) : QWidget(parent), m_color(KORVAColors::KORVARedColor()) {
  // A click on a swatch counts even while the panel is not the active window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void VQColorItemView::setColor(const QColor& color) {
  m_color = color;
  update();
}

void VQColorItemView::setHighlighted(bool highlighted) {
  // No repaint when nothing changes.
  if (m_highlighted == highlighted) {
    return;
  }
  m_highlighted = highlighted;
  update();
}

qreal VQColorItemView::borderWidth() const { return m_highlighted ? VQColorPickerView::kOutlineWidth : 0.0; }

QColor VQColorItemView::borderColor() const {
  return m_highlighted ? KORVAColors::KORVAGreenColor() : QColor(Qt::transparent);
}

void VQColorItemView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_color);
  const qreal width = borderWidth();
  if (width > 0.0) {
    // The outline lies inside the swatch's bounds, as a layer border does.
    QPen pen(borderColor(), width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // With a 2-pixel pen the stroke is centred 1 pixel in, so it covers the outer 2 pixels and
    // none falls outside the swatch.
    const qreal inset = width / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
  }
}

void VQColorItemView::mousePressEvent(QMouseEvent* event) {
  auto* picker = qobject_cast<VQColorPickerView*>(parentWidget());
  // Other buttons, or a swatch not placed in a picker, get the default handling.
  if (picker == nullptr || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  event->accept();
  picker->colorItemViewClicked(this);
}

#include "moc_VQColorPickerView.cpp"
