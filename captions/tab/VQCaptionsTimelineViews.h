#pragma once

// The views of the Captions tab's timeline: the list of caption rows, one row per caption with its
// time-range slider, shortened text, delete button and grip, the grip, and the red playhead line laid
// over the rows. The first 390 points of the timeline stand for the whole recording. The tab owns and
// drives them; they keep no caption data of their own.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class VQKORVAButton;
class VQRangeSlider;
class VQTextLabel;
class VQCaptionsTableView;

// The grip by which the active row is dragged to another place: two short grey bars.
class VQCaptionsTimelineDraggerView : public QWidget {
  Q_OBJECT

 public:
  explicit VQCaptionsTimelineDraggerView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// One caption row. A row that is not the active caption's is covered by dark glass and lets every
// click through to the list, which selects it.
class VQCaptionTableCellView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double SLIDER_WIDTH = 390.0;
  static constexpr double DRAGGER_BUTTON_WIDTH = 29.0;
  static constexpr double DELETE_BUTTON_WIDTH = 29.0;
  // Longest text shown whole, in user-perceived characters.
  static constexpr int kMaximumPreviewLength = 55;

  explicit VQCaptionTableCellView(QWidget* parent = nullptr);

  VQRangeSlider* captionTimeRangeSlider() const { return m_slider; }
  VQTextLabel* textPreviewLabel() const { return m_label; }
  VQKORVAButton* deleteButton() const { return m_deleteButton; }
  VQCaptionsTimelineDraggerView* draggerView() const { return m_dragger; }
  QWidget* disabledGlass() const { return m_disabledGlass; }

  bool enabled() const { return m_enabled; }
  void setEnabled(bool enabled);

  // The text as the row shows it: whole up to 55 characters, else its first 55 and "...".
  static QString previewText(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void keepTextOffKnobs();

  VQRangeSlider* m_slider = nullptr;
  VQTextLabel* m_label = nullptr;
  VQKORVAButton* m_deleteButton = nullptr;
  VQCaptionsTimelineDraggerView* m_dragger = nullptr;
  QWidget* m_disabledGlass = nullptr;
  bool m_enabled = true;
};

// The list of rows, 30 points each, top to bottom. Rows are kept and refilled across reloads, so a
// row's own control may reload the list while it handles a click.
class VQCaptionsTableView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 30;

  explicit VQCaptionsTableView(QWidget* parent = nullptr);

  // Asked for the row count and for each row to fill.
  void setRowCountProvider(std::function<int()> count) { m_count = std::move(count); }
  void setRowFiller(std::function<void(VQCaptionTableCellView*, int)> fill) { m_fill = std::move(fill); }
  void reloadData();

  int numberOfRows() const;
  // The row's view, or null.
  VQCaptionTableCellView* rowView(int row) const;
  int selectedRow() const { return m_selectedRow; }
  void selectRow(int row) { m_selectedRow = row; }
  void scrollRowToVisible(int row);

  // While a row is dragged by its grip: the drop position (between rows, 0..count), else -1.
  int dropRow() const { return m_dropRow; }

  // The grip of `row` asks to begin a drag; the tab decides whether it may.
  void gripPressed(VQCaptionsTimelineDraggerView* grip, QPointF globalPosition);
  void gripMoved(QPointF globalPosition);
  void gripReleased(QPointF globalPosition);

 signals:
  // A click on a row that reached the list (every click on an inactive row).
  void rowClicked(int row);
  // Whether a drag of `row` may start (connected by the tab; a direct connection answers in place).
  void rowDragRequested(int row, bool* allowed);
  void rowDragBegan(int row);
  // The dragged row was dropped at `dropRow` (a position between rows); -1 when the drag left the list.
  void rowDragEnded(int row, int dropRow);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int dropRowAt(QPointF globalPosition) const;

  std::function<int()> m_count;
  std::function<void(VQCaptionTableCellView*, int)> m_fill;
  std::vector<VQCaptionTableCellView*> m_rows;
  int m_selectedRow = -1;
  int m_draggedRow = -1;
  int m_dropRow = -1;
};

class VQCaptionsTimelinePlayheadView;

class VQCaptionsTimelinePlayheadViewDelegate {
 public:
  virtual ~VQCaptionsTimelinePlayheadViewDelegate() = default;
  virtual void captionsTimelinePlayheadViewDidScrubToValue(VQCaptionsTimelinePlayheadView* view,
                                                           double value) = 0;
};

// The red playhead line over the rows at W x value. Only its handle, 14 points wide around the line,
// takes the pointer: presses elsewhere reach the rows below. While paused the handle can be dragged
// (with the left-right resize cursor), and each step tells the delegate.
class VQCaptionsTimelinePlayheadView : public QWidget {
  Q_OBJECT

 public:
  explicit VQCaptionsTimelinePlayheadView(QWidget* parent = nullptr);

  VQCaptionsTimelinePlayheadViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptionsTimelinePlayheadViewDelegate* delegate) { m_delegate = delegate; }
  bool isDragging() const { return m_isDragging; }
  void setIsDragging(bool dragging) { m_isDragging = dragging; }
  bool isPlaying() const { return m_isPlaying; }
  void setIsPlaying(bool playing);
  double value() const { return m_value; }
  void setValue(double value);
  double lineWidth() const { return m_lineWidth; }

  // The rectangle that takes the pointer: the line's 2 points widened by 6 on each side, full height.
  QRectF handleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void updateHandle();
  // Repaints what lies under `area` (in the parent's coordinates): the place the line just left.
  void repaintBeneath(const QRect& area);

  VQCaptionsTimelinePlayheadViewDelegate* m_delegate = nullptr;
  bool m_isDragging = false;
  bool m_isPlaying = false;
  double m_value = 0.0;
  double m_lineWidth = 2.0;
};
