#pragma once

#include "ui/popover/VQPopoverListItem.h"

#include <QColor>
#include <QWidget>

class QLabel;
class VQTextLabel;
class VQPopoverListItemView;

class VQPopoverListItemViewDelegate {
 public:
  virtual ~VQPopoverListItemViewDelegate() = default;
  virtual void popoverListItemViewClickedWithPopoverListItemView(VQPopoverListItemView* view) = 0;
};

// One row of a popover list, also used for the entry shown in the closed control. A row with a
// delegate reports presses to it; one without passes them on to the view that holds it.
class VQPopoverListItemView : public QWidget {
  Q_OBJECT

 public:
  explicit VQPopoverListItemView(const QRect& frame, QWidget* parent = nullptr);

  VQPopoverListItemViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQPopoverListItemViewDelegate* delegate) { m_delegate = delegate; }

  VQPopoverListItemPtr item() const { return m_item; }
  void setItem(const VQPopoverListItemPtr& item);
  bool highlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);

  QColor backgroundColor() const { return m_backgroundColor; }
  QLabel* imageView() const { return m_imageView; }
  VQTextLabel* textLabel() const { return m_textLabel; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setBackgroundColor(const QColor& color);

  VQPopoverListItemViewDelegate* m_delegate = nullptr;
  VQPopoverListItemPtr m_item = std::make_shared<VQPopoverListItem>();
  QLabel* m_imageView = nullptr;
  VQTextLabel* m_textLabel = nullptr;
  bool m_highlighted = false;
  QColor m_backgroundColor;
};
