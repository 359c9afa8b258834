#pragma once

#include <QRect>
#include <QSize>

// Lays the strip's cells out side by side in one row, each cellSize big, the first at the left.
class VQHorizontalCollectionViewLayout {
 public:
  enum class Direction { Left, Right, Up, Down };

  QSize cellSize() const { return m_cellSize; }
  void setCellSize(const QSize& size) { m_cellSize = size; }

  QRect frameForItem(int item) const;
  // The rectangle of a section of that many items; the empty rectangle for any section but 0.
  QRect rectForSection(int section, int numberOfItems) const;
  // Items whose frames meet the rectangle.
  std::pair<int, int> itemRangeInRect(const QRect& rect, int numberOfItems) const;
  // The item an arrow key moves to from the current one, or -1 (none).
  static int nextItem(int current, Direction direction, int numberOfItems);

 private:
  QSize m_cellSize{80, 80};
};
