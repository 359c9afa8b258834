#pragma once

#include <QWidget>

// The borderless popover that shows the gear menu: dark grey with rounded corners and no arrow. It
// closes when it loses the focus or another window is clicked.
class VQGearMenuPopover : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kCornerRadius = 6.0;

  // `content` (may be null) becomes the popover's only child.
  VQGearMenuPopover(QWidget* content, QWidget* parent);

  QWidget* content() const { return m_content; }
  // Shows the popover at `anchor` (the gear): its left edge at the anchor's left edge and its bottom
  // edge at the anchor's bottom edge, so it rises from the gear; kept on the anchor's screen.
  void showAt(QWidget* anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* m_content = nullptr;
};
