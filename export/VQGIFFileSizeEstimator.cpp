#include "export/VQGIFFileSizeEstimator.h"

#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "app/core/VQUtilities.h"
#include "app/library/VQRecording.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "export/VQGIFGenerator.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"

#include <QFile>

#include <cmath>
#include <limits>
#include <mutex>

namespace dispatch = platform::dispatch;

// What the requests share with the estimator. Jobs hold it, so a render that outlives its estimator
// (tests make their own) still finds it.
struct VQGIFFileSizeEstimator::State {
  // Held by the request whose trial render runs; only a request that took it gives it back, so a
  // request that stopped waiting after the time-out cannot let two later renders overlap.
  dispatch::Semaphore semaphore{1};

  mutable std::mutex mutex;  // guards the two fields below, which change together
  bool isCalculating = false;
  QString mostRecentJobID;

  QString startRequest() {
    std::lock_guard lock(mutex);
    isCalculating = true;
    mostRecentJobID = VQUtilities::makeGUID();
    return mostRecentJobID;
  }

  bool isMostRecent(const QString& jobID) const {
    std::lock_guard lock(mutex);
    return !mostRecentJobID.isEmpty() && mostRecentJobID == jobID;
  }

  // A measured request ends the calculation only when no newer request is waiting for its turn.
  void finishRequest(const QString& jobID) {
    std::lock_guard lock(mutex);
    if (mostRecentJobID == jobID) {
      isCalculating = false;
    }
  }
};

namespace {

using State = std::shared_ptr<VQGIFFileSizeEstimator::State>;
using Completion = VQGIFFileSizeEstimator::Completion;

// On the user-initiated queue: the trial file's length (or -1), then the clean-up.
void measure(const State& state, const QString& jobID, const QUrl& trialFile, bool rendered,
             bool heldSemaphore, const Completion& completion) {
  dispatch::globalQueue(dispatch::Priority::UserInitiated)
      .async([state, jobID, trialFile, rendered, heldSemaphore, completion] {
        qint64 bytes = -1;
        QFile file(trialFile.toLocalFile());
        if (rendered && file.open(QIODevice::ReadOnly)) {
          bytes = file.size();
          file.close();
        }
        if (completion) {
          completion(bytes);
        }
        VQFileManager::getCurrentInstance().deleteFile(trialFile);
        if (heldSemaphore) {
          state->semaphore.signal();
        }
        state->finishRequest(jobID);
      });
}

// The options of the trial: the edit at whole pixels (truncated), captions on the recording's own
// timeline (neither moved to the trimmed range nor mirrored), the watermark and the edited rate.
VQGIFGeneratorOptions trialOptions(const VQRecording& recording, const QUrl& watermarkURL) {
  VQGIFGeneratorOptions options;
  options.width = std::trunc(static_cast<double>(recording.editedWidth()));
  options.height = std::trunc(static_cast<double>(recording.editedHeight()));
  const std::shared_ptr<VQEditParameters> edit = recording.editParameters();
  options.loopType = edit ? edit->loopType() : VQLoopType::Normal;
  options.startTime = edit ? edit->trimmedStartTime() : recording.editedStartTime();
  options.endTime = edit ? edit->trimmedEndTime() : recording.editedEndTime();
  options.captionsLayer = VQRecordingOverlays::generateCaptionsLayer(recording);
  options.watermarkLayer = VQRecordingOverlays::generateWatermarkLayer(recording.dimensions(), watermarkURL);
  options.fps = static_cast<double>(recording.editedFPS());
  return options;
}

// On the serial queue.
void runJob(const State& state, const QString& jobID, const std::shared_ptr<VQRecording>& recording,
            const QUrl& watermarkURL, const Completion& completion) {
  const bool heldSemaphore = state->semaphore.wait(VQGIFFileSizeEstimator::kSemaphoreTimeout);
  if (!state->isMostRecent(jobID)) {
    // Overtaken: the newer request renders instead, reports and ends the calculation.
    if (heldSemaphore) {
      state->semaphore.signal();
    }
    return;
  }
  const QUrl trialFile = VQFileManager::getCurrentInstance().makeTempFileWithExtension(QStringLiteral("gif"));
  if (!recording) {
    measure(state, jobID, trialFile, false, heldSemaphore, completion);
    return;
  }
  VQGIFGenerator generator(recording);
  generator.makeGIF(trialFile, trialOptions(*recording, watermarkURL), nullptr,
                    [state, jobID, trialFile, heldSemaphore, completion](platform::Result<void> outcome) {
                      measure(state, jobID, trialFile, outcome.ok(), heldSemaphore, completion);
                    });
  // The queue is free for the next request now; the semaphore stays taken until the trial is measured.
}

}  // namespace

VQGIFFileSizeEstimator& VQGIFFileSizeEstimator::defaultInstance() {
  static VQGIFFileSizeEstimator* instance = new VQGIFFileSizeEstimator();  // lives as long as the process
  return *instance;
}

VQGIFFileSizeEstimator::VQGIFFileSizeEstimator()
    : m_state(std::make_shared<State>()),
      m_serialQueue(dispatch::makeSerialQueue(QStringLiteral("VQGIFFileSizeEstimator.queue"))) {}

VQGIFFileSizeEstimator::~VQGIFFileSizeEstimator() = default;

void VQGIFFileSizeEstimator::estimateFileSize(std::shared_ptr<VQRecording> recording, Completion completion) {
  const QString jobID = m_state->startRequest();
  const VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  const QUrl watermarkURL = settings.watermarkIsSet() ? settings.watermarkURL() : QUrl();
  m_serialQueue->async(
      [state = m_state, jobID, recording = std::move(recording), watermarkURL,
       completion = std::move(completion)] { runJob(state, jobID, recording, watermarkURL, completion); });
}

quint64 VQGIFFileSizeEstimator::quickEstimateFileSize(const VQRecording& recording) {
  const float pixelsPerSecond = recording.editedWidth() * recording.editedHeight() * recording.editedFPS();
  const float bytes = pixelsPerSecond * static_cast<float>(recording.editedDuration().seconds());
  if (!std::isfinite(bytes) || bytes <= 0.0f) {
    return 0;
  }
  if (bytes >= 18446744073709551616.0f) {
    return std::numeric_limits<quint64>::max();
  }
  return static_cast<quint64>(bytes);
}

bool VQGIFFileSizeEstimator::isCalculating() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->isCalculating;
}

QString VQGIFFileSizeEstimator::mostRecentJobID() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->mostRecentJobID;
}
