/*
 * Runs the editor's Options tab. On first use it loads the tab's widgets from the generated form
 * and seeds the slider, lists and statistics from the recording's edit parameters. Every finished
 * change is written back to those parameters, and the trim and loop type also go to the shared
 * player. The slider holds fractions of the recording's duration, converted to and from media time
 * here. List items carry raw values under fixed userInfo keys. Alerts and the upload sheet go on
 * the editor window found through the player view, one sheet at a time.
 */
#include "editor/options/VQEditorOptionsViewController.h"

#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "editor/options/ByteCountFormat.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "editor/player/VQPlayerView.h"
#include "editor/slider/VQRangeSlider.h"
#include "editor/window/VQEditorWindow.h"
#include "export/VQGIFFileSizeEstimator.h"
#include "export/panel/VQSavePanel.h"
#include "platform/dispatch/Dispatch.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/button/VQSaveButton.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "upload/window/VQUploadWindowController.h"

#include "ui_VQEditorOptionsView.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using platform::media::MediaTime;

namespace {

// A list row: its title and the raw value that goes into the item's userInfo.
struct ListEntry {
  const char* text;
  qint64 value;
};

// The lists' items carry their raw values.
constexpr ListEntry kLoopTypes[] = {{"Normal", static_cast<qint64>(VQLoopType::Normal)},
                                    {"Reverse", static_cast<qint64>(VQLoopType::Reverse)},
                                    {"Ping-Pong", static_cast<qint64>(VQLoopType::PingPong)}};
constexpr ListEntry kResizeValues[] = {{"Original", 0}, {"640px", 1}, {"480px", 2}, {"320px", 3}};
// Ordered for display, not by value.
constexpr ListEntry kFrameRates[] = {{"Standard", 0}, {"HD", 3}, {"High", 1}, {"Low", 2}};

template <size_t N>
QList<VQPopoverListItemPtr> makeItems(const ListEntry (&entries)[N], const char* key) {
  QList<VQPopoverListItemPtr> items;
  for (const ListEntry& entry : entries) {
    items.append(VQPopoverListItem::make(QString::fromLatin1(entry.text), QImage(),
                                         QVariantMap{{QString::fromLatin1(key), entry.value}}));
  }
  return items;
}

// The row showing `value`; row 0 for a value no row shows.
template <size_t N>
qint64 rowForValue(const ListEntry (&entries)[N], qint64 value) {
  // Matches by value, not by position: frame rate 1 ("High") is row 2, because kFrameRates is in
  // display order.
  for (size_t row = 0; row < N; ++row) {
    if (entries[row].value == value) {
      return static_cast<qint64>(row);
    }
  }
  return 0;
}

qint64 selectedValue(const VQPopoverListView* list, const char* key) {
  const VQPopoverListItemPtr item = list != nullptr ? list->selectedItem() : nullptr;
  // A missing list, no selection or a missing key all give 0.
  return item ? item->userInfo().value(QString::fromLatin1(key)).toLongLong() : 0;
}

void styleStatisticsLabel(QLabel* label) {
  label->setFont(KORVAFonts::interfaceRegularFontWithSize(13));
  // The statistics box is styled by a style sheet, which its labels follow too.
  label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
}

}  // namespace

VQEditorOptionsViewController::VQEditorOptionsViewController(std::shared_ptr<VQRecording> recording,
                                                             VQLoopingAVPlayer* player,
                                                             VQPlayerView* playerView, QObject* parent)
    : QObject(parent),
      m_recording(std::move(recording)),
      m_player(player),
      m_playerView(playerView),
      m_gifGenerator(m_recording) {}

VQEditorOptionsViewController::~VQEditorOptionsViewController() {
  // The observer id stays -1 until awakeFromNib registers it, so it is removed only when the view
  // was built.
  if (m_player != nullptr && m_playbackTimeObserver >= 0) {
    m_player->removeTimeObserver(m_playbackTimeObserver);
  }
  // Buttons and lists can outlive this controller, so their delegate pointers are cleared before
  // it goes.
  for (VQKORVAButton* button : {static_cast<VQKORVAButton*>(m_saveButton), m_uploadButton}) {
    if (button != nullptr) {
      button->setDelegate(nullptr);
    }
  }
  for (VQPopoverListView* list : {m_loopTypePopover, m_resizePopover, m_frameRatePopover}) {
    if (list != nullptr) {
      list->setDelegate(nullptr);
    }
  }
  // Once the view is added to a widget, that parent owns it. It is deleted here only when nothing
  // adopted it, and the QPointer becomes null if the parent deleted it first.
  if (m_view && m_view->parent() == nullptr) {
    delete m_view.data();
  }
}

