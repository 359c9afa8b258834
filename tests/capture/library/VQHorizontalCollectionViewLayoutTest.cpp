// Where the strip's cells go and which neighbour the arrow keys reach.
#include "capture/library/VQHorizontalCollectionViewLayout.h"

#include <gtest/gtest.h>

using Direction = VQHorizontalCollectionViewLayout::Direction;

TEST(HorizontalCollectionViewLayout, CellsSideBySideAndTheItemsARectangleMeets) {
  VQHorizontalCollectionViewLayout layout;
  EXPECT_EQ(layout.cellSize(), QSize(80, 80));
  EXPECT_EQ(layout.frameForItem(2), QRect(160, 0, 80, 80));
  EXPECT_EQ(layout.rectForSection(0, 3), QRect(0, 0, 240, 80));
  EXPECT_TRUE(layout.rectForSection(1, 3).isEmpty());

  struct Case {
    QRect rect;
    int items;
    std::pair<int, int> range;
  };
  const Case cases[] = {
      {{0, 0, 200, 80}, 5, {0, 2}},    // the third cell is partly in sight
      {{79, 0, 2, 80}, 5, {0, 1}},     // straddles a boundary
      {{100, 0, 500, 80}, 3, {1, 2}},  // wider than the content
      {{0, 0, 200, 80}, 0, {0, -1}},   // empty library
      {{0, 90, 200, 80}, 5, {0, -1}},  // below the row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout.itemRangeInRect(c.rect, c.items), c.range) << c.rect.x() << " " << c.items;
  }
}

TEST(HorizontalCollectionViewLayout, ArrowKeysReachTheNeighbourOrNothing) {
  struct Case {
    int current;
    Direction direction;
    int items;
    int next;
  };
  const Case cases[] = {
      {1, Direction::Left, 3, 0},   {1, Direction::Up, 3, 0},     {1, Direction::Right, 3, 2},
      {1, Direction::Down, 3, 2},   {0, Direction::Left, 3, -1},  {2, Direction::Right, 3, -1},
      {-1, Direction::Right, 3, 0}, {0, Direction::Right, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VQHorizontalCollectionViewLayout::nextItem(c.current, c.direction, c.items), c.next)
        << c.current << " " << static_cast<int>(c.direction) << " " << c.items;
  }
}
