#pragma once

#include "account/VQKORVAAPIHelper.h"
#include "export/VQExportCancellation.h"
#include "platform/http/HttpTypes.h"
#include "ui/button/VQKORVAButtonDelegate.h"
#include "ui/popover/VQPopoverListView.h"
#include "upload/metadata/VQKORVAMetadata.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class VQGIFGenerator;
class VQKORVAButton;
class VQRecording;
class VQShareView;
class VQUploadButton;

// The upload sheet's window: a dialog that can take the keyboard focus as a sheet.
class VQUploadWindow : public QDialog {
  Q_OBJECT

 public:
  explicit VQUploadWindow(QWidget* parent = nullptr);
};

// One upload of the edited recording to the KORVA service, shown as a sheet with two pages: the form
// (tags, source address and, for staff accounts, user name, channel, rating and privacy) with the
// "UPLOAD" button that also shows the progress, and the result page with the GIF's page link, the
// share row and "DONE". "UPLOAD" renders the edited clip (trimmed range, loop type, captions and
// watermark, at the recording's own pixel size) into a temporary MPEG-4 file, sends it with the
// form's metadata and shows both phases on one bar: rendering 0 to 0.5, sending 0.5 to 1.
//
// Cancel gives up a job until its whole clip has been sent (its temporary file goes at once, a render
// still finishing is deleted when it ends and is not sent, a transfer is aborted). Once the service
// has the clip, the sheet waits for its answer to show the link: Cancel and Escape do nothing then.
// One job runs at a time.
// Closing the sheet from outside (the editor closing) lets a started job run to its end, which still
// deletes its file. The callbacks keep the controller alive until they have run. Main thread only.
class VQUploadWindowController : public QObject,
                                 public std::enable_shared_from_this<VQUploadWindowController>,
                                 private VQKORVAButtonDelegate,
                                 private VQPopoverListViewDelegate {
  Q_OBJECT

 public:
  static std::shared_ptr<VQUploadWindowController> create(std::shared_ptr<VQRecording> recording);
  ~VQUploadWindowController() override;

  // The sheet's window; null once whoever showed it has deleted it.
  VQUploadWindow* window() const { return m_window; }
  // Closes the window (ending the sheet); a job under way runs on to its end.
  void close();

  QWidget* containerView() const { return m_containerView; }
  QWidget* metadataView() const { return m_metadataView; }
  QWidget* successView() const { return m_successView; }
  QLineEdit* tagsField() const { return m_tagsField; }
  QLineEdit* sourceURLField() const { return m_sourceURLField; }
  QLineEdit* usernameField() const { return m_usernameField; }
  QLineEdit* channelField() const { return m_channelField; }
  VQPopoverListView* ratingPopover() const { return m_ratingPopover; }
  VQPopoverListView* privacyPopover() const { return m_privacyPopover; }
  VQUploadButton* confirmUploadButton() const { return m_confirmUploadButton; }
  VQKORVAButton* cancelButton() const { return m_cancelButton; }
  VQUploadButton* successUploadButton() const { return m_successUploadButton; }
  VQShareView* shareView() const { return m_shareView; }
  VQKORVAButton* doneButton() const { return m_doneButton; }
  // Under the form: why an upload could not be made when the reason is the program's settings.
  QLabel* messageLabel() const { return m_messageLabel; }
  std::shared_ptr<VQRecording> recording() const { return m_recording; }

  VQKORVAMetadata makeMetadata() const;
  void disableForm();
  void enableForm();
  void updateLoginDependentFields();
  void showMetadataView();
  void showSuccessView();
  void startUpload();

  // The temporary movie of the job under way; empty when none.
  QUrl currentFileURL() const { return m_fileURL; }
  bool isWorking() const { return m_jobActive; }

  // The reply of an upload, as the web client delivers it.
  void handleUploadResponse(const VQKORVAAPIHelper::Reply& reply, const VQKORVAAPIHelper::Error& error,
                            const QUrl& fileURL);

 private:
  explicit VQUploadWindowController(std::shared_ptr<VQRecording> recording);
  void awakeFromNib();
  void KORVAButtonClicked(VQKORVAButton* button) override;
  void popoverListView(VQPopoverListView* view, const VQPopoverListItemPtr& item, qint64 index) override;
  void endSheet();
  void cancelJob();
  void renderVideo(const QUrl& fileURL, quint64 job);
  void uploadFile(const QUrl& fileURL, quint64 job);
  void finishJob(const QUrl& fileURL);
  void bodySent();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showFailure();
  bool isCurrentJob(quint64 job) const { return m_jobActive && job == m_job; }

  std::shared_ptr<VQRecording> m_recording;
  std::unique_ptr<VQGIFGenerator> m_gifGenerator;
  QPointer<VQUploadWindow> m_window;
  QWidget* m_containerView = nullptr;
  QWidget* m_metadataView = nullptr;
  QWidget* m_successView = nullptr;
  QLineEdit* m_tagsField = nullptr;
  QLineEdit* m_sourceURLField = nullptr;
  QLineEdit* m_usernameField = nullptr;
  QLineEdit* m_channelField = nullptr;
  VQPopoverListView* m_ratingPopover = nullptr;
  VQPopoverListView* m_privacyPopover = nullptr;
  VQUploadButton* m_confirmUploadButton = nullptr;
  VQKORVAButton* m_cancelButton = nullptr;
  VQUploadButton* m_successUploadButton = nullptr;
  VQShareView* m_shareView = nullptr;
  VQKORVAButton* m_doneButton = nullptr;
  QLabel* m_messageLabel = nullptr;

  quint64 m_job = 0;
  bool m_jobActive = false;
  // The running job's clip has reached the service; only its answer is awaited.
  bool m_bodySent = false;
  // Stop the running job's render and transfer when it is given up.
  std::shared_ptr<VQExportCancellation> m_renderCancellation;
  platform::http::CancellationPtr m_uploadCancellation;
  QUrl m_fileURL;
};
