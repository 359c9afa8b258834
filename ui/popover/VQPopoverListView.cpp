#include "ui/popover/VQPopoverListView.h"

#include "ui/fields/VQTextLabel.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/views/VQDimmedGlassView.h"
#include "ui/windows/ScreenPlacement.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal kCornerRadius = 2.0;

// The borderless list window without arrow: closes when it loses the focus (a press elsewhere)
// and when the application stops being active.
QWidget* makePopoverWindow(QWidget* owner, QWidget*& content, QSize contentSize) {
  auto* window = new QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
  window->setAttribute(Qt::WA_StyledBackground, false);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, KORVAColors::KORVADarkGrayColor());
  window->setPalette(palette);
  window->setAutoFillBackground(true);
  window->resize(contentSize);
  content = new QWidget(window);
  content->setGeometry(QRect(QPoint(0, 0), contentSize));
  content->setPalette(palette);
  content->setAutoFillBackground(true);
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, window,
                   [window](Qt::ApplicationState s) {
                     if (s != Qt::ApplicationActive) {
                       window->close();
                     }
                   });
  return window;
}
}  // namespace

VQPopoverListView::VQPopoverListView(QWidget* parent) : QWidget(parent) {
  m_downCaretLabel = new VQTextLabel(QStringLiteral("dropdown"), this);
  m_downCaretLabel->setFont(KORVAFonts::SSStandardFontWithSize(12.0));
  m_downCaretLabel->setTextColor(Qt::white);
  m_downCaretLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layoutCaret();
}

VQPopoverListView::~VQPopoverListView() = default;

void VQPopoverListView::layoutCaret() {
  const qreal w = width();
  const qreal h = height();
  m_downCaretLabel->setGeometry(QRectF(w - 28.0, h / 2.0 - 11.5, 23.0, 23.0).toRect());
}

void VQPopoverListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutCaret();
  if (m_selectedItemView != nullptr) {
    m_selectedItemView->setGeometry(rect());
  }
  if (m_glassView != nullptr) {
    m_glassView->setGeometry(rect());
  }
}

void VQPopoverListView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, KORVAColors::KORVADarkGrayColor());
}

void VQPopoverListView::setItems(const QList<VQPopoverListItemPtr>& items) {
  m_items = items;
  const int w = width();
  const int h = height();
  const int n = static_cast<int>(items.size());

  // A list still open from before stays until it closes; its rows then find no item.
  if (m_popover) {
    if (m_popover->isVisible()) {
      m_popover->setAttribute(Qt::WA_DeleteOnClose);
    } else {
      delete m_popover.data();
    }
  }
  QWidget* content = nullptr;
  m_popover = makePopoverWindow(this, content, QSize(w, h * n));
  m_popoverContentView = content;
  for (int i = 0; i < n; ++i) {
    auto* row = new VQPopoverListItemView(QRect(0, h * i, w, h), content);  // first item on top
    row->setItem(items[i]);
    row->setDelegate(this);
  }
}

void VQPopoverListView::setSelectedItemIndex(qint64 index) {
  m_selectedItemIndex = index;
  delete m_selectedItemView;
  m_selectedItemView = nullptr;
  if (index >= 0 && index < m_items.size()) {
    m_selectedItemView = new VQPopoverListItemView(rect(), this);
    m_selectedItemView->setItem(m_items[static_cast<qsizetype>(index)]);
    m_selectedItemView->stackUnder(m_downCaretLabel);  // the caret stays on top
    m_selectedItemView->show();
  }
  refreshHighlights();
}

VQPopoverListItemPtr VQPopoverListView::selectedItem() const {
  if (m_selectedItemIndex < 0 || m_selectedItemIndex >= m_items.size()) {
    return nullptr;
  }
  return m_items[static_cast<qsizetype>(m_selectedItemIndex)];
}

void VQPopoverListView::refreshHighlights() {
  if (!m_popoverContentView) {
    return;
  }
  const VQPopoverListItemPtr selected = selectedItem();
  for (auto* row : m_popoverContentView->findChildren<VQPopoverListItemView*>(Qt::FindDirectChildrenOnly)) {
    row->setHighlighted(selected != nullptr && row->item() == selected);
  }
}

bool VQPopoverListView::isPopoverShown() const { return m_popover && m_popover->isVisible(); }

void VQPopoverListView::closePopover() {
  if (m_popover) {
    m_popover->close();
  }
}

void VQPopoverListView::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (!m_popover || window() == nullptr || !isVisible()) {
    return;
  }
  // Top centre of the list at the middle of the control's bottom edge; where the screen ends
  // below, the list opens upwards from the control's top edge, or is shifted to fit.
  m_popover->move(ScreenPlacement::dropDownOrigin(this, m_popover->size()));
  m_popover->show();
  m_popover->raise();
}

void VQPopoverListView::popoverListItemViewClickedWithPopoverListItemView(VQPopoverListItemView* view) {
  const VQPopoverListItemPtr item = view->item();
  if (view->window() != m_popover.data()) {
    view->window()->close();  // a list left open from before the items changed
  }
  closePopover();
  refreshHighlights();
  const qsizetype index = m_items.indexOf(item);
  if (index < 0 || item == nullptr) {
    return;
  }
  setSelectedItemIndex(index);
  if (m_delegate != nullptr) {
    m_delegate->popoverListView(this, item, index);
  }
}

void VQPopoverListView::setClicksEnabled(bool enabled) {
  m_clicksEnabled = enabled;
  delete m_glassView;
  m_glassView = nullptr;
  if (!enabled) {
    closePopover();
    m_glassView = new VQDimmedGlassView(rect(), this);
    m_glassView->show();
    m_glassView->raise();
  }
}

bool VQPopoverListView::showCaret() const { return !m_downCaretLabel->isHidden(); }

void VQPopoverListView::setShowCaret(bool show) { m_downCaretLabel->setVisible(show); }

#include "moc_VQPopoverListView.cpp"
