/*
 * Builds and runs the upload sheet. The constructor loads the window from the generated form and
 * watches for login and logout. startUpload takes a temporary file and a new job number.
 * renderVideo fills the first half of the bar, uploadFile fills the second half and then calls
 * bodySent, and handleUploadResponse moves to the result page. finishJob or cancelJob ends each
 * job, and both delete its file. Each completion callback checks isCurrentJob, so a job that was
 * given up or replaced only deletes its own file. The window is held through a QPointer, and the
 * steps that touch it check it first.
 */
#include "upload/window/VQUploadWindowController.h"

#include "account/VQUserSettingsKORVASession.h"
#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "app/library/VQRecording.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "export/VQGIFGenerator.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/windows/VQSheetHostWindow.h"
#include "upload/metadata/VQKORVAUtilities.h"
#include "upload/share/VQShareView.h"
#include "upload/share/VQUploadButton.h"

#include "ui_VQUploadWindow.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// Each item carries its rating constant under "rating" in its userInfo, and makeMetadata reads it
// back. Index 0, Unrated, is the one awakeFromNib selects.
QList<VQPopoverListItemPtr> ratingItems() {
  const struct {
    const char* text;
    qint64 rating;
  } rows[] = {
      {"Unrated", RatingUnrated}, {"G", RatingG}, {"PG", RatingPG}, {"PG-13", RatingPG13}, {"R", RatingR}};
  QList<VQPopoverListItemPtr> items;
  for (const auto& row : rows) {
    items << VQPopoverListItem::make(QString::fromLatin1(row.text), QImage(),
                                     {{QStringLiteral("rating"), QVariant::fromValue(row.rating)}});
  }
  return items;
}

// Public carries isHidden false and Private carries true. Index 0, Public, is the default
// selection.
QList<VQPopoverListItemPtr> privacyItems() {
  return {VQPopoverListItem::make(QStringLiteral("Public"), QImage(), {{QStringLiteral("isHidden"), false}}),
          VQPopoverListItem::make(QStringLiteral("Private"), QImage(), {{QStringLiteral("isHidden"), true}})};
}

// makeMetadata accepts a rating only when the variant holds one of these integer types. A string
// or a double falls back to RatingUnrated and is not converted.
bool holdsInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

// What the crash log keeps of an unexpected reply: its start, enough to tell what came back.
constexpr qsizetype kLoggedReplyChars = 4096;

// A missing reply gives an empty string. Example: compact JSON of 5000 characters becomes its
// first 4096 characters followed by " [... 5000 characters in all]".
QString replyText(const VQKORVAAPIHelper::Reply& reply) {
  if (!reply) {
    return {};
  }
  const QString text = QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact));
  if (text.size() <= kLoggedReplyChars) {
    return text;
  }
  return text.left(kLoggedReplyChars) + QStringLiteral(" [... %1 characters in all]").arg(text.size());
}

}  // namespace

VQUploadWindow::VQUploadWindow(QWidget* parent) : QDialog(parent) {}

// The constructor is private, so every controller is owned by a shared_ptr. renderVideo and
// uploadFile need that ownership for shared_from_this.
std::shared_ptr<VQUploadWindowController> VQUploadWindowController::create(
    std::shared_ptr<VQRecording> recording) {
  std::shared_ptr<VQUploadWindowController> controller(new VQUploadWindowController(std::move(recording)));
  controller->awakeFromNib();
  return controller;
}

