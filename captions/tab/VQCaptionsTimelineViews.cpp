/*
 * Draws the caption timeline and turns pointer input on it into requests for its owner. A grip
 * forwards its press, move and release, in global coordinates, to the nearest enclosing list. The
 * list finds the row that owns that grip and asks through rowDragRequested whether a drag may
 * start. During a drag it tracks a drop position between rows, paints a line there and reports the
 * result in rowDragEnded. Rows are pooled and refilled through two callbacks, the count provider
 * and the filler. The playhead masks itself to its handle, and as it moves it repaints the widgets
 * it leaves behind.
 */
#include "captions/tab/VQCaptionsTimelineViews.h"

#include "editor/slider/VQRangeSlider.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/palette/KORVAColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {
// Walks from the widget up its parent chain and returns the first ancestor that is a list. It
// returns null when the grip sits in no list, and then the grip's events are only accepted.
VQCaptionsTableView* tableOf(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (auto* table = qobject_cast<VQCaptionsTableView*>(w)) return table;
  }
  return nullptr;
}
}  // namespace

// --- grip ---

VQCaptionsTimelineDraggerView::VQCaptionsTimelineDraggerView(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::OpenHandCursor);
}

void VQCaptionsTimelineDraggerView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const double w = width();
  const double h = height();
  // Two bars one point high, at 45 % and 55 % of the height, across the middle half.
  for (const double at : {0.45, 0.55}) {
    QPainterPath bar;
    // The ceil calls snap each bar to whole points. For a 29 x 30 grip, the first bar runs from x
    // 8 to 22, between y 13 and 14, and the second lies between y 16 and 17.
    bar.moveTo(std::ceil(0.25 * w), std::ceil(at * h));
    bar.lineTo(std::ceil(0.75 * w), std::ceil(at * h));
    bar.lineTo(std::ceil(0.75 * w), std::ceil(at * h - 1.0));
    bar.lineTo(std::ceil(0.25 * w), std::ceil(at * h - 1.0));
    bar.closeSubpath();
    painter.fillPath(bar, KORVAColors::KORVAGrayColor());
  }
}

void VQCaptionsTimelineDraggerView::mousePressEvent(QMouseEvent* event) {
  // Only a left press starts anything, and only when the grip lies inside a list.
  if (auto* table = tableOf(this); table != nullptr && event->button() == Qt::LeftButton) {
    table->gripPressed(this, event->globalPosition());
  }
  // The press is accepted in every case, so it never reaches the list's own mousePressEvent and
  // the click does not also select a row.
  event->accept();
}

void VQCaptionsTimelineDraggerView::mouseMoveEvent(QMouseEvent* event) {
  // Every move is forwarded; gripMoved ignores it unless a drag has begun.
  if (auto* table = tableOf(this)) table->gripMoved(event->globalPosition());
  event->accept();
}

void VQCaptionsTimelineDraggerView::mouseReleaseEvent(QMouseEvent* event) {
  if (auto* table = tableOf(this); table != nullptr && event->button() == Qt::LeftButton) {
    table->gripReleased(event->globalPosition());
  }
  event->accept();
}

// --- row ---

VQCaptionTableCellView::VQCaptionTableCellView(QWidget* parent) : QWidget(parent) {
  // Bottom to top: slider, delete button, label, grip, and the glass while disabled.
  m_slider = new VQRangeSlider(this);
  // The slider starts with both knobs at the ends. fillRow sets the caption's real values later.
  m_slider->setStyle(VQRangeSliderStylePlain);
  m_slider->setKnobValues(0.0f, 1.0f, 0.0f, 1.0f);
  m_deleteButton = VQKORVAButtonStyler::styleDeleteCaptionButton(new VQKORVAButton(this));
  m_label = new VQTextLabel(this);
  m_label->setTextColor(Qt::white);
  m_dragger = new VQCaptionsTimelineDraggerView(this);
  m_disabledGlass = new QWidget(this);
  m_disabledGlass->setObjectName(QStringLiteral("captionRowGlass"));
  m_disabledGlass->setAutoFillBackground(true);
  QPalette palette = m_disabledGlass->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
  m_disabledGlass->setPalette(palette);
  m_disabledGlass->hide();
  // Each time the slider lays out its knobs again, the label's mask is rebuilt so the knobs stay
  // uncovered.
  connect(m_slider, &VQRangeSlider::layoutChanged, this, &VQCaptionTableCellView::keepTextOffKnobs);
}

