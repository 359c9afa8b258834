#pragma once

// The editor's Options tab: the trim slider, the loop type, size and frame-rate lists, the edited
// clip's statistics with the GIF size estimate, and the save and upload buttons. Every finished
// change goes at once into the recording's edit parameters (and, for the trim and the loop type,
// into the shared player), so the preview, the Captions tab and every later export see it.
// The save flow's operations live in VQEditorOptionsViewControllerSave.cpp. Main thread only.

#include "app/library/VQLoopType.h"
#include "export/VQGIFGenerator.h"
#include "export/panel/VQSavePanel.h"
#include "platform/media/core/MediaTime.h"
#include "ui/button/VQKORVAButtonDelegate.h"
#include "ui/popover/VQPopoverListView.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QMessageBox;
class QPushButton;
class VQEditorWindow;
class VQKORVAButton;
class VQLoopingAVPlayer;
class VQPlayerView;
class VQRangeSlider;
class VQRecording;
class VQSaveButton;
class VQUploadWindowController;

class VQEditorOptionsViewController : public QObject,
                                      private VQKORVAButtonDelegate,
                                      private VQPopoverListViewDelegate {
  Q_OBJECT

 public:
  using Progress = VQGIFGenerator::Progress;
  using Completion = VQGIFGenerator::Completion;

  // userInfo keys of the three lists.
  static constexpr const char* kLoopTypeKey = "loopType";
  static constexpr const char* kResizeValueKey = "resizeValue";
  static constexpr const char* kFrameRateKey = "frameRate";
  // The web service takes clips up to this many seconds.
  static constexpr double kMaximumUploadSeconds = 15.0;

  VQEditorOptionsViewController(std::shared_ptr<VQRecording> recording, VQLoopingAVPlayer* player,
                                VQPlayerView* playerView, QObject* parent = nullptr);
  ~VQEditorOptionsViewController() override;

  // The tab's view, loaded and set up on first use; owned by whichever widget it is added to.
  QWidget* view();

  VQRangeSlider* trimRangeSlider() const { return m_trimRangeSlider; }
  VQPopoverListView* loopTypePopover() const { return m_loopTypePopover; }
  VQPopoverListView* resizePopover() const { return m_resizePopover; }
  VQPopoverListView* frameRatePopover() const { return m_frameRatePopover; }
  QWidget* fileStatsContainerView() const { return m_fileStatsContainerView; }
  QLabel* dimensionsLabel() const { return m_dimensionsLabel; }
  QLabel* durationLabel() const { return m_durationLabel; }
  QLabel* fpsLabel() const { return m_fpsLabel; }
  QLabel* frameCountLabel() const { return m_frameCountLabel; }
  QPushButton* fileSizeButton() const { return m_fileSizeButton; }
  VQSaveButton* saveButton() const { return m_saveButton; }
  VQKORVAButton* uploadButton() const { return m_uploadButton; }
  VQSavePanel* savePanel() const { return m_savePanel; }
  VQGIFGenerator& gifGenerator() { return m_gifGenerator; }
  // The last upload sheet opened, or null.
  std::shared_ptr<VQUploadWindowController> uploadWindowController() const {
    return m_uploadWindowController;
  }
  std::shared_ptr<VQRecording> recording() const { return m_recording; }

  // The trim slider moved (mouseUp false) or was let go (true).
  void trimSliderChanged(bool mouseUp);
  void calculateFileSizeButtonClicked() { updateFileSize(); }
  void saveAsButtonClicked() { openSavePanel(); }
  void uploadButtonClicked();
  // Closes the save panel and the upload sheet; called before the editor closes.
  void prepareForClose();

  void setTrimmedStartTime(const platform::media::MediaTime& time);
  void setTrimmedEndTime(const platform::media::MediaTime& time);
  platform::media::MediaTime getTrimmedStartTime() const;
  platform::media::MediaTime getTrimmedEndTime() const;
  void setSelectedLoopType(VQLoopType value);
  void setSelectedResizeValue(qint64 value);
  void setSelectedFrameRate(qint64 value);
  VQLoopType getSelectedLoopType() const;
  qint64 getSelectedResizeValue() const;
  qint64 getSelectedFrameRate() const;

  void updateEditParameters();
  void updateFileStatsLabels();
  void updateFileSize();

  // Save flow.
  void openSavePanel();
  void closeSavePanel();
  void outputPreviewToGIFFile(const QUrl& url, Progress progress, Completion completion);
  void outputPreviewToVideoFile(const QUrl& url, Progress progress, Completion completion);
  void outputPreviewToBatchFiles(const QUrl& folder, Progress progress, Completion completion);

 private:
  void awakeFromNib();
  void KORVAButtonClicked(VQKORVAButton* button) override;
  void popoverListView(VQPopoverListView* view, const VQPopoverListItemPtr& item, qint64 index) override;
  void savePanelDidEnd(const QUrl& url, qint64 format);
  // What the save button shows while an export runs and when it ends.
  Progress saveProgress();
  // `destination` is the file or the batch's folder saved to.
  Completion saveDone(const QUrl& destination);
  void resetSaveButton();
  void showLargeFileWarning(const QUrl& url);
  // A window-modal alert on the editor window, once no other sheet is attached.
  void showAlert(const QString& message, const QString& informativeText);
  VQEditorWindow* editorWindow() const;
  void setFileSizeTitle(const QString& title);

  std::shared_ptr<VQRecording> m_recording;
  VQLoopingAVPlayer* m_player = nullptr;
  VQPlayerView* m_playerView = nullptr;
  VQGIFGenerator m_gifGenerator;
  QPointer<QWidget> m_view;
  VQRangeSlider* m_trimRangeSlider = nullptr;
  VQPopoverListView* m_loopTypePopover = nullptr;
  VQPopoverListView* m_resizePopover = nullptr;
  VQPopoverListView* m_frameRatePopover = nullptr;
  QWidget* m_fileStatsContainerView = nullptr;
  QLabel* m_dimensionsLabel = nullptr;
  QLabel* m_durationLabel = nullptr;
  QLabel* m_fpsLabel = nullptr;
  QLabel* m_frameCountLabel = nullptr;
  QPushButton* m_fileSizeButton = nullptr;
  VQSaveButton* m_saveButton = nullptr;
  VQKORVAButton* m_uploadButton = nullptr;
  QPointer<VQSavePanel> m_savePanel;
  std::shared_ptr<VQUploadWindowController> m_uploadWindowController;
  int m_playbackTimeObserver = -1;
};
