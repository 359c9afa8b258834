#pragma once

#include "capture/library/VQHorizontalCollectionViewLayout.h"

#include <QAbstractScrollArea>

#include <functional>
#include <vector>

class VQCapturedGIFsCollectionViewCell;

// A one-row strip of reusable cells that scrolls sideways (wheel, arrow keys), with no scroll bars.
// Only the visible items have cells; a reload hands the existing cells to whatever items are shown.
class VQHorizontalCollectionView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using NumberOfItems = std::function<int()>;
  using ConfigureCell = std::function<void(VQCapturedGIFsCollectionViewCell*, int item)>;
  using DidSelectItem = std::function<void(int item)>;

  explicit VQHorizontalCollectionView(QWidget* parent = nullptr);

  VQHorizontalCollectionViewLayout& layout() { return m_layout; }
  void setDataSource(NumberOfItems numberOfItems, ConfigureCell configureCell);
  void setDidSelectItem(DidSelectItem didSelect);

  void reloadData();
  int numberOfItems() const { return m_numberOfItems; }
  // The cell showing the item, or null when it is not visible.
  VQCapturedGIFsCollectionViewCell* cellForItem(int item) const;
  // The item under a point of the viewport, or -1.
  int itemAt(const QPoint& viewportPoint) const;
  int selectedItem() const { return m_selectedItem; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void updateScrollRange();
  void layoutVisibleCells();
  void selectItem(int item);

  VQHorizontalCollectionViewLayout m_layout;
  NumberOfItems m_numberOfItemsSource;
  ConfigureCell m_configureCell;
  DidSelectItem m_didSelect;
  int m_numberOfItems = 0;
  int m_selectedItem = -1;
  int m_pressedItem = -1;
  struct Shown {
    int item;
    VQCapturedGIFsCollectionViewCell* cell;
  };
  std::vector<Shown> m_shown;
  std::vector<VQCapturedGIFsCollectionViewCell*> m_reusable;
};
