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

VQEditorOptionsViewController::Completion VQEditorOptionsViewController::saveDone() {
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  return [weakSelf](platform::Result<void> outcome) {
    if (!weakSelf) {
      return;
    }
    weakSelf->closeSavePanel();
    if (!outcome.ok()) {
      weakSelf->m_saveButton->resetAfterFailure();
      weakSelf->showAlert(QStringLiteral("The file could not be saved."), failureText(outcome));
    } else {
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
    outputPreviewToVideoFile(url, progress, saveDone());
  } else if (format != VQSaveFormatGIF) {
    settings.setPreferredSaveFormat(VQSaveFormatBatch);
    outputPreviewToBatchFiles(url, progress, saveDone());
  } else {
    settings.setPreferredSaveFormat(VQSaveFormatGIF);
    if (VQGIFFileSizeEstimator::quickEstimateFileSize(*m_recording) > kLargeGIFBytes) {
      showLargeFileWarning(url);
    } else {
      outputPreviewToGIFFile(url, progress, saveDone());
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
      weakSelf->outputPreviewToGIFFile(url, weakSelf->saveProgress(), weakSelf->saveDone());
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
  const QSizeF edited = m_recording->editedDimensions();
  const QSizeF movie = m_recording->dimensions();
  const auto parameters = m_recording->editParameters();
  const MediaTime start = parameters->trimmedStartTime();
  const MediaTime end = parameters->trimmedEndTime();
  const auto name = [&](const char* format, double width, double height) {
    return QUrl::fromLocalFile(dir.filePath(QString::asprintf(format, width, height)));
  };

  // Only the large GIF drives the button; a failure of any job is told once all four have ended.
  struct BatchState {
    int remaining = 4;
    QStringList failures;
  };
  auto state = std::make_shared<BatchState>();
  QPointer<VQEditorOptionsViewController> weakSelf(this);
  const auto finishJob = [state, weakSelf](const QString& fileName, const platform::Result<void>& outcome) {
    if (!outcome.ok()) {
      state->failures.append(QStringLiteral("%1: %2").arg(fileName, failureText(outcome)));
    }
    if (--state->remaining == 0 && !state->failures.isEmpty() && weakSelf) {
      weakSelf->showAlert(QStringLiteral("Some files could not be saved."),
                          state->failures.join(QLatin1Char('\n')));
    }
  };
  const auto job = [finishJob](const QUrl& url, Completion also = {}) -> Completion {
    return [finishJob, fileName = url.fileName(), also](platform::Result<void> outcome) {
      if (also) {
        // Only whether it failed: the reason is told with the others'.
        also(outcome.ok() ? platform::Result<void>() : platform::Result<void>(platform::Error{}));
      }
      finishJob(fileName, outcome);
    };
  };

  const double width = edited.width();
  const double height = edited.height();
  const QUrl still = name("Still JPG (%.0fx%.0f).jpg", width, height);
  m_gifGenerator.makeJPEG(still, start, edited, job(still));

  VQGIFGeneratorOptions video = VQRecordingOverlays::makeExportOptions(*m_recording);
  video.fps.reset();
  const QUrl videoURL = name("Video MP4 (%.0fx%.0f).mp4", width, height);
  m_gifGenerator.makeVideo(videoURL, video, {}, job(videoURL));

  VQGIFGeneratorOptions small = VQRecordingOverlays::makeExportOptions(*m_recording);
  const double smallHeight = movie.width() > 0 ? movie.height() / movie.width() * kSmallGIFWidth : 0.0;
  small.width = kSmallGIFWidth;
  small.height = smallHeight;
  small.endTime = start + MediaTime::minimum(MediaTime::fromSeconds(1.0, 1000000000), end - start);
  small.fps = kSmallGIFFPS;
  const QUrl smallURL = name("Small GIF (%.0fx%.0f).gif", kSmallGIFWidth, smallHeight);
  m_gifGenerator.makeGIF(smallURL, small, {}, job(smallURL));

  VQGIFGeneratorOptions large = VQRecordingOverlays::makeExportOptions(*m_recording);
  large.fps = kLargeGIFFPS;
  const QUrl largeURL = name("Large GIF (%.0fx%.0f).gif", width, height);
  // The button learns of the large GIF's end; its reason, if it failed, comes with the others'.
  Completion largeDone = [completion = std::move(completion), weakSelf](platform::Result<void> outcome) {
    if (outcome.ok()) {
      completion(platform::Result<void>());
    } else if (weakSelf) {
      weakSelf->closeSavePanel();
      weakSelf->m_saveButton->resetAfterFailure();
    }
  };
  m_gifGenerator.makeGIF(largeURL, large, std::move(progress), job(largeURL, std::move(largeDone)));
}