VQUploadWindowController::VQUploadWindowController(std::shared_ptr<VQRecording> recording)
    : m_recording(std::move(recording)), m_gifGenerator(std::make_unique<VQGIFGenerator>(m_recording)) {
  // The window is made without a parent. The destructor deletes it only while it still has no
  // parent, that is, while no host has taken it as a sheet.
  m_window = new VQUploadWindow();
  // The ui struct is local: only the widget pointers are kept, and the widgets belong to the
  // window.
  Ui::VQUploadWindow ui;
  ui.setupUi(m_window);
  m_containerView = ui.containerView;
  m_metadataView = ui.metadataView;
  m_successView = ui.successView;
  m_tagsField = ui.tagsField;
  m_sourceURLField = ui.sourceURLField;
  m_usernameField = ui.usernameField;
  m_channelField = ui.channelField;
  m_ratingPopover = ui.ratingPopover;
  m_privacyPopover = ui.privacyPopover;
  m_confirmUploadButton = ui.confirmUploadButton;
  m_cancelButton = ui.cancelButton;
  m_successUploadButton = ui.successUploadButton;
  m_shareView = ui.shareView;
  m_doneButton = ui.doneButton;

  // Login and logout both rerun updateLoginDependentFields, which does nothing once the window is
  // gone.
  auto& center = platform::notify::NotificationCenter::defaultCenter();
  for (const char* name :
       {VQUserSettingsKORVASession::kLoginNotification, VQUserSettingsKORVASession::kLogoutNotification}) {
    center.addObserver(this, QString::fromLatin1(name),
                       [this](const platform::notify::Notification&) { updateLoginDependentFields(); });
  }
}

VQUploadWindowController::~VQUploadWindowController() {
  if (m_window) {
    // The window may outlive the controller as a sheet still closing: its controls stop calling here.
    for (VQKORVAButton* b : {m_cancelButton, m_doneButton, static_cast<VQKORVAButton*>(m_confirmUploadButton),
                             static_cast<VQKORVAButton*>(m_successUploadButton)}) {
      b->setDelegate(nullptr);
    }
    m_ratingPopover->setDelegate(nullptr);
    m_privacyPopover->setDelegate(nullptr);
  }
  // A window nobody took as a sheet is still ours.
  if (m_window && m_window->parentWidget() == nullptr) {
    delete m_window;
  }
}

// This runs once, from create, after the constructor has taken the widget pointers.
void VQUploadWindowController::awakeFromNib() {
  QPalette palette = m_window->palette();
  palette.setColor(QPalette::Window, KORVAColors::KORVADarkGrayHoveredColor());
  m_window->setPalette(palette);
  m_window->setAutoFillBackground(true);

  m_ratingPopover->setDelegate(this);
  m_ratingPopover->setItems(ratingItems());
  m_ratingPopover->setSelectedItemIndex(0);
  m_privacyPopover->setDelegate(this);
  m_privacyPopover->setItems(privacyItems());
  m_privacyPopover->setSelectedItemIndex(0);

  VQKORVAButtonStyler::styleCancelButton(m_cancelButton);
  VQKORVAButtonStyler::styleDoneButton(m_doneButton);
  for (VQKORVAButton* b : {m_cancelButton, m_doneButton, static_cast<VQKORVAButton*>(m_confirmUploadButton),
                           static_cast<VQKORVAButton*>(m_successUploadButton)}) {
    b->setDelegate(this);
  }
  // Between the staff fields and the buttons, as wide as the form.
  m_messageLabel = new QLabel(m_metadataView);
  m_messageLabel->setGeometry(20, 212, 400, 26);
  m_messageLabel->setWordWrap(true);
  m_messageLabel->setFont(KORVAFonts::openSansRegularFontWithSize(11.0));
  QPalette messagePalette = m_messageLabel->palette();
  messagePalette.setColor(QPalette::WindowText, KORVAColors::KORVARedColor());
  m_messageLabel->setPalette(messagePalette);

  m_confirmUploadButton->setTitleFontBold(true);
  m_window->installEventFilter(this);
  // The share row starts under its overlay, with no id, until an upload succeeds.
  m_shareView->setUploadedKORVAGIFID(std::nullopt);

  updateLoginDependentFields();
  showMetadataView();
}

void VQUploadWindowController::close() {
  if (m_window) {
    m_window->close();
  }
}

