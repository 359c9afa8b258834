#pragma once

#include "ui/button/PressTracker.h"
#include "ui/button/VQKORVAButtonDelegate.h"
#include "ui/button/VQKORVAButtonIcon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class VQDimmedGlassView;

// The flat, self-drawn push button of every window: a title and optionally one icon-font glyph
// over a background fill, a hovered fill, an inner shadow while held down. A click (press and
// release inside) goes to the delegate; there is no focus, no keyboard and no window drag.
// Turning its clicks off lays a dimmed glass over it that swallows presses while hover still shows
// beneath.
class VQKORVAButton : public QWidget {
  Q_OBJECT

 public:
  explicit VQKORVAButton(QWidget* parent = nullptr);
  ~VQKORVAButton() override;

  // The delegate is not owned and must outlive the button or be cleared first.
  VQKORVAButtonDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQKORVAButtonDelegate* delegate) { m_delegate = delegate; }

  QColor backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const QColor& color);
  // An invalid colour means none.
  QColor hoveredBackgroundColor() const { return m_hoveredBackgroundColor; }
  void setHoveredBackgroundColor(const QColor& color);

  std::int32_t icon() const { return m_icon; }
  void setIcon(std::int32_t icon);
  QString titleText() const { return m_titleText; }
  void setTitleText(const QString& text);
  QColor titleColor() const { return m_titleColor; }
  void setTitleColor(const QColor& color);
  bool titleFontBold() const { return m_titleFontBold; }
  void setTitleFontBold(bool bold);
  float titleFontSize() const { return m_titleFontSize; }
  void setTitleFontSize(float size);
  float iconSize() const { return m_iconSize; }
  void setIconSize(float size);
  // Horizontal alignment of the title: Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
  Qt::Alignment alignment() const { return m_alignment; }
  void setAlignment(Qt::Alignment alignment);

  // Not QWidget::setEnabled: the button stays a live widget (hover keeps working); off lays the
  // dimmed glass over it, which shows it disabled and swallows presses.
  bool clicksEnabled() const { return m_clicksEnabled; }
  void setClicksEnabled(bool enabled);
  bool innerShadowOnClick() const { return m_innerShadowOnClick; }
  void setInnerShadowOnClick(bool on);
  // Whether a click ends the hovered fill until the pointer leaves and comes back (the default), or
  // the fill stays while the pointer stays (a menu's rows).
  bool hoverEndsWithClick() const { return m_press.afterClick() == PressTracker::AfterClick::EndHover; }
  void setHoverEndsWithClick(bool ends);
  bool isClicked() const { return m_press.isPressed(); }
  bool isHovered() const { return m_press.isHovered(); }

  QFont getTitleFontWithSize(float size, bool bold) const;
  QFont getIconFontWithSize(float size) const;

  QLabel* titleLabel() const { return m_titleLabel; }
  QLabel* iconLabel() const { return m_iconLabel; }
  VQDimmedGlassView* glassView() const { return m_glassView; }

  // Lays out the title and icon labels for the current bounds and contents.
  void resizeSubviews();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

  // Paints the background, hover and pressed looks; subclasses draw over it before the labels.
  void paintButtonBackground(QPainter& painter);

 private:
  void showGlass();
  void hideGlass();
  void applyTitleFont();

  VQKORVAButtonDelegate* m_delegate = nullptr;
  QColor m_backgroundColor;
  QColor m_hoveredBackgroundColor;
  std::int32_t m_icon = VQKORVAButtonIconNone;
  QString m_titleText;
  QColor m_titleColor{Qt::white};
  bool m_titleFontBold = false;
  float m_titleFontSize = 14.0f;
  float m_iconSize = 0.0f;
  Qt::Alignment m_alignment = Qt::AlignHCenter;
  bool m_clicksEnabled = true;
  bool m_innerShadowOnClick = true;
  PressTracker m_press{this, PressTracker::AfterClick::EndHover};
  QLabel* m_titleLabel = nullptr;
  QLabel* m_iconLabel = nullptr;
  VQDimmedGlassView* m_glassView = nullptr;
};
