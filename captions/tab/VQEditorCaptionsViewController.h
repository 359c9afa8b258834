#pragma once

// The editor's Captions tab: the recording's ordered caption list as rows with time-range sliders over
// a timeline of the whole recording, the red playhead over them, shading outside the trimmed range, a
// play/pause button, "ADD CAPTION", and a cover with its own add button while there are no captions.
// It keeps one caption active (selected in the model, outlined in the preview, its row enabled), edits
// the shared caption objects in place and rebuilds the preview after each change; the edits reach the
// disk with the next write of the library archive. Main thread only.

#include "captions/preview/VQCaptionsEditorPlayerView.h"
#include "captions/style/VQCaptionStyleWindowController.h"
#include "captions/tab/VQCaptionsTimelineViews.h"
#include "platform/media/core/MediaTime.h"
#include "ui/button/VQKORVAButtonDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QWidget;
class VQKORVAButton;
class VQLoopingAVPlayer;
class VQRangeSlider;
class VQRecording;
class VQTimedCaption;

class VQEditorCaptionsViewController : public QObject,
                                       public VQKORVAButtonDelegate,
                                       public VQCaptionsEditorPlayerViewDelegate,
                                       public VQCaptionsTimelinePlayheadViewDelegate,
                                       public VQCaptionStyleWindowDelegate {
  Q_OBJECT

 public:
  VQEditorCaptionsViewController(std::shared_ptr<VQRecording> recording, VQLoopingAVPlayer* player,
                                 VQCaptionsEditorPlayerView* playerView, QObject* parent = nullptr);
  ~VQEditorCaptionsViewController() override;

  // Made on first use; owned by whichever widget it is added to.
  QWidget* view();
  // The caption style window beside the editor while it is shown, else null.
  QWidget* captionStyleWindow() const;
  VQCaptionStyleWindowController* captionStyleWindowController() const {
    return m_captionStyleWindowController;
  }

  // Pauses a playing preview; starts a paused one again from the beginning of the range.
  void togglePlayPause();
  // Closes what the tab opened; called before the editor closes.
  void prepareForClose();
  // Brings the style window forward with the keyboard in its text box.
  void focusCaptionTextField();

  // Moves `caption` from `fromIndex` to the drop position `toIndex` (between rows) and makes it active.
  void moveCaption(const std::shared_ptr<VQTimedCaption>& caption, qsizetype fromIndex, qsizetype toIndex);

  qsizetype activeCaptionIndex() const { return m_activeCaptionIndex; }
  std::shared_ptr<VQTimedCaption> activeCaption() const;

  // The tab's parts (null until the view is made).
  QWidget* tableViewContainer() const { return m_tableViewContainer; }
  VQCaptionsTableView* tableView() const { return m_tableView; }
  VQKORVAButton* playPauseButton() const { return m_playPauseButton; }
  VQKORVAButton* addCaptionButton() const { return m_addCaptionButton; }
  QWidget* greyedTrimAreaBegin() const { return m_greyedTrimAreaBegin; }
  QWidget* greyedTrimAreaEnd() const { return m_greyedTrimAreaEnd; }
  QWidget* noCaptionsView() const { return m_noCaptionsView; }
  VQKORVAButton* addFirstCaptionButton() const { return m_addFirstCaptionButton; }
  VQCaptionsTimelinePlayheadView* playheadView() const { return m_playheadView; }

  void KORVAButtonClicked(VQKORVAButton* button) override;
  void captionsEditorPlayerViewDidRequestActiveCaptionIndex(VQCaptionsEditorPlayerView* view,
                                                            qsizetype index) override;
  void captionsTimelinePlayheadViewDidScrubToValue(VQCaptionsTimelinePlayheadView* view,
                                                   double value) override;
  void captionStyleWindow(QWidget* window, const std::shared_ptr<VQTimedCaption>& caption) override;

  static constexpr int kViewHeight = 222;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void viewDidLoad();
  void viewDidAppear();
  void viewWillDisappear();

  std::vector<std::shared_ptr<VQTimedCaption>> captions() const;
  void setCaptions(std::vector<std::shared_ptr<VQTimedCaption>> captions);
  void deselectAllCaptions();
  // Stores the new active index and runs the change's steps (selection, table, preview).
  void setActiveCaptionIndex(qsizetype index);
  void fillRow(VQCaptionTableCellView* row, int index);
  void tableViewSelected(int row);
  void addCaption();
  void removeActiveCaption();
  void pausePlayback();
  void startPlayback();
  void showCover(bool shown);
  void showCaptionStyleWindow();
  void closeCaptionStyleWindow();
  void trimSliderChanged(VQRangeSlider* slider, bool mouseUp);
  void applyCaptionTimeRangeChange(VQRangeSlider* slider, bool mouseUp,
                                   const std::shared_ptr<VQTimedCaption>& caption);
  void rowDragBegan();
  void rowDragEnded(int row, int dropRow);
  platform::media::MediaTime timeAtFraction(double fraction) const;

  std::shared_ptr<VQRecording> m_recording;
  VQLoopingAVPlayer* m_player = nullptr;
  QPointer<VQCaptionsEditorPlayerView> m_playerView;
  QPointer<QWidget> m_view;
  QWidget* m_tableViewContainer = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  VQCaptionsTableView* m_tableView = nullptr;
  VQKORVAButton* m_playPauseButton = nullptr;
  VQKORVAButton* m_addCaptionButton = nullptr;
  QWidget* m_greyedTrimAreaBegin = nullptr;
  QWidget* m_greyedTrimAreaEnd = nullptr;
  QWidget* m_noCaptionsView = nullptr;
  VQKORVAButton* m_addFirstCaptionButton = nullptr;
  VQCaptionsTimelinePlayheadView* m_playheadView = nullptr;
  VQCaptionStyleWindowController* m_captionStyleWindowController = nullptr;
  std::optional<int> m_playbackTimeObserver;
  std::optional<bool> m_wasPreviouslyPlaying;
  std::optional<platform::media::MediaTime> m_previousPlaybackTime;
  qsizetype m_activeCaptionIndex = -1;
};