// Once the body is sent, Cancel does nothing, just as its disabled clicks suggest. Before that, it
// gives up any job and ends the sheet. Done only ends the sheet.
void VQUploadWindowController::KORVAButtonClicked(VQKORVAButton* button) {
  if (button == m_cancelButton) {
    if (m_bodySent) {
      return;
    }
    cancelJob();
    endSheet();
  } else if (button == m_doneButton) {
    endSheet();
  } else if (button == m_confirmUploadButton) {
    startUpload();
  }
}

void VQUploadWindowController::popoverListView(VQPopoverListView*, const VQPopoverListItemPtr&, qint64) {
  // The choices are read when the metadata is made.
}

// The dialog is ended only when a sheet host holds this window as its attached sheet. A window
// shown in any other way is left open.
void VQUploadWindowController::endSheet() {
  if (!m_window) {
    return;
  }
  auto* host = qobject_cast<VQSheetHostWindow*>(m_window->parentWidget());
  if (host != nullptr && host->attachedSheet() == m_window) {
    m_window->done(QDialog::Rejected);
  }
}

// An unset or malformed choice falls back to Unrated and public. uploadFile calls this after
// rendering, but the form has been disabled since the click, so the values are still those seen at
// the click.
VQKORVAMetadata VQUploadWindowController::makeMetadata() const {
  qint64 rating = RatingUnrated;
  if (const VQPopoverListItemPtr item = m_ratingPopover->selectedItem()) {
    const QVariant value = item->userInfo().value(QStringLiteral("rating"));
    rating = holdsInteger(value) ? value.toLongLong() : RatingUnrated;
  }
  bool isHidden = false;
  if (const VQPopoverListItemPtr item = m_privacyPopover->selectedItem()) {
    const QVariant value = item->userInfo().value(QStringLiteral("isHidden"));
    // Only a true bool hides the GIF.
    isHidden = value.typeId() == QMetaType::Bool && value.toBool();
  }
  return VQKORVAMetadata(m_sourceURLField->text(), m_tagsField->text(), m_usernameField->text(),
                         m_channelField->text(), rating, isHidden);
}

// Open popover lists are closed before their clicks are turned off, so none stays open over a
// locked form.
void VQUploadWindowController::disableForm() {
  for (QLineEdit* field : {m_tagsField, m_sourceURLField, m_usernameField, m_channelField}) {
    field->setEnabled(false);
  }
  m_ratingPopover->closePopover();
  m_privacyPopover->closePopover();
  m_ratingPopover->setClicksEnabled(false);
  m_privacyPopover->setClicksEnabled(false);
  // Cancel stays usable: it gives up a job under way.
}

// This also turns Cancel back on, which bodySent turns off.
void VQUploadWindowController::enableForm() {
  for (QLineEdit* field : {m_tagsField, m_sourceURLField, m_usernameField, m_channelField}) {
    field->setEnabled(true);
  }
  m_ratingPopover->setClicksEnabled(true);
  m_privacyPopover->setClicksEnabled(true);
  m_cancelButton->setClicksEnabled(true);
}

void VQUploadWindowController::updateLoginDependentFields() {
  if (!m_window) {
    return;
  }
  // The staff fields show only when the user is logged in and the settings mark them as staff.
  // Hidden fields still pass their text to makeMetadata.
  const bool staff =
      VQUserSettingsKORVASession::isLoggedIntoKORVA() && VQUserSettings::getCurrentInstance().isKORVAStaff();
  m_usernameField->setVisible(staff);
  m_channelField->setVisible(staff);
  m_ratingPopover->setVisible(staff);
  m_privacyPopover->setVisible(staff);
}

void VQUploadWindowController::showMetadataView() {
  m_successView->hide();
  m_metadataView->show();
}

void VQUploadWindowController::showSuccessView() {
  m_metadataView->hide();
  m_successView->show();
}