QWidget* VQEditorOptionsViewController::view() {
  if (!m_view) {
    auto* view = new QWidget;
    Ui::VQEditorOptionsView ui;
    ui.setupUi(view);
    // The view is fixed at the size the form gives it.
    view->setFixedSize(view->size());
    m_view = view;
    m_trimRangeSlider = ui.trimRangeSlider;
    m_loopTypePopover = ui.loopTypePopover;
    m_resizePopover = ui.resizePopover;
    m_frameRatePopover = ui.frameRatePopover;
    m_fileStatsContainerView = ui.fileStatsContainerView;
    m_dimensionsLabel = ui.dimensionsLabel;
    m_durationLabel = ui.durationLabel;
    m_fpsLabel = ui.fpsLabel;
    m_frameCountLabel = ui.frameCountLabel;
    m_fileSizeButton = ui.fileSizeButton;
    m_saveButton = ui.saveButton;
    m_uploadButton = ui.uploadButton;
    // awakeFromNib uses every pointer taken from the form, so it runs only after they are all set.
    awakeFromNib();
  }
  return m_view;
}

void VQEditorOptionsViewController::awakeFromNib() {
  const auto parameters = m_recording->editParameters();
  const MediaTime trimStart = parameters->trimmedStartTime();
  const MediaTime trimEnd = parameters->trimmedEndTime();

  // The preview loops the stored trim in the stored loop type.
  m_player->setLoopType(parameters->loopType());
  m_player->seekToTime(trimStart);
  if (platform::media::PlayerItem* item = m_player->currentItem()) {
    // Reverse playback stops at the trim start and forward playback at the trim end, which keeps
    // the loop inside the trim.
    item->setReversePlaybackEndTime(trimStart);
    item->setForwardPlaybackEndTime(trimEnd);
  }

  // The trimmed range cannot be made shorter than half a second by dragging a knob.
  const double duration = m_recording->duration().seconds();
  m_trimRangeSlider->setShowPlaybackMarker(true);
  m_trimRangeSlider->setStyle(1);
  m_trimRangeSlider->setMinimumValue(0.0f);
  m_trimRangeSlider->setMaximumValue(1.0f);
  // The gap is half a second as a fraction of the duration: for a 10 s recording it is 0.05. A
  // zero duration gives no gap and avoids dividing by zero.
  m_trimRangeSlider->setMinimumGapValue(duration > 0.0 ? static_cast<float>(0.5 / duration) : 0.0f);
  setTrimmedStartTime(trimStart);
  setTrimmedEndTime(trimEnd);
  connect(m_trimRangeSlider, &VQRangeSlider::sliderChanged, this,
          &VQEditorOptionsViewController::trimSliderChanged);

  m_loopTypePopover->setDelegate(this);
  // Each list is filled before its selection is set below, so the selected row index exists.
  m_loopTypePopover->setItems(makeItems(kLoopTypes, kLoopTypeKey));
  m_resizePopover->setDelegate(this);
  m_resizePopover->setItems(makeItems(kResizeValues, kResizeValueKey));
  m_frameRatePopover->setDelegate(this);
  m_frameRatePopover->setItems(makeItems(kFrameRates, kFrameRateKey));
  setSelectedLoopType(parameters->loopType());
  setSelectedResizeValue(parameters->resizeValue());
  setSelectedFrameRate(parameters->frameRate());

  m_fileStatsContainerView->setAutoFillBackground(true);
  m_fileStatsContainerView->setStyleSheet(
      QStringLiteral("#fileStatsContainerView { background: %1; border-radius: 2px; }")
          .arg(KORVAColors::KORVADarkGrayColor().name()));
  // A plain QWidget paints a style-sheet background only with this attribute.
  m_fileStatsContainerView->setAttribute(Qt::WA_StyledBackground);
  for (QLabel* label : {m_dimensionsLabel, m_durationLabel, m_fpsLabel, m_frameCountLabel}) {
    styleStatisticsLabel(label);
  }
  m_fileSizeButton->setFont(KORVAFonts::interfaceBoldFontWithSize(13));
  m_fileSizeButton->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
          .arg(KORVAColors::KORVABlueColor().name()));
  m_fileSizeButton->setCursor(Qt::PointingHandCursor);
  connect(m_fileSizeButton, &QPushButton::clicked, this,
          &VQEditorOptionsViewController::calculateFileSizeButtonClicked);

  VQKORVAButtonStyler::styleSaveButton(m_saveButton);
  VQKORVAButtonStyler::styleUploadToKORVAButton(m_uploadButton);
  m_saveButton->setDelegate(this);
  m_uploadButton->setDelegate(this);

  // The marker follows playback; while paused it stays where it is.
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  // The QPointer guards callbacks that arrive after this controller is gone. The callback reads
  // the duration each time rather than capturing it.
  m_playbackTimeObserver = m_player->addPeriodicTimeObserver(
      MediaTime::make(1000000, 1000000000), [weakSelf](const MediaTime& time) {
        if (!weakSelf || !weakSelf->m_player->isPlaying()) {
          return;
        }
        const double duration = weakSelf->m_recording->duration().seconds();
        if (duration > 0.0) {
          // The marker is the fraction of the whole recording: 3 s into a 12 s recording gives
          // 0.25.
          weakSelf->m_trimRangeSlider->setPlaybackMarkerValue(static_cast<float>(time.seconds() / duration));
        }
      });

  updateFileStatsLabels();
}

