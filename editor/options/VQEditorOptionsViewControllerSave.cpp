// The save flow of the Options tab: the save panel with its format choice, the large-file warning,
// and the exports of one GIF, one video or a batch of four files.

#include "app/core/VQUserSettings.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "editor/options/VQAlertDialog.h"
#include "editor/options/VQEditorOptionsViewController.h"
#include "editor/window/VQEditorWindow.h"
#include "export/VQGIFFileSizeEstimator.h"
#include "export/panel/VQSavePanel.h"
#include "export/panel/VQSavePanelFileTypeView.h"
#include "platform/dispatch/Dispatch.h"
#include "ui/button/VQSaveButton.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <algorithm>

using platform::media::MediaTime;

namespace {
// A GIF whose quick estimate is above this many bytes asks first.
constexpr quint64 kLargeGIFBytes = 50000000;
constexpr double kSmallGIFWidth = 400.0;
constexpr double kSmallGIFFPS = 10.0;
constexpr double kLargeGIFFPS = 15.0;

QString failureText(const platform::Result<void>& outcome) {
  return !outcome.ok() && !outcome.error().message.isEmpty() ? outcome.error().message
                                                             : QStringLiteral("The export did not finish.");
}

// The four files of a batch, in the order they are started: the still picture, the video, the small
// GIF and the large GIF.
struct BatchFiles {
  QString still;
  QString video;
  QString smallGIF;
  QString largeGIF;
  double smallGIFHeight = 0.0;

  explicit BatchFiles(const VQRecording& recording) {
    const QSizeF edited = recording.editedDimensions();
    const QSizeF movie = recording.dimensions();
    const auto name = [](const char* format, double width, double height) {
      return QString::asprintf(format, width, height);
    };
    smallGIFHeight = movie.width() > 0 ? movie.height() / movie.width() * kSmallGIFWidth : 0.0;
    still = name("Still JPG (%.0fx%.0f).jpg", edited.width(), edited.height());
    video = name("Video MP4 (%.0fx%.0f).mp4", edited.width(), edited.height());
    smallGIF = name("Small GIF (%.0fx%.0f).gif", kSmallGIFWidth, smallGIFHeight);
    largeGIF = name("Large GIF (%.0fx%.0f).gif", edited.width(), edited.height());
  }

  QStringList names() const { return {still, video, smallGIF, largeGIF}; }
};
}  // namespace

void VQEditorOptionsViewController::openSavePanel() {
  VQEditorWindow* window = editorWindow();
  if (window == nullptr || window->attachedSheet() != nullptr) {
    return;
  }
  const QString defaultName =
      QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("MMM-dd-yyyy HH-mm-ss"));

  auto* panel = new VQSavePanel(VQUserSettings::getCurrentInstance().preferredSaveFormat(), window);
  panel->selectFile(defaultName);
  panel->setBatchFileNames(BatchFiles(*m_recording).names());
  m_savePanel = panel;

  QPointer<VQEditorOptionsViewController> weakSelf(this);
  window->beginSheet(panel, [weakSelf, panel](int result) {
    if (!weakSelf || result != QDialog::Accepted || panel->destinationPath().isEmpty()) {
      return;  // any answer but OK ends the flow
    }
    weakSelf->savePanelDidEnd(QUrl::fromLocalFile(panel->destinationPath()),
                              panel->accessory()->selectedSaveFormat());
  });
}

void VQEditorOptionsViewController::closeSavePanel() {
  if (m_savePanel) {
    VQSavePanel* panel = m_savePanel;
    m_savePanel = nullptr;
    if (panel->isVisible()) {
      panel->reject();
    }
  }
}

VQEditorOptionsViewController::Progress VQEditorOptionsViewController::saveProgress() {
  QPointer<VQSaveButton> button(m_saveButton);
  return [button](float fraction) {
    if (button) {
      button->showLoading(fraction);
    }
  };
}

VQEditorOptionsViewController::Completion VQEditorOptionsViewController::saveDone(const QUrl& destination) {
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  return [weakSelf, destination](platform::Result<void> outcome) {
    if (!weakSelf) {
      return;
    }
    weakSelf->closeSavePanel();
    if (!outcome.ok()) {
      weakSelf->m_saveButton->resetAfterFailure();
      weakSelf->showAlert(QStringLiteral("The file could not be saved."), failureText(outcome));
    } else {
      // Only a folder something was saved into is where the next panel opens.
      VQSavePanel::rememberSaveTo(destination.toLocalFile());
      weakSelf->m_saveButton->finishLoading();
    }
  };
}

void VQEditorOptionsViewController::resetSaveButton() {
  closeSavePanel();
  m_saveButton->resetLoader();
}

void VQEditorOptionsViewController::savePanelDidEnd(const QUrl& url, qint64 format) {
  Progress progress = saveProgress();
  progress(0.0f);  // "SAVING..." from here on
  VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  if (format == VQSaveFormatMP4) {
    settings.setPreferredSaveFormat(VQSaveFormatMP4);
    outputPreviewToVideoFile(url, progress, saveDone(url));
  } else if (format != VQSaveFormatGIF) {
    settings.setPreferredSaveFormat(VQSaveFormatBatch);
    outputPreviewToBatchFiles(url, progress, saveDone(url));
  } else {
    settings.setPreferredSaveFormat(VQSaveFormatGIF);
    if (VQGIFFileSizeEstimator::quickEstimateFileSize(*m_recording) > kLargeGIFBytes) {
      showLargeFileWarning(url);
    } else {
      outputPreviewToGIFFile(url, progress, saveDone(url));
    }
  }
}

