/*
 * Builds and runs the Captions tab: a view with play and add buttons, the scrolling caption list,
 * the playhead and trim shading laid over it, and a cover with its own add button for when there
 * are no captions. Captions live in the recording's edit parameters. Each change reads the whole
 * list, edits a copy and stores it back. One active index decides which row is enabled, which
 * caption is marked selected and what the style window edits. The controller is delegate to the
 * buttons, the playhead, the player view and the style window, and it fills the list's rows on
 * request. Members such as the list, the playhead and the shades exist only after view() has built
 * the view.
 */
#include "captions/tab/VQEditorCaptionsViewController.h"

#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "editor/slider/VQRangeSlider.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/fields/VQTextLabel.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

using platform::media::MediaTime;

namespace {
// The timescale passed to every MediaTime built in this file.
constexpr int32_t kTimescale = 1'000'000'000;
constexpr int kMargin = 15;
constexpr int kButtonHeight = 30;
constexpr int kTimelineTop = 57;
// Five 30-point rows make the timeline 150 points tall. kTimelineWidth adds up to 464.
constexpr int kVisibleRows = 5;
// The timeline: slider, gap, delete button, gap, grip.
constexpr int kTimelineWidth =
    static_cast<int>(VQCaptionTableCellView::SLIDER_WIDTH + 8 + VQCaptionTableCellView::DELETE_BUTTON_WIDTH +
                     8 + VQCaptionTableCellView::DRAGGER_BUTTON_WIDTH);

QWidget* makeShade(QWidget* parent, const QString& name) {
  auto* shade = new QWidget(parent);
  shade->setObjectName(name);
  shade->setAutoFillBackground(true);
  QPalette palette = shade->palette();
  // 0.3 x 255 + 0.5 truncates to 77, a 30 % black.
  palette.setColor(QPalette::Window, QColor(0, 0, 0, static_cast<int>(0.3 * 255 + 0.5)));
  shade->setPalette(palette);
  // Shading only: the rows beneath keep taking the pointer.
  shade->setAttribute(Qt::WA_TransparentForMouseEvents);
  return shade;
}
}  // namespace

VQEditorCaptionsViewController::VQEditorCaptionsViewController(std::shared_ptr<VQRecording> recording,
                                                               VQLoopingAVPlayer* player,
                                                               VQCaptionsEditorPlayerView* playerView,
                                                               QObject* parent)
    : QObject(parent),
      m_recording(std::move(recording)),
      m_player(player),
      m_playerView(playerView),
      m_captionStyleWindowController(new VQCaptionStyleWindowController(this)) {
  // The player view and the style window report back through this controller. The view itself is
  // built later, on the first call to view().
  if (m_playerView) m_playerView->setDelegate(this);
  m_captionStyleWindowController->setDelegate(this);
}

VQEditorCaptionsViewController::~VQEditorCaptionsViewController() {
  // Each delegate link is undone only where it still points here, so nothing calls into a
  // destroyed controller.
  if (m_playerView && m_playerView->delegate() == this) m_playerView->setDelegate(nullptr);
  if (m_player != nullptr && m_playbackTimeObserver) m_player->removeTimeObserver(*m_playbackTimeObserver);
  if (m_playheadView != nullptr) m_playheadView->setDelegate(nullptr);
  m_captionStyleWindowController->setDelegate(nullptr);
  if (m_view) {
    m_view->removeEventFilter(this);
    // An unparented view belongs to this controller. Once it is placed in another widget, that
    // parent deletes it, and a view already destroyed reads as null here.
    if (m_view->parent() == nullptr) delete m_view.data();
  }
}

QWidget* VQEditorCaptionsViewController::view() {
  // Builds the view on the first call only.
  if (!m_view) viewDidLoad();
  return m_view;
}

std::vector<std::shared_ptr<VQTimedCaption>> VQEditorCaptionsViewController::captions() const {
  // Without a recording or edit parameters the list is empty. Each call returns its own vector, so
  // edits need setCaptions to take effect.
  if (!m_recording || !m_recording->editParameters()) return {};
  return m_recording->editParameters()->captions();
}

void VQEditorCaptionsViewController::setCaptions(std::vector<std::shared_ptr<VQTimedCaption>> captions) {
  // Without edit parameters the new list is dropped.
  if (m_recording && m_recording->editParameters())
    m_recording->editParameters()->setCaptions(std::move(captions));
}