void VQEditorOptionsViewController::trimSliderChanged(bool mouseUp) {
  // On release, the new trim goes to the player item, playback resumes, the parameters are stored
  // and the statistics reset.
  if (mouseUp) {
    if (platform::media::PlayerItem* item = m_player->currentItem()) {
      item->setReversePlaybackEndTime(getTrimmedStartTime());
      item->setForwardPlaybackEndTime(getTrimmedEndTime());
    }
    m_player->play();
    updateEditParameters();
    updateFileStatsLabels();
    return;
  }
  // While a knob moves, the preview shows the frame at the dragged edge.
  if (m_player->isPlaying()) {
    // Pausing keeps playback from moving the preview away from the seeked edge frame.
    m_player->pause();
  }
  if (m_trimRangeSlider->isLowerKnobSelected()) {
    // Zero tolerances make the seek land on the exact time rather than the nearest convenient
    // frame.
    m_player->seekToTime(getTrimmedStartTime(), MediaTime::zero(), MediaTime::zero());
  } else if (m_trimRangeSlider->isUpperKnobSelected()) {
    m_player->seekToTime(getTrimmedEndTime(), MediaTime::zero(), MediaTime::zero());
  }
}

void VQEditorOptionsViewController::popoverListView(VQPopoverListView* view, const VQPopoverListItemPtr&,
                                                    qint64) {
  // Only the loop type changes the player; size and frame rate affect only the parameters and the
  // statistics.
  if (view == m_loopTypePopover) {
    m_player->setLoopType(getSelectedLoopType());
  }
  updateEditParameters();
  updateFileStatsLabels();
}

void VQEditorOptionsViewController::KORVAButtonClicked(VQKORVAButton* button) {
  if (button == m_saveButton) {
    saveAsButtonClicked();
  } else if (button == m_uploadButton) {
    uploadButtonClicked();
  }
}

void VQEditorOptionsViewController::uploadButtonClicked() {
  VQEditorWindow* window = editorWindow();
  // An attached sheet blocks a second one; the click is ignored.
  if (window == nullptr || window->attachedSheet() != nullptr) {
    return;
  }
  // The edited, trimmed duration is checked, so a 15.2 s clip is refused while 15.0 s passes.
  if (m_recording->editedDuration().seconds() > kMaximumUploadSeconds) {
    showAlert(QStringLiteral("KORVA only supports uploads up to 15 seconds."),
              QStringLiteral("Reduce the duration of your GIF by trimming the start/end times."));
    return;
  }
  // The controller is kept in this member; opening the sheet again replaces the previous one.
  m_uploadWindowController = VQUploadWindowController::create(m_recording);
  window->beginSheet(m_uploadWindowController->window());
}

void VQEditorOptionsViewController::prepareForClose() {
  closeSavePanel();
  if (m_uploadWindowController) {
    m_uploadWindowController->close();
  }
}

void VQEditorOptionsViewController::setTrimmedStartTime(const MediaTime& time) {
  const double duration = m_recording->duration().seconds();
  // Without a slider or with a zero duration, nothing is set. Otherwise the knob is time over
  // duration: 4.5 s of 9 s gives 0.5.
  if (m_trimRangeSlider != nullptr && duration > 0.0) {
    m_trimRangeSlider->setLowerKnobValue(static_cast<float>(time.seconds() / duration));
  }
}

void VQEditorOptionsViewController::setTrimmedEndTime(const MediaTime& time) {
  const double duration = m_recording->duration().seconds();
  if (m_trimRangeSlider != nullptr && duration > 0.0) {
    m_trimRangeSlider->setUpperKnobValue(static_cast<float>(time.seconds() / duration));
  }
}

MediaTime VQEditorOptionsViewController::getTrimmedStartTime() const {
  if (m_trimRangeSlider == nullptr) {
    return MediaTime::zero();
  }
  // The inverse of setTrimmedStartTime: a knob at 0.25 of an 8 s recording gives 2 s.
  return m_recording->duration().multiplyByFloat64(m_trimRangeSlider->lowerKnobValue());
}

MediaTime VQEditorOptionsViewController::getTrimmedEndTime() const {
  if (m_trimRangeSlider == nullptr) {
    // Before the view exists, the trim spans the whole recording.
    return m_recording->duration();
  }
  return m_recording->duration().multiplyByFloat64(m_trimRangeSlider->upperKnobValue());
}

