#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class VQColorItemView;
class VQColorPickerView;

class VQColorPickerViewDelegate {
 public:
  virtual ~VQColorPickerViewDelegate() = default;
  // The user clicked the swatch of `color`.
  virtual void colorPickerView(VQColorPickerView* picker, const QColor& color) = 0;
};

// The row of six caption colour swatches (white, yellow, green, red, blue, purple), 25 x 25 each, one
// every 30 pixels from the left. A click selects the swatch's colour, outlines that swatch and tells
// the delegate; setting the selected colour from code only moves the outline.
class VQColorPickerView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSwatchSize = 25;
  static constexpr int kSwatchSpacing = 30;
  static constexpr qreal kOutlineWidth = 2.0;

  explicit VQColorPickerView(QWidget* parent = nullptr);
  ~VQColorPickerView() override;

  VQColorPickerViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQColorPickerViewDelegate* delegate) { m_delegate = delegate; }

  // None until a colour is set or picked. Setting it outlines the swatch of an equal colour (none when
  // no swatch has it) and tells nobody.
  std::optional<QColor> selectedColor() const { return m_selectedColor; }
  void setSelectedColor(const std::optional<QColor>& color);

  // The six swatch colours, left to right.
  QList<QColor> colors() const { return m_colors; }
  // The swatch widgets, left to right (for layout checks and tests).
  QList<VQColorItemView*> swatches() const { return m_swatches; }

  QSize sizeHint() const override;

 private:
  friend class VQColorItemView;
  void colorItemViewClicked(VQColorItemView* item);

  VQColorPickerViewDelegate* m_delegate = nullptr;
  std::optional<QColor> m_selectedColor;
  QList<QColor> m_colors;
  QList<VQColorItemView*> m_swatches;
};

// One swatch: a square filled with its colour, outlined in green while it is the selected one. It
// takes the first click even when its window is not active.
class VQColorItemView : public QWidget {
  Q_OBJECT

 public:
  explicit VQColorItemView(QWidget* parent = nullptr);

  QColor color() const { return m_color; }
  void setColor(const QColor& color);
  bool highlighted() const { return m_highlighted; }
  void setHighlighted(bool highlighted);
  // Width and colour of the outline as drawn (0 and transparent when not highlighted).
  qreal borderWidth() const;
  QColor borderColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QColor m_color;
  bool m_highlighted = false;
};
