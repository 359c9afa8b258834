#include "capture/library/VQHorizontalCollectionViewLayout.h"

#include <algorithm>

QRect VQHorizontalCollectionViewLayout::frameForItem(int item) const {
  return {m_cellSize.width() * item, 0, m_cellSize.width(), m_cellSize.height()};
}

QRect VQHorizontalCollectionViewLayout::rectForSection(int section, int numberOfItems) const {
  if (section != 0) {
    return {};
  }
  return {0, 0, m_cellSize.width() * numberOfItems, m_cellSize.height()};
}

std::pair<int, int> VQHorizontalCollectionViewLayout::itemRangeInRect(const QRect& rect,
                                                                      int numberOfItems) const {
  const int width = m_cellSize.width();
  if (numberOfItems <= 0 || width <= 0 || rect.isEmpty() || rect.bottom() < 0 ||
      rect.top() >= m_cellSize.height()) {
    return {0, -1};
  }
  const int first = std::max(0, rect.left() / width);
  const int last = std::min(numberOfItems - 1, rect.right() / width);
  return {first, last};
}

int VQHorizontalCollectionViewLayout::nextItem(int current, Direction direction, int numberOfItems) {
  if (numberOfItems <= 0) {
    return -1;
  }
  switch (direction) {
    case Direction::Left:
    case Direction::Up:
      return current > 0 ? std::min(current - 1, numberOfItems - 1) : (current < 0 ? 0 : -1);
    case Direction::Right:
    case Direction::Down:
      return current + 1 < numberOfItems ? current + 1 : -1;
  }
  return -1;
}
