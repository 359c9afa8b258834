#pragma once

#include "ui/popover/VQPopoverListItem.h"
#include "ui/popover/VQPopoverListItemView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class VQDimmedGlassView;
class VQPopoverListView;
class VQTextLabel;

class VQPopoverListViewDelegate {
 public:
  virtual ~VQPopoverListViewDelegate() = default;
  virtual void popoverListView(VQPopoverListView* view, const VQPopoverListItemPtr& item, qint64 index) = 0;
};

// The drop-down choice control: a dark strip showing the selected entry with a caret; a press
// opens a borderless list under it (rows of the control's size, the selection highlighted), and
// choosing a row closes the list, shows the entry and tells the delegate.
// Owners set the delegate, then the items, then the selected index.
class VQPopoverListView : public QWidget, private VQPopoverListItemViewDelegate {
  Q_OBJECT

 public:
  explicit VQPopoverListView(QWidget* parent = nullptr);
  ~VQPopoverListView() override;

  VQPopoverListViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQPopoverListViewDelegate* delegate) { m_delegate = delegate; }

  QList<VQPopoverListItemPtr> items() const { return m_items; }
  void setItems(const QList<VQPopoverListItemPtr>& items);
  qint64 selectedItemIndex() const { return m_selectedItemIndex; }
  void setSelectedItemIndex(qint64 index);
  // Empty while no entry within the items is selected.
  VQPopoverListItemPtr selectedItem() const;

  // Not QWidget::setEnabled: off closes the list and lays the dimmed glass over the control, which
  // shows it disabled and swallows the presses that would open it.
  bool clicksEnabled() const { return m_clicksEnabled; }
  void setClicksEnabled(bool enabled);
  bool showCaret() const;
  void setShowCaret(bool show);

  VQPopoverListItemView* selectedItemView() const { return m_selectedItemView; }
  VQTextLabel* downCaretLabel() const { return m_downCaretLabel; }
  VQDimmedGlassView* glassView() const { return m_glassView; }
  // The list window, made by setItems(); visible while open.
  QWidget* popover() const { return m_popover; }
  QWidget* popoverContentView() const { return m_popoverContentView; }
  bool isPopoverShown() const;
  void closePopover();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void popoverListItemViewClickedWithPopoverListItemView(VQPopoverListItemView* view) override;
  void refreshHighlights();
  void layoutCaret();

  VQPopoverListViewDelegate* m_delegate = nullptr;
  VQDimmedGlassView* m_glassView = nullptr;
  bool m_clicksEnabled = true;
  VQTextLabel* m_downCaretLabel = nullptr;
  QList<VQPopoverListItemPtr> m_items;
  qint64 m_selectedItemIndex = -1;
  VQPopoverListItemView* m_selectedItemView = nullptr;
  QPointer<QWidget> m_popover;
  QPointer<QWidget> m_popoverContentView;
};
