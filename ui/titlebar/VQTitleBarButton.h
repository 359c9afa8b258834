#pragma once

#include "ui/button/PressTracker.h"
#include "ui/titlebar/VQTitleBarDelegates.h"

#include <QColor>
#include <QWidget>

#include <cstdint>

enum VQTitleBarButtonIcon : std::int32_t {
  VQTitleBarButtonIconClose = 0,
  VQTitleBarButtonIconMinimize = 1,
  VQTitleBarButtonIconMaximize = 2,
};

// One self-drawn round title-bar button: a ring and a disc, grey while inactive, coloured with its
// symbol while active (pointer over the group). A click is a press and release inside.
class VQTitleBarButton : public QWidget {
  Q_OBJECT

 public:
  explicit VQTitleBarButton(QWidget* parent = nullptr);

  VQTitleBarButtonDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQTitleBarButtonDelegate* delegate) { m_delegate = delegate; }

  std::int32_t icon() const { return m_icon; }
  void setIcon(std::int32_t icon);
  bool isActive() const { return m_isActive; }
  void setIsActive(bool active);
  // Not QWidget::setEnabled: off keeps the button grey, without its symbol, and it takes no clicks.
  bool clicksEnabled() const { return m_clicksEnabled; }
  void setClicksEnabled(bool enabled);
  bool isClicked() const { return m_press.isPressed(); }

  QColor inactiveBackgroundColor() const { return m_inactiveBackgroundColor; }
  void setInactiveBackgroundColor(const QColor& c) { m_inactiveBackgroundColor = c; }
  QColor inactiveStrokeColor() const { return m_inactiveStrokeColor; }
  void setInactiveStrokeColor(const QColor& c) { m_inactiveStrokeColor = c; }
  QColor activeBackgroundColor() const { return m_activeBackgroundColor; }
  void setActiveBackgroundColor(const QColor& c) { m_activeBackgroundColor = c; }
  QColor activeStrokeColor() const { return m_activeStrokeColor; }
  void setActiveStrokeColor(const QColor& c) { m_activeStrokeColor = c; }
  QColor iconColor() const { return m_iconColor; }
  void setIconColor(const QColor& c) { m_iconColor = c; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  VQTitleBarButtonDelegate* m_delegate = nullptr;
  std::int32_t m_icon = VQTitleBarButtonIconClose;
  bool m_isActive = false;
  bool m_clicksEnabled = true;
  // Hover is the group's (isActive), not the button's own.
  PressTracker m_press{this};
  QColor m_inactiveBackgroundColor;
  QColor m_inactiveStrokeColor;
  QColor m_activeBackgroundColor;
  QColor m_activeStrokeColor;
  QColor m_iconColor;
};