std::shared_ptr<VQTimedCaption> VQEditorCaptionsViewController::activeCaption() const {
  const auto list = captions();
  // -1 and any index beyond the list give null.
  if (m_activeCaptionIndex < 0 || m_activeCaptionIndex >= static_cast<qsizetype>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(m_activeCaptionIndex)];
}

MediaTime VQEditorCaptionsViewController::timeAtFraction(double fraction) const {
  // Multiplies the recording's length by the fraction; with a 120 s recording, 0.25 gives 30 s.
  return MediaTime::fromSeconds(m_recording->duration().seconds() * fraction, kTimescale);
}

// --- the view ---

void VQEditorCaptionsViewController::viewDidLoad() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("VQEditorCaptionsView"));
  view->setFixedHeight(kViewHeight);
  view->setAutoFillBackground(true);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, Qt::black);
  view->setPalette(palette);
  m_view = view;
  // The filter reacts to the view's show, hide and resize events.
  view->installEventFilter(this);

  m_playPauseButton = VQKORVAButtonStyler::stylePlayPauseButton(new VQKORVAButton(view));
  m_playPauseButton->setObjectName(QStringLiteral("playPauseButton"));
  m_playPauseButton->setGeometry(kMargin, 14, 120, kButtonHeight);
  m_playPauseButton->setDelegate(this);
  m_addCaptionButton = VQKORVAButtonStyler::styleAddCaptionButton(new VQKORVAButton(view));
  m_addCaptionButton->setObjectName(QStringLiteral("addCaptionButton"));
  // Right-aligned with the timeline: 15 + 464 - 160 = 319, so the button ends at x 479.
  m_addCaptionButton->setGeometry(kMargin + kTimelineWidth - 160, 14, 160, kButtonHeight);
  m_addCaptionButton->setDelegate(this);

  // The timeline: the rows scroll inside the container; the playhead and the shading lie over them.
  m_tableViewContainer = new QWidget(view);
  m_tableViewContainer->setObjectName(QStringLiteral("tableViewContainer"));
  m_tableViewContainer->setGeometry(kMargin, kTimelineTop, kTimelineWidth,
                                    kVisibleRows * VQCaptionsTableView::kRowHeight);
  m_scrollArea = new QScrollArea(m_tableViewContainer);
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // No scroll bar is shown. scrollRowToVisible moves the list to the active row.
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setGeometry(m_tableViewContainer->rect());
  // The viewport does not paint its own background, so the black view shows around the rows.
  m_scrollArea->viewport()->setAutoFillBackground(false);
  m_tableView = new VQCaptionsTableView;
  m_tableView->setObjectName(QStringLiteral("tableView"));
  // The width is fixed to the timeline; reloadData sets the height.
  m_tableView->resize(kTimelineWidth, 0);
  m_scrollArea->setWidget(m_tableView);
  // Not resizable, so the list keeps its own height of count x 30 instead of the viewport's.
  m_scrollArea->setWidgetResizable(false);
  m_tableView->setRowCountProvider([this] { return static_cast<int>(captions().size()); });
  m_tableView->setRowFiller([this](VQCaptionTableCellView* row, int index) { fillRow(row, index); });
  connect(m_tableView, &VQCaptionsTableView::rowClicked, this,
          &VQEditorCaptionsViewController::tableViewSelected);
  // The answer is written through the pointer while gripPressed is still waiting for it, so the
  // connection must run in place.
  connect(
      m_tableView, &VQCaptionsTableView::rowDragRequested, this,
      [this](int row, bool* allowed) {
        // A row moves only by the grip of the active row.
        *allowed = row == m_activeCaptionIndex && activeCaption() != nullptr;
      },
      Qt::DirectConnection);
  connect(m_tableView, &VQCaptionsTableView::rowDragBegan, this,
          &VQEditorCaptionsViewController::rowDragBegan);
  connect(m_tableView, &VQCaptionsTableView::rowDragEnded, this,
          &VQEditorCaptionsViewController::rowDragEnded);
  // Creates and fills rows for the captions already there.
  m_tableView->reloadData();

  const int height = m_tableViewContainer->height();
  m_playheadView = new VQCaptionsTimelinePlayheadView(m_tableViewContainer);
  m_playheadView->setObjectName(QStringLiteral("playheadView"));
  // The playhead spans only the 390-point slider column. A value of 0 to 1 then maps onto the
  // recording, and the delete buttons and grips to its right stay reachable.
  m_playheadView->setGeometry(0, 0, static_cast<int>(VQCaptionTableCellView::SLIDER_WIDTH), height);
  m_playheadView->setIsPlaying(true);  // the editor plays from the start
  m_playheadView->setDelegate(this);

  if (m_player != nullptr) {
    m_playbackTimeObserver = m_player->addPeriodicTimeObserver(
        MediaTime::make(1'000'000, kTimescale), [this](const MediaTime& time) {
          // A recording of zero length never moves the line. Otherwise the time divided by the
          // length gives the value, for example 30 s of 120 s gives 0.25.
          const double duration = m_recording->duration().seconds();
          if (m_playheadView != nullptr && duration > 0.0)
            m_playheadView->setValue(time.seconds() / duration);
        });
  }

  m_greyedTrimAreaBegin = makeShade(m_tableViewContainer, QStringLiteral("greyedTrimAreaBegin"));
  // Both shades start empty. viewDidAppear gives them their widths from the trim.
  m_greyedTrimAreaBegin->setGeometry(0, 0, 0, height);
  m_greyedTrimAreaEnd = makeShade(m_tableViewContainer, QStringLiteral("greyedTrimAreaEnd"));
  m_greyedTrimAreaEnd->setGeometry(m_tableView->width(), 0, 0, height);

  m_noCaptionsView = new QWidget(view);
  m_noCaptionsView->setObjectName(QStringLiteral("noCaptionsView"));
  m_noCaptionsView->setAutoFillBackground(true);
  // The cover reuses the view's black palette, so nothing behind it shows.
  m_noCaptionsView->setPalette(palette);
  m_addFirstCaptionButton = VQKORVAButtonStyler::styleAddCaptionButton(new VQKORVAButton(m_noCaptionsView));
  m_addFirstCaptionButton->setObjectName(QStringLiteral("addFirstCaptionButton"));
  m_addFirstCaptionButton->setDelegate(this);
  // The cover stays up until viewDidAppear finds captions.
  showCover(true);
}