void VQUploadWindowController::startUpload() {
  // One job at a time, whatever the button shows: a second upload would take the place of one whose
  // link is still to come.
  if (!m_window || m_jobActive || m_confirmUploadButton->uploadState() != VQUploadStateNotStarted) {
    return;
  }
  disableForm();
  m_messageLabel->clear();
  const QUrl fileURL = VQFileManager::getCurrentInstance().makeTempFileWithExtension(QStringLiteral("mp4"));
  if (fileURL.isEmpty()) {
    // Nothing to render into: the button stays "UPLOAD" and a further click tries again.
    return;
  }
  m_fileURL = fileURL;
  m_jobActive = true;
  // The job number goes up before the render starts, so every callback of an earlier job fails
  // isCurrentJob.
  renderVideo(fileURL, ++m_job);
}

void VQUploadWindowController::renderVideo(const QUrl& fileURL, quint64 job) {
  // The edited clip at the recording's own pixel size, whatever size the editor shows for saving.
  VQGIFGeneratorOptions options = VQRecordingOverlays::makeExportOptions(*m_recording);
  options.width.reset();
  options.height.reset();
  // self keeps the controller alive for as long as the generator holds these callbacks, even if
  // every other owner lets it go.
  auto self = shared_from_this();
  // Each job gets a fresh token, and cancelJob cancels whichever token is stored.
  m_renderCancellation = std::make_shared<VQExportCancellation>();
  m_gifGenerator->makeVideo(
      fileURL, options,
      [self, job](float p) {
        if (self->isCurrentJob(job) && self->m_window) {
          // Render progress p from 0 to 1 fills the bar from 0 to 0.5. For example, p = 0.6 shows
          // 0.3.
          self->m_confirmUploadButton->showUploadInProgress(p * 0.5f);
        }
      },
      [self, job, fileURL](platform::Result<void> outcome) {
        if (!self->isCurrentJob(job)) {
          // Given up meanwhile: whatever the render left is deleted and nothing is sent.
          VQFileManager::getCurrentInstance().deleteFile(fileURL);
          return;
        }
        if (!outcome.ok()) {
          platform::crashlog::appendLine(
              QStringLiteral("Issue rendering file: %1").arg(outcome.error().message));
          // finishJob then deletes the partial file and unlocks the form. The button keeps its
          // failure look.
          self->showFailure();
          self->finishJob(fileURL);
          return;
        }
        // On success the file goes to the transfer under the same job number.
        self->uploadFile(fileURL, job);
      },
      m_renderCancellation);
}

void VQUploadWindowController::uploadFile(const QUrl& fileURL, quint64 job) {
  auto self = shared_from_this();
  // A new transfer token, so that cancelJob can abort this transfer.
  m_uploadCancellation = std::make_shared<platform::http::Cancellation>();
  VQKORVAAPIHelper::getCurrentInstance().uploadFileAtURL(
      fileURL, makeMetadata(),
      [self, job](float p) {
        if (!self->isCurrentJob(job) || !self->m_window) {
          return;
        }
        // Example: p = 0.4 gives 0.7. p = 1 gives exactly 1, which calls bodySent instead of
        // moving the bar.
        const float v = p * 0.5f + 0.5f;
        if (v < 1.0f) {
          self->m_confirmUploadButton->showUploadInProgress(v);
        } else {
          self->bodySent();
        }
      },
      [self, job, fileURL](const VQKORVAAPIHelper::Reply& reply, const VQKORVAAPIHelper::Error& error) {
        // A late reply of a job that was given up only removes its file; the sheet is not touched.
        if (!self->isCurrentJob(job)) {
          VQFileManager::getCurrentInstance().deleteFile(fileURL);
          return;
        }
        self->handleUploadResponse(reply, error, fileURL);
      },
      m_uploadCancellation);
}