void VQEditorOptionsViewController::showLargeFileWarning(const QUrl& url) {
  VQEditorWindow* window = editorWindow();
  if (window == nullptr) {
    resetSaveButton();
    return;
  }
  // The buttons keep this order on every desktop: 1000 saves the GIF, 1001 switches to MP4, 1002 cancels.
  auto* alert = new VQAlertDialog(
      QStringLiteral("Large Filesize Warning"),
      QStringLiteral(
          "These settings will result in a very large GIF filesize. It is recommended that you reduce "
          "the dimensions/duration/framerate or save as an MP4 instead."),
      {QStringLiteral("Save as GIF"), QStringLiteral("Save as MP4"), QStringLiteral("Cancel")});
  alert->setObjectName(QStringLiteral("largeFileWarning"));
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  const bool shown = window->beginSheet(alert, [weakSelf, url](int result) {
    if (!weakSelf) {
      return;
    }
    if (result == VQAlertDialog::kFirstButtonReturn) {
      weakSelf->outputPreviewToGIFFile(url, weakSelf->saveProgress(), weakSelf->saveDone(url));
    } else if (result == VQAlertDialog::kFirstButtonReturn + 1) {
      weakSelf->resetSaveButton();
      VQUserSettings::getCurrentInstance().setPreferredSaveFormat(VQSaveFormatMP4);
      // A fresh panel with the video format chosen; nothing is written until the user confirms it.
      platform::dispatch::mainQueue().async([weakSelf] {
        if (weakSelf) {
          weakSelf->openSavePanel();
        }
      });
    } else {
      weakSelf->resetSaveButton();
    }
  });
  if (!shown) {
    resetSaveButton();
  }
}

void VQEditorOptionsViewController::outputPreviewToGIFFile(const QUrl& url, Progress progress,
                                                           Completion completion) {
  m_gifGenerator.makeGIF(url, VQRecordingOverlays::makeExportOptions(*m_recording), std::move(progress),
                         std::move(completion));
}

void VQEditorOptionsViewController::outputPreviewToVideoFile(const QUrl& url, Progress progress,
                                                             Completion completion) {
  m_gifGenerator.makeVideo(url, VQRecordingOverlays::makeExportOptions(*m_recording), std::move(progress),
                           std::move(completion));
}

void VQEditorOptionsViewController::outputPreviewToBatchFiles(const QUrl& folder, Progress progress,
                                                              Completion completion) {
  const QString folderPath = folder.toLocalFile();
  QDir().mkdir(folderPath);  // an existing folder of that name is used as it is
  const QDir dir(folderPath);
  const BatchFiles files(*m_recording);
  const QSizeF edited = m_recording->editedDimensions();
  const auto parameters = m_recording->editParameters();
  const MediaTime start = parameters->trimmedStartTime();
  const MediaTime end = parameters->trimmedEndTime();
  const auto url = [&](const QString& fileName) { return QUrl::fromLocalFile(dir.filePath(fileName)); };

  // The save ends when all four files have: the button shows the four jobs' mean progress, and "SAVED"
  // only once every file is written. A failure of any is told, naming its file, once all have ended.
  struct BatchState {
    float fractions[4] = {};
    int remaining = 4;
    QStringList failures;
    Progress progress;
    Completion completion;
  };
  auto state = std::make_shared<BatchState>();
  state->progress = std::move(progress);
  state->completion = std::move(completion);
  const auto report = [state](int job, float fraction) {
    state->fractions[job] = std::max(state->fractions[job], std::clamp(fraction, 0.0f, 1.0f));
    if (state->progress) {
      state->progress(
          (state->fractions[0] + state->fractions[1] + state->fractions[2] + state->fractions[3]) / 4.0f);
    }
  };
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  const auto jobProgress = [report](int job) -> Progress {
    return [report, job](float fraction) { report(job, std::min(fraction, 0.99f)); };
  };
  const auto jobDone = [state, report, weakSelf](int job, const QString& fileName) -> Completion {
    return [state, report, weakSelf, job, fileName](platform::Result<void> outcome) {
      if (!outcome.ok()) {
        state->failures.append(QStringLiteral("%1: %2").arg(fileName, failureText(outcome)));
      } else {
        report(job, 1.0f);
      }
      if (--state->remaining > 0) {
        return;
      }
      if (state->failures.isEmpty()) {
        state->completion(platform::Result<void>());
      } else if (weakSelf) {
        weakSelf->closeSavePanel();
        weakSelf->m_saveButton->resetAfterFailure();
        weakSelf->showAlert(QStringLiteral("Some files could not be saved."),
                            state->failures.join(QLatin1Char('\n')));
      }
    };
  };

  m_gifGenerator.makeJPEG(url(files.still), start, edited, jobDone(0, files.still));

  VQGIFGeneratorOptions video = VQRecordingOverlays::makeExportOptions(*m_recording);
  video.fps.reset();
  m_gifGenerator.makeVideo(url(files.video), video, jobProgress(1), jobDone(1, files.video));

  VQGIFGeneratorOptions small = VQRecordingOverlays::makeExportOptions(*m_recording);
  small.width = kSmallGIFWidth;
  small.height = files.smallGIFHeight;
  small.endTime = start + MediaTime::minimum(MediaTime::fromSeconds(1.0, 1000000000), end - start);
  small.fps = kSmallGIFFPS;
  m_gifGenerator.makeGIF(url(files.smallGIF), small, jobProgress(2), jobDone(2, files.smallGIF));

  VQGIFGeneratorOptions large = VQRecordingOverlays::makeExportOptions(*m_recording);
  large.fps = kLargeGIFFPS;
  m_gifGenerator.makeGIF(url(files.largeGIF), large, jobProgress(3), jobDone(3, files.largeGIF));
}