bool VQEditorCaptionsViewController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_view) {
    // A non-spontaneous show comes from the application showing the view, not from the window
    // system.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
      viewDidAppear();
    } else if (event->type() == QEvent::Hide && !event->spontaneous() && m_view->window() != m_view &&
               m_view->window()->isVisible()) {
      // Hidden for the other tab (not with the closing window).
      viewWillDisappear();
    } else if (event->type() == QEvent::Resize && m_noCaptionsView != nullptr) {
      // On a resize the cover and its button are laid out again, and the cover's visibility is
      // kept.
      showCover(!m_noCaptionsView->isHidden());
    }
  }
  // Events are only observed here, never consumed.
  return QObject::eventFilter(watched, event);
}

void VQEditorCaptionsViewController::showCover(bool shown) {
  if (m_noCaptionsView == nullptr) return;
  m_noCaptionsView->setGeometry(m_view->rect());
  const QSize button(200, 40);
  m_addFirstCaptionButton->setGeometry(QRect(
      QPoint((m_view->width() - button.width()) / 2, (m_view->height() - button.height()) / 2), button));
  m_noCaptionsView->setVisible(shown);
  if (shown) m_noCaptionsView->raise();
}

void VQEditorCaptionsViewController::viewDidAppear() {
  // The shades were created after the playhead. Raising the playhead puts the line back above
  // them.
  m_playheadView->raise();
  if (m_playerView) m_playerView->setEditModeEnabled(true);

  // The shading follows the trim as it is now, at exact fractions of the timeline.
  const double w = m_playheadView->width();
  const auto parameters = m_recording->editParameters();
  const double d = m_recording->duration().seconds();
  if (parameters && d > 0.0) {
    const double s = parameters->trimmedStartTime().seconds();
    const double e = parameters->trimmedEndTime().seconds();
    const int h = m_greyedTrimAreaBegin->height();
    // With w 390, a 120 s recording and a trim from 12 s to 100 s, the first shade is 39 points
    // wide and the second runs from x 325 for 65 points.
    m_greyedTrimAreaBegin->setGeometry(0, 0, qRound(w * s / d), h);
    const int endX = qRound(w * e / d);
    m_greyedTrimAreaEnd->setGeometry(endX, 0, qRound(w) - endX, h);
  }
  if (!captions().empty()) {
    showCover(false);
    // The first appearance with captions makes the first one active; a later appearance keeps the
    // caption already chosen.
    if (m_activeCaptionIndex == -1) setActiveCaptionIndex(0);
    showCaptionStyleWindow();
  }
}