// Each knob rectangle is moved from slider coordinates into row coordinates by the slider's
// position, then into label coordinates by subtracting the label's position. With the label at
// (15, 8), a knob at slider x 100 to 110 cuts label x 85 to 95 out of the shown region.
void VQCaptionTableCellView::keepTextOffKnobs() {
  // The text lies over the slider but leaves its knobs (and their grips) in sight.
  QRegion shown(m_label->rect());
  for (const QRectF& knob : {m_slider->lowerKnobRect(), m_slider->upperKnobRect()}) {
    const QRect inRow = knob.toAlignedRect().translated(m_slider->pos());
    shown -= inRow.translated(-m_label->pos());
  }
  m_label->setMask(shown);
}

// The row's look and input are controlled by the glass and the mouse-transparency attribute, not
// by disabling the child controls.
void VQCaptionTableCellView::setEnabled(bool enabled) {
  m_enabled = enabled;
  m_disabledGlass->setVisible(!enabled);
  // Raising the glass puts it above every child of the row, so it covers the slider, the button,
  // the label and the grip.
  if (!enabled) m_disabledGlass->raise();
  // A disabled row lets every click through to the list, which selects it.
  setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void VQCaptionTableCellView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // For the 464-point-wide rows used by the tab, the slider takes x 0 to 390, the delete button
  // 398 to 427 and the grip 435 to 464. The label is a 15-point band centred on the row height and
  // inset 15 points from each side.
  const double w = width();
  const double h = height();
  m_disabledGlass->setGeometry(rect());
  m_slider->setGeometry(QRectF(0, 0, SLIDER_WIDTH, h).toRect());
  m_label->setGeometry(QRectF(15, h / 2 - 7.5, w - 30, 15).toRect());
  m_deleteButton->setGeometry(QRectF(SLIDER_WIDTH + 8, 0, DELETE_BUTTON_WIDTH, h).toRect());
  m_dragger->setGeometry(
      QRectF(SLIDER_WIDTH + 8 + DELETE_BUTTON_WIDTH + 8, 0, DRAGGER_BUTTON_WIDTH, h).toRect());
  // The mask depends on where the label and the slider now sit, so it is rebuilt only after they
  // are placed.
  keepTextOffKnobs();
}

// Counts grapheme boundaries, so a combined character or emoji counts once. The cut is recorded at
// the 55th boundary, but the text is shortened only once a 56th exists. A 55-character text comes
// back whole, and a 56-character text comes back as its first 55 plus "...". Empty text comes back
// unchanged.
QString VQCaptionTableCellView::previewText(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int characters = 0;
  qsizetype cut = -1;
  while (finder.toNextBoundary() != -1) {
    ++characters;
    if (characters == kMaximumPreviewLength) cut = finder.position();
    if (characters > kMaximumPreviewLength) return text.left(cut) + QStringLiteral("...");
  }
  return text;
}

// --- list ---

VQCaptionsTableView::VQCaptionsTableView(QWidget* parent) : QWidget(parent) {}

// With no provider the list has no rows, and a negative count is treated as zero.
int VQCaptionsTableView::numberOfRows() const { return m_count ? std::max(0, m_count()) : 0; }

VQCaptionTableCellView* VQCaptionsTableView::rowView(int row) const {
  // Any index outside the pool, including -1, gives null.
  return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)] : nullptr;
}

