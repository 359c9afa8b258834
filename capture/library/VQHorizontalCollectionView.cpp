#include "capture/library/VQHorizontalCollectionView.h"

#include "capture/library/VQCapturedGIFsCollectionViewCell.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

VQHorizontalCollectionView::VQHorizontalCollectionView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // No background of its own: the strip's background shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setFocusPolicy(Qt::StrongFocus);
}

void VQHorizontalCollectionView::setDataSource(NumberOfItems numberOfItems, ConfigureCell configureCell) {
  m_numberOfItemsSource = std::move(numberOfItems);
  m_configureCell = std::move(configureCell);
}

void VQHorizontalCollectionView::setDidSelectItem(DidSelectItem didSelect) {
  m_didSelect = std::move(didSelect);
}

void VQHorizontalCollectionView::reloadData() {
  m_numberOfItems = m_numberOfItemsSource ? std::max(0, m_numberOfItemsSource()) : 0;
  if (m_selectedItem >= m_numberOfItems) {
    m_selectedItem = -1;
  }
  // Every cell is handed out again, possibly for another item.
  for (const Shown& shown : m_shown) {
    m_reusable.push_back(shown.cell);
  }
  m_shown.clear();
  updateScrollRange();
  layoutVisibleCells();
  viewport()->update();
}

VQCapturedGIFsCollectionViewCell* VQHorizontalCollectionView::cellForItem(int item) const {
  const auto found =
      std::find_if(m_shown.begin(), m_shown.end(), [item](const Shown& s) { return s.item == item; });
  return found == m_shown.end() ? nullptr : found->cell;
}

int VQHorizontalCollectionView::itemAt(const QPoint& viewportPoint) const {
  const QPoint content = viewportPoint + QPoint(horizontalScrollBar()->value(), 0);
  for (int item = 0; item < m_numberOfItems; ++item) {
    if (m_layout.frameForItem(item).contains(content)) {
      return item;
    }
  }
  return -1;
}

void VQHorizontalCollectionView::updateScrollRange() {
  const QRect content = m_layout.rectForSection(0, m_numberOfItems);
  QScrollBar* bar = horizontalScrollBar();
  bar->setPageStep(viewport()->width());
  bar->setSingleStep(m_layout.cellSize().width() / 4);
  bar->setRange(0, std::max(0, content.width() - viewport()->width()));
}

void VQHorizontalCollectionView::layoutVisibleCells() {
  const int offset = horizontalScrollBar()->value();
  const QRect visible(offset, 0, viewport()->width(), viewport()->height());
  const auto [first, last] = m_layout.itemRangeInRect(visible, m_numberOfItems);

  // Cells that scrolled out of sight become reusable.
  for (auto it = m_shown.begin(); it != m_shown.end();) {
    if (it->item < first || it->item > last) {
      m_reusable.push_back(it->cell);
      it = m_shown.erase(it);
    } else {
      ++it;
    }
  }
  for (int item = first; item <= last; ++item) {
    VQCapturedGIFsCollectionViewCell* cell = cellForItem(item);
    if (cell == nullptr) {
      if (!m_reusable.empty()) {
        cell = m_reusable.back();
        m_reusable.pop_back();
      } else {
        cell = new VQCapturedGIFsCollectionViewCell(viewport());
      }
      m_shown.push_back({item, cell});
      cell->setGeometry(m_layout.frameForItem(item).translated(-offset, 0));
      if (m_configureCell) {
        m_configureCell(cell, item);
      }
      cell->show();
    }
    cell->setGeometry(m_layout.frameForItem(item).translated(-offset, 0));
    cell->updateTrackingAreas();
  }
  for (VQCapturedGIFsCollectionViewCell* cell : m_reusable) {
    cell->hide();
    cell->setRecording(nullptr);
  }
}

void VQHorizontalCollectionView::selectItem(int item) {
  if (item < 0 || item >= m_numberOfItems) {
    return;
  }
  m_selectedItem = item;
  // Keep the chosen item in sight.
  const QRect frame = m_layout.frameForItem(item);
  QScrollBar* bar = horizontalScrollBar();
  if (frame.left() < bar->value()) {
    bar->setValue(frame.left());
  } else if (frame.right() >= bar->value() + viewport()->width()) {
    bar->setValue(frame.right() + 1 - viewport()->width());
  }
  if (m_didSelect) {
    m_didSelect(item);
  }
}

void VQHorizontalCollectionView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollRange();
  layoutVisibleCells();
}

void VQHorizontalCollectionView::scrollContentsBy(int, int) { layoutVisibleCells(); }

void VQHorizontalCollectionView::mousePressEvent(QMouseEvent* event) {
  m_pressedItem = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
  event->accept();
}

void VQHorizontalCollectionView::mouseReleaseEvent(QMouseEvent* event) {
  const int item = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : -1;
  const int pressed = m_pressedItem;
  m_pressedItem = -1;
  event->accept();
  if (item >= 0 && item == pressed) {
    selectItem(item);
  }
}

void VQHorizontalCollectionView::keyPressEvent(QKeyEvent* event) {
  using Direction = VQHorizontalCollectionViewLayout::Direction;
  std::optional<Direction> direction;
  switch (event->key()) {
    case Qt::Key_Left:
      direction = Direction::Left;
      break;
    case Qt::Key_Right:
      direction = Direction::Right;
      break;
    case Qt::Key_Up:
      direction = Direction::Up;
      break;
    case Qt::Key_Down:
      direction = Direction::Down;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  event->accept();
  const int next = VQHorizontalCollectionViewLayout::nextItem(m_selectedItem, *direction, m_numberOfItems);
  if (next >= 0) {
    selectItem(next);
  }
}

void VQHorizontalCollectionView::wheelEvent(QWheelEvent* event) {
  // One row: the wheel, either way, scrolls sideways.
  const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
  const int step = delta.x() != 0 ? delta.x() : delta.y();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step);
  event->accept();
}

#include "moc_VQHorizontalCollectionView.cpp"