void VQEditorCaptionsViewController::viewWillDisappear() {
  if (m_playerView) m_playerView->setEditModeEnabled(false);
  closeCaptionStyleWindow();
  // Leaving the tab always resumes playback, even if it was paused here.
  startPlayback();
}

// --- the style window ---

QWidget* VQEditorCaptionsViewController::captionStyleWindow() const {
  // Null while the window is hidden.
  return m_captionStyleWindowController->isWindowVisible() ? m_captionStyleWindowController->window()
                                                           : nullptr;
}

void VQEditorCaptionsViewController::showCaptionStyleWindow() {
  // Beside the editor (the editor keeps it there as it moves), placed before it is mapped so it
  // never shows anywhere else. Shown or already showing, it becomes the key window with the active
  // caption's text selected, so typing goes to its text box and replaces that text.
  if (!m_captionStyleWindowController->isWindowVisible() && m_view)
    m_captionStyleWindowController->placeBesideWindow(m_view->window());
  m_captionStyleWindowController->makeKeyWindow();
}

void VQEditorCaptionsViewController::closeCaptionStyleWindow() {
  // Closing happens only when the window is showing.
  if (m_captionStyleWindowController->isWindowVisible()) m_captionStyleWindowController->close();
}

void VQEditorCaptionsViewController::prepareForClose() { closeCaptionStyleWindow(); }

void VQEditorCaptionsViewController::focusCaptionTextField() {
  // Only a window already loaded is brought forward; none is created here.
  if (m_captionStyleWindowController->isWindowLoaded()) m_captionStyleWindowController->makeKeyWindow();
}

void VQEditorCaptionsViewController::captionStyleWindow(QWidget* /*window*/,
                                                        const std::shared_ptr<VQTimedCaption>& /*caption*/) {
  // The caption changed in the style window, so the row previews and the player view are refreshed
  // from it.
  if (m_tableView != nullptr) m_tableView->reloadData();
  if (m_playerView) m_playerView->reloadData();
}

// --- the active caption ---

void VQEditorCaptionsViewController::deselectAllCaptions() {
  for (const auto& caption : captions()) {
    if (caption) caption->setSelected(false);
  }
}

void VQEditorCaptionsViewController::setActiveCaptionIndex(qsizetype index) {
  // Every caption is cleared first, so at most one stays selected after the new one is marked.
  deselectAllCaptions();
  m_activeCaptionIndex = index;
  const auto caption = activeCaption();
  if (caption) caption->setSelected(true);
  // An index with no caption passes null on to the style window.
  m_captionStyleWindowController->setCaption(caption);
  if (m_tableView != nullptr) {
    m_tableView->selectRow(static_cast<int>(index));
    // The reload refills every row, so only the new active row ends up enabled.
    m_tableView->reloadData();
  }
  if (m_playerView) m_playerView->reloadData();
}

void VQEditorCaptionsViewController::fillRow(VQCaptionTableCellView* row, int index) {
  const auto list = captions();
  // An index outside the list, or a null caption, leaves the row as it is.
  if (index < 0 || index >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(index)]) return;
  const auto& caption = list[static_cast<std::size_t>(index)];
  VQRangeSlider* slider = row->captionTimeRangeSlider();
  // Rows are reused across reloads, so the flag makes each row connect once. A second connection
  // would send each slider change here twice.
  if (!row->property("korvaConnected").toBool()) {
    row->setProperty("korvaConnected", true);
    connect(slider, &VQRangeSlider::sliderChanged, this,
            [this, slider](bool mouseUp) { trimSliderChanged(slider, mouseUp); });
    row->deleteButton()->setDelegate(this);
  }
  const double duration = m_recording->duration().seconds();
  // Times become slider fractions: a caption starting at 30 s in a 120 s recording puts the lower
  // knob at 0.25.
  const auto lower = static_cast<float>(caption->startTime().seconds() / duration);
  const auto upper = static_cast<float>(caption->endTime().seconds() / duration);
  slider->setKnobValues(lower, upper);
  row->textPreviewLabel()->setText(VQCaptionTableCellView::previewText(caption->text()));
  // Every other row is glassed and passes its clicks to the list.
  row->setEnabled(index == m_activeCaptionIndex);
}

void VQEditorCaptionsViewController::tableViewSelected(int row) {
  // Clicks on the active row are ignored, and so is the -1 sent for no row.
  if (row < 0 || row == m_activeCaptionIndex) return;
  setActiveCaptionIndex(row);
  showCaptionStyleWindow();
}