void VQCaptionsTableView::reloadData() {
  const int count = numberOfRows();
  // The row pool only grows here. Existing rows keep their connections and are refilled below.
  while (static_cast<int>(m_rows.size()) < count) {
    auto* row = new VQCaptionTableCellView(this);
    m_rows.push_back(row);
  }
  // Rows no longer needed go later: one of them may be handling the click that removed its caption.
  while (static_cast<int>(m_rows.size()) > count) {
    VQCaptionTableCellView* row = m_rows.back();
    m_rows.pop_back();
    row->hide();
    row->deleteLater();
  }
  // The list is as tall as all its rows, for example 210 points for 7 captions. The scroll area
  // holding it can then scroll past its 150-point viewport.
  setMinimumHeight(count * kRowHeight);
  resize(width(), count * kRowHeight);
  for (int i = 0; i < count; ++i) {
    VQCaptionTableCellView* row = m_rows[static_cast<std::size_t>(i)];
    row->setGeometry(0, i * kRowHeight, width(), kRowHeight);
    // The filler runs on every reload for every row, so a reused row always shows the caption now
    // at its index.
    if (m_fill) m_fill(row, i);
    row->show();
  }
  // Repaints the drop line, which belongs to the list itself.
  update();
}

void VQCaptionsTableView::scrollRowToVisible(int row) {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
      // Aims at the middle of the row with a margin of half a row, so the whole row comes into
      // view. Row 6 asks for y 180 to 210. Without a scroll area among the ancestors, nothing
      // happens.
      scroll->ensureVisible(0, row * kRowHeight + kRowHeight / 2, 0, kRowHeight / 2);
      return;
    }
  }
}

void VQCaptionsTableView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The row comes from the y position, for example y 47 gives floor(1.57) = 1. Presses on inactive
  // rows arrive here because those rows are transparent to the mouse.
  const int row = static_cast<int>(std::floor(event->position().y() / kRowHeight));
  if (row < 0 || row >= numberOfRows()) return;
  m_selectedRow = row;
  // This is emitted even for the row already selected; the receiver decides whether that matters.
  emit rowClicked(row);
}

int VQCaptionsTableView::dropRowAt(QPointF globalPosition) const {
  const QPointF local = mapFromGlobal(globalPosition);
  // The pointer may stray one row above or below the list and still count. Further away, the drop
  // is -1.
  if (!QRectF(rect()).adjusted(0, -kRowHeight, 0, kRowHeight).contains(local)) return -1;
  // Between rows: above the row whose upper half holds the pointer.
  return std::clamp(static_cast<int>(std::lround(local.y() / kRowHeight)), 0, numberOfRows());
}

void VQCaptionsTableView::gripPressed(VQCaptionsTimelineDraggerView* grip, QPointF globalPosition) {
  int row = -1;
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    // Finds which pooled row owns the pressed grip. If none does, the row stays -1 and no drag is
    // requested.
    if (m_rows[i]->draggerView() == grip) row = static_cast<int>(i);
  }
  bool allowed = false;
  // `allowed` stays false unless a receiver sets it during the emit. With no receiver, no drag
  // begins.
  if (row >= 0) emit rowDragRequested(row, &allowed);
  if (!allowed) return;
  m_draggedRow = row;
  // The drop line appears at once, before any move.
  m_dropRow = dropRowAt(globalPosition);
  emit rowDragBegan(row);
  update();
}

void VQCaptionsTableView::gripMoved(QPointF globalPosition) {
  if (m_draggedRow < 0) return;
  m_dropRow = dropRowAt(globalPosition);
  update();
}

void VQCaptionsTableView::gripReleased(QPointF globalPosition) {
  if (m_draggedRow < 0) return;
  // The drop is computed and the drag state cleared before the signal is emitted. A receiver that
  // reloads or repaints the list then already sees no drag.
  const int row = m_draggedRow;
  const int drop = dropRowAt(globalPosition);
  m_draggedRow = -1;
  m_dropRow = -1;
  update();
  emit rowDragEnded(row, drop);
}

void VQCaptionsTableView::paintEvent(QPaintEvent* /*event*/) {
  if (m_dropRow < 0) return;
  // Where the dragged row would land: a line between the rows.
  QPainter painter(this);
  // Clamping keeps the 2-point line inside the list. With 5 rows and a height of 150, drop 0 fills
  // y 0 to 2 and drop 5 fills y 147 to 149.
  const int y = std::clamp(m_dropRow * kRowHeight, 1, std::max(1, height() - 2));
  painter.fillRect(QRect(0, y - 1, width(), 2), KORVAColors::KORVAPurpleColor());
}

// --- playhead ---