void VQUploadWindowController::handleUploadResponse(const VQKORVAAPIHelper::Reply& reply,
                                                    const VQKORVAAPIHelper::Error& error,
                                                    const QUrl& fileURL) {
  // Any error fails the job. Only a Configuration error also puts its message under the form.
  if (error) {
    platform::crashlog::appendLine(
        QStringLiteral("Issue uploading file: %1").arg(error->localizedDescription()));
    showFailure();
    if (error->kind == platform::http::Error::Kind::Configuration && m_window) {
      // Trying again would not help: say why nothing was sent.
      m_messageLabel->setText(error->message);
      m_messageLabel->setToolTip(error->message);
    }
    finishJob(fileURL);
    return;
  }
  // The expected shape is {"data": {"id": ...}}. A missing reply, data that is not an object, or
  // an id that is not a string all take the failure path below.
  const QJsonValue data = reply ? reply->value(QStringLiteral("data")) : QJsonValue();
  const QJsonValue id = data.isObject() ? data.toObject().value(QStringLiteral("id")) : QJsonValue();
  // An id outside the service's alphabet is no id of the service's: nothing could be linked or shared.
  if (!id.isString() || !VQKORVAUtilities::isValidGIFID(id.toString())) {
    platform::crashlog::appendLine(
        QStringLiteral("File upload response not as expected: %1").arg(replyText(reply)));
    showFailure();
    finishJob(fileURL);
    return;
  }
  // The result page is filled only while the window exists. Either way, finishJob clears the job
  // and deletes the temporary file.
  if (m_window) {
    const QString gifID = id.toString();
    const QUrl pageURL = VQKORVAUtilities::getGIFDetailURL(gifID);
    if (pageURL.isEmpty()) {
      // No address can be made of the id: the result says "DONE" without a link.
      m_successUploadButton->showUploadCompleted();
    } else {
      m_successUploadButton->showUploadCompletedWithURL(pageURL);
    }
    m_shareView->setUploadedKORVAGIFID(gifID);
    showSuccessView();
    // The form's button is reset, so that back on the form a new upload can start.
    m_confirmUploadButton->showUploadNotStarted();
  }
  finishJob(fileURL);
}

// The service has the whole clip: giving up now would lose the link of an upload it keeps. The
// sheet waits for the answer, and Cancel (or Escape) is no longer offered.
void VQUploadWindowController::bodySent() {
  m_bodySent = true;
  m_confirmUploadButton->showUploadProcessing();
  m_cancelButton->setClicksEnabled(false);
}

// This filter is installed on the window in awakeFromNib. It swallows only Escape presses while
// the body is sent, so the dialog's usual reject on Escape cannot end the sheet then.
bool VQUploadWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && m_bodySent && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void VQUploadWindowController::showFailure() {
  if (m_window) {
    m_confirmUploadButton->showUploadError();
  }
}

// The flags are cleared before the file is deleted, so any late callback of this job fails
// isCurrentJob. The file is deleted even when the window is gone.
void VQUploadWindowController::finishJob(const QUrl& fileURL) {
  m_jobActive = false;
  m_bodySent = false;
  m_fileURL = QUrl();
  if (m_window) {
    enableForm();
  }
  VQFileManager::getCurrentInstance().deleteFile(fileURL);
}

// With no job under way, this only unlocks the form. With a job, the flags are cleared first, so
// callbacks that still arrive treat the job as given up and delete only what they left.
void VQUploadWindowController::cancelJob() {
  if (m_bodySent) {
    return;
  }
  if (!m_jobActive) {
    if (m_window) {
      enableForm();
    }
    return;
  }
  const QUrl fileURL = m_fileURL;
  m_jobActive = false;
  m_fileURL = QUrl();
  // The render stops at its next frame and the transfer is aborted; neither reports any more.
  if (m_renderCancellation) {
    m_renderCancellation->cancel();
  }
  if (m_uploadCancellation) {
    m_uploadCancellation->cancel();
  }
  // The file is deleted now. A render still writing to it has its output deleted again by its own
  // completion callback.
  VQFileManager::getCurrentInstance().deleteFile(fileURL);
  if (m_window) {
    m_confirmUploadButton->showUploadNotStarted();
    enableForm();
  }
}

#include "moc_VQUploadWindowController.cpp"