void VQEditorCaptionsViewController::captionsEditorPlayerViewDidRequestActiveCaptionIndex(
    VQCaptionsEditorPlayerView* /*view*/, qsizetype index) {
  // Unlike a click in the list, this does not open the style window.
  setActiveCaptionIndex(index);
}

// --- adding, removing, moving ---

void VQEditorCaptionsViewController::addCaption() {
  const auto parameters = m_recording->editParameters();
  if (!parameters) return;
  auto caption = std::make_shared<VQTimedCaption>();
  caption->setVideoDimensions(m_recording->dimensions());
  caption->setVideoDuration(m_recording->duration());
  caption->setText(QStringLiteral("Enter caption..."));
  // The new caption covers the whole trimmed range.
  caption->setStartTime(parameters->trimmedStartTime());
  caption->setEndTime(parameters->trimmedEndTime());
  if (m_player != nullptr && !m_player->isPlaying()) {
    // Paused: the caption has fully come in on the frame on screen.
    const double animation = caption->animation() ? caption->animation()->duration() : 0.0;
    // For example, at 10 s with a 0.5 s animation, the caption starts at 9.5 s.
    caption->setStartTime(m_player->currentTime() - MediaTime::fromSeconds(animation, kTimescale));
  }
  const QSizeF size = m_recording->dimensions();
  caption->setCenterPosition(QPointF(0.5 * size.width(), 0.5 * size.height()));
  auto list = captions();
  list.push_back(caption);
  const auto count = static_cast<qsizetype>(list.size());
  setCaptions(std::move(list));
  // The new caption is the last one, at count - 1.
  setActiveCaptionIndex(count - 1);
  // Scrolls the new row into view.
  m_tableView->scrollRowToVisible(static_cast<int>(count - 1));
  showCover(false);
  // Opened with the first caption; every new caption, the first or a later one, is typed at once.
  showCaptionStyleWindow();
}

void VQEditorCaptionsViewController::removeActiveCaption() {
  const auto caption = activeCaption();
  if (!caption) return;
  auto list = captions();
  // Every entry sharing this pointer is removed.
  list.erase(std::remove(list.begin(), list.end(), caption), list.end());
  const auto left = static_cast<qsizetype>(list.size());
  setCaptions(std::move(list));
  // The caption that followed becomes active; after the last row, the one before it.
  setActiveCaptionIndex(m_activeCaptionIndex < left ? m_activeCaptionIndex : left - 1);
  if (left == 0) {
    closeCaptionStyleWindow();
    showCover(true);
  }
}

void VQEditorCaptionsViewController::moveCaption(const std::shared_ptr<VQTimedCaption>& caption,
                                                 qsizetype fromIndex, qsizetype toIndex) {
  auto list = captions();
  const auto count = static_cast<qsizetype>(list.size());
  // toIndex may equal count, which means after the last row.
  if (!caption || fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex > count) return;
  list.erase(list.begin() + fromIndex);
  // Dropped between two rows, it ends between the same two.
  const qsizetype at = fromIndex < toIndex ? toIndex - 1 : toIndex;
  list.insert(list.begin() + at, caption);
  setCaptions(std::move(list));
  // The moved caption stays active at its new place.
  setActiveCaptionIndex(at);
}

void VQEditorCaptionsViewController::rowDragBegan() {
  // The optional is shared with slider gestures; while it holds a value, a gesture is under way.
  m_wasPreviouslyPlaying = m_player != nullptr && m_player->isPlaying();
  // The button and the playhead keep their playing look during the drag.
  if (*m_wasPreviouslyPlaying) m_player->pause();
}

void VQEditorCaptionsViewController::rowDragEnded(int row, int dropRow) {
  const auto list = captions();
  if (dropRow >= 0 && row >= 0 && row < static_cast<int>(list.size())) {
    // A drop of -1, outside the list, moves nothing.
    moveCaption(list[static_cast<std::size_t>(row)], row, dropRow);
  }
  // Playback resumes only if it was playing when the drag began, and the gesture state is cleared
  // either way.
  if (m_wasPreviouslyPlaying.value_or(false)) startPlayback();
  m_wasPreviouslyPlaying.reset();
}

// --- playing ---