VQCaptionsTimelinePlayheadView::VQCaptionsTimelinePlayheadView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Sets the first mask and cursor; at this point the size is still the default.
  updateHandle();
}

QRectF VQCaptionsTimelinePlayheadView::handleRect() const {
  // With a width of 390 and a value of 0.5, the line covers x 194 to 196 and the handle covers 188
  // to 202.
  return QRectF(width() * m_value - 1.0, 0.0, 2.0, height()).adjusted(-6.0, 0.0, 6.0, 0.0);
}

void VQCaptionsTimelinePlayheadView::setIsPlaying(bool playing) {
  m_isPlaying = playing;
  updateHandle();
}

void VQCaptionsTimelinePlayheadView::setValue(double value) {
  // The old handle is taken before the value changes, so the spot the line leaves can be repainted
  // underneath.
  const QRect left = handleRect().toAlignedRect();
  m_value = value;
  updateHandle();
  update();
  // The old spot is moved into the parent's coordinates, which repaintBeneath expects.
  repaintBeneath(left.translated(pos()));
}

void VQCaptionsTimelinePlayheadView::repaintBeneath(const QRect& area) {
  QWidget* parent = parentWidget();
  if (parent == nullptr || area.isEmpty()) return;
  // The parent's own repaint leaves out children that fill their background themselves (the list in
  // its scroll area does): the line drawn over them would stay. Each widget under the area is asked.
  parent->update(area);
  // findChildren searches every level below the parent. Widgets nested inside the scroll area,
  // such as the list, are reached as well.
  for (QWidget* beneath : parent->findChildren<QWidget*>()) {
    if (beneath == this || !beneath->isVisible()) continue;
    // The area is mapped from the parent into each widget and clipped to it. Widgets it misses get
    // no update.
    const QRect local = QRect(beneath->mapFrom(parent, area.topLeft()), area.size()) & beneath->rect();
    if (!local.isEmpty()) beneath->update(local);
  }
}

void VQCaptionsTimelinePlayheadView::updateHandle() {
  // Only the handle belongs to this view: the mask lets every other press through to the rows below,
  // and it holds the line, so drawing needs nothing else.
  const QRect handle = handleRect().toAlignedRect();
  // An empty region would clear the mask and let the whole view take the pointer. A one-point
  // region outside the view lets none of it take the pointer. The handle is empty, for example,
  // while the height is still zero.
  setMask(handle.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(handle));
  if (m_isPlaying) {
    // While playing, the handle cannot be dragged, so it shows no resize cursor.
    unsetCursor();
  } else {
    setCursor(Qt::SizeHorCursor);
  }
}

void VQCaptionsTimelinePlayheadView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateHandle();
}

void VQCaptionsTimelinePlayheadView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double x = width() * m_value;
  // The flat cap ends the line exactly at the top and bottom edges. The mask clips the drawing to
  // the handle, which contains the line.
  painter.setPen(QPen(KORVAColors::KORVARedColor(), m_lineWidth, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(x, 0.0), QPointF(x, height()));
}

void VQCaptionsTimelinePlayheadView::mousePressEvent(QMouseEvent* event) {
  // A press on the handle is never passed on; it grabs the handle only while paused.
  if (!m_isPlaying && event->button() == Qt::LeftButton && handleRect().contains(event->position())) {
    // Only this flag enables the drag in mouseMoveEvent. Presses while playing, with another
    // button, or outside the handle leave it unset.
    m_isDragging = true;
  }
  event->accept();
}

void VQCaptionsTimelinePlayheadView::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (!m_isDragging) return;
  const double x = event->position().x();
  const double w = width();
  // The line never reaches the very ends by dragging.
  if (!(x > 1.0 && x < w - 1.0)) return;
  setValue(x / w);
  // The delegate receives the value just stored by setValue.
  if (m_delegate != nullptr) m_delegate->captionsTimelinePlayheadViewDidScrubToValue(this, m_value);
}

void VQCaptionsTimelinePlayheadView::mouseReleaseEvent(QMouseEvent* event) {
  // Any released button ends the drag.
  m_isDragging = false;
  event->accept();
}

#include "moc_VQCaptionsTimelineViews.cpp"