void VQEditorOptionsViewController::setSelectedLoopType(VQLoopType value) {
  // A stored value that no row shows selects row 0.
  m_loopTypePopover->setSelectedItemIndex(rowForValue(kLoopTypes, static_cast<qint64>(value)));
}

void VQEditorOptionsViewController::setSelectedResizeValue(qint64 value) {
  m_resizePopover->setSelectedItemIndex(rowForValue(kResizeValues, value));
}

void VQEditorOptionsViewController::setSelectedFrameRate(qint64 value) {
  m_frameRatePopover->setSelectedItemIndex(rowForValue(kFrameRates, value));
}

VQLoopType VQEditorOptionsViewController::getSelectedLoopType() const {
  // The raw value is cast back to the enum; with nothing selected it is 0.
  return static_cast<VQLoopType>(selectedValue(m_loopTypePopover, kLoopTypeKey));
}

qint64 VQEditorOptionsViewController::getSelectedResizeValue() const {
  return selectedValue(m_resizePopover, kResizeValueKey);
}

qint64 VQEditorOptionsViewController::getSelectedFrameRate() const {
  return selectedValue(m_frameRatePopover, kFrameRateKey);
}

void VQEditorOptionsViewController::updateEditParameters() {
  const auto parameters = m_recording->editParameters();
  // All five parameters are written on every change, not only the one that changed.
  parameters->setTrimmedStartTime(getTrimmedStartTime());
  parameters->setTrimmedEndTime(getTrimmedEndTime());
  parameters->setLoopType(getSelectedLoopType());
  parameters->setResizeValue(getSelectedResizeValue());
  parameters->setFrameRate(getSelectedFrameRate());
}

void VQEditorOptionsViewController::updateFileStatsLabels() {
  // Reads the recording's edited values, giving for example "3.2s", "640 x 480", "15 fps" and a
  // plain frame count.
  m_durationLabel->setText(QString::asprintf("%.1fs", m_recording->editedDuration().seconds()));
  m_dimensionsLabel->setText(QString::asprintf("%.0f x %.0f", static_cast<double>(m_recording->editedWidth()),
                                               static_cast<double>(m_recording->editedHeight())));
  m_fpsLabel->setText(QString::asprintf("%.0f fps", static_cast<double>(m_recording->editedFPS())));
  m_frameCountLabel->setText(QString::number(m_recording->editedFrameCount()));
  // An earlier estimate no longer holds.
  setFileSizeTitle(QStringLiteral("Calculate size"));
}

void VQEditorOptionsViewController::updateFileSize() {
  VQGIFFileSizeEstimator& estimator = VQGIFFileSizeEstimator::defaultInstance();
  // The estimator is shared, so a click while it is busy is ignored and the title stays unchanged.
  if (estimator.isCalculating()) {
    return;  // one estimate at a time in the whole program
  }
  setFileSizeTitle(QStringLiteral("Processing..."));
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  estimator.estimateFileSize(m_recording, [weakSelf](qint64 bytes) {
    // A result of 0 or less puts the prompt back, so the user can ask again.
    const QString title = bytes > 0 ? formattedFileByteCount(bytes) : QStringLiteral("Calculate size");
    // The title is set from the main queue, and only if the controller still exists.
    platform::dispatch::mainQueue().async([weakSelf, title] {
      if (weakSelf) {
        weakSelf->setFileSizeTitle(title);
      }
    });
  });
}

void VQEditorOptionsViewController::setFileSizeTitle(const QString& title) {
  // The button is null until view() builds the form.
  if (m_fileSizeButton != nullptr) {
    m_fileSizeButton->setText(title);
  }
}

VQEditorWindow* VQEditorOptionsViewController::editorWindow() const {
  // Through the preview, which always lies in the editor window: this tab's own view leaves the window
  // while the Captions tab shows, and a save may end then.
  return m_playerView != nullptr ? qobject_cast<VQEditorWindow*>(m_playerView->window()) : nullptr;
}

void VQEditorOptionsViewController::showAlert(const QString& message, const QString& informativeText) {
  VQEditorWindow* window = editorWindow();
  if (window == nullptr) {
    return;
  }
  // A queued, single-shot connection retries once after the current sheet ends, and waits again if
  // yet another sheet is attached by then.
  if (window->attachedSheet() != nullptr) {
    // One sheet at a time: the alert follows once the sheet attached now (the upload sheet, another
    // alert) has ended, after whatever that sheet's own ending begins.
    connect(
        window, &VQEditorWindow::didEndSheet, this,
        [this, message, informativeText] { showAlert(message, informativeText); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return;
  }
  // The alert is parented to the editor window and shown as that window's sheet.
  auto* alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok, window);
  alert->setInformativeText(informativeText);
  window->beginSheet(alert);
}

#include "moc_VQEditorOptionsViewController.cpp"