void VQEditorCaptionsViewController::togglePlayPause() {
  if (m_player == nullptr) return;
  if (m_player->isPlaying()) {
    pausePlayback();
  } else {
    startPlayback();
  }
}

void VQEditorCaptionsViewController::pausePlayback() {
  // Returns early when already paused, so the button and playhead change only on a real switch.
  if (m_player == nullptr || !m_player->isPlaying()) return;
  if (m_playPauseButton != nullptr) {
    m_playPauseButton->setTitleText(QStringLiteral("PLAY"));
    m_playPauseButton->setIcon(VQKORVAButtonIconPlay);
  }
  m_player->pause();
  // Paused, the playhead's handle can be dragged.
  if (m_playheadView != nullptr) m_playheadView->setIsPlaying(false);
}

void VQEditorCaptionsViewController::startPlayback() {
  if (m_player == nullptr || m_player->isPlaying()) return;
  if (m_playPauseButton != nullptr) {
    m_playPauseButton->setTitleText(QStringLiteral("PAUSE"));
    m_playPauseButton->setIcon(VQKORVAButtonIconPause);
  }
  m_player->play();
  if (m_playheadView != nullptr) m_playheadView->setIsPlaying(true);
}

void VQEditorCaptionsViewController::KORVAButtonClicked(VQKORVAButton* button) {
  if (button == m_playPauseButton) {
    togglePlayPause();
  } else if (button == m_addCaptionButton || button == m_addFirstCaptionButton) {
    addCaption();
  } else if (button != nullptr && qobject_cast<VQCaptionTableCellView*>(button->parentWidget()) != nullptr) {
    removeActiveCaption();
  }
}

void VQEditorCaptionsViewController::captionsTimelinePlayheadViewDidScrubToValue(
    VQCaptionsTimelinePlayheadView* /*view*/, double value) {
  // The fraction from the playhead becomes a time in the recording.
  if (m_player != nullptr) m_player->seekToTime(timeAtFraction(value), MediaTime::zero(), MediaTime::zero());
}

// --- a row's time range ---

void VQEditorCaptionsViewController::trimSliderChanged(VQRangeSlider* slider, bool mouseUp) {
  const auto caption = activeCaption();
  // The active caption is used, since only the active row's slider takes the pointer.
  if (!caption) return;
  // Handled after the slider's own event, with the gesture's state as it is now.
  QPointer<VQRangeSlider> guard(slider);
  QMetaObject::invokeMethod(
      this,
      [this, guard, mouseUp, caption] {
        if (guard) applyCaptionTimeRangeChange(guard, mouseUp, caption);
      },
      Qt::QueuedConnection);
}

void VQEditorCaptionsViewController::applyCaptionTimeRangeChange(
    VQRangeSlider* slider, bool mouseUp, const std::shared_ptr<VQTimedCaption>& caption) {
  // The knob fractions become times in the recording.
  const MediaTime lower = timeAtFraction(slider->lowerKnobValue());
  const MediaTime upper = timeAtFraction(slider->upperKnobValue());
  if (mouseUp) {
    // Returns to where playback stood before the drag; a release with no step before it has
    // nothing stored and does not seek.
    if (m_previousPlaybackTime)
      m_player->seekToTime(*m_previousPlaybackTime, MediaTime::zero(), MediaTime::zero());
    if (m_wasPreviouslyPlaying.value_or(false)) startPlayback();
    m_wasPreviouslyPlaying.reset();
    m_previousPlaybackTime.reset();
    m_playheadView->setHidden(false);
    // The range is stored only on release; during the drag the caption spans the whole recording.
    caption->setStartTime(lower);
    caption->setEndTime(upper);
    if (m_playerView) m_playerView->reloadData();
    return;
  }
  // An empty optional marks the first step of a gesture.
  if (!m_wasPreviouslyPlaying) {
    // The first step: the caption shows over the whole recording while its edge is dragged.
    m_wasPreviouslyPlaying = m_player->isPlaying();
    m_previousPlaybackTime = m_player->currentTime();
    if (*m_wasPreviouslyPlaying) pausePlayback();
    m_playheadView->setHidden(true);
    caption->setStartTime(MediaTime::zero());
    caption->setEndTime(m_recording->duration());
    if (m_playerView) m_playerView->reloadData();
  }
  // Each step shows the frame at the knob being dragged.
  m_player->seekToTime(slider->isUpperKnobSelected() ? upper : lower, MediaTime::zero(), MediaTime::zero());
}

#include "moc_VQEditorCaptionsViewController.cpp"
