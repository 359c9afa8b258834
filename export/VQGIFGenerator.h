#pragma once

#include "export/VQExportCancellation.h"
#include "export/VQGIFGeneratorOptions.h"
#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"

#include <QSizeF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class VQRecording;

// The export engine of one recording: the edited clip as an MPEG-4 video, an animated GIF or a
// still JPEG. Operations return at once and run in the background; one engine may run several at
// once. Progress and completion arrive on the main queue; the completion comes exactly once per
// operation with its result, whose failure carries a message a person can read. An
// existing file at the output URL is replaced.
class VQGIFGenerator {
 public:
  using Progress = std::function<void(float fraction)>;
  using Completion = platform::Completion<>;

  // GIFs are written at no more frames per second than this.
  static constexpr double kMaximumGIFFrameRate = 30.0;

  explicit VQGIFGenerator(std::shared_ptr<VQRecording> recording);

  std::shared_ptr<VQRecording> recording() const;
  void setRecording(std::shared_ptr<VQRecording> recording);

  // The trimmed range in the chosen loop type with the overlays burnt in, at the requested size.
  // A cancelled video stops at its next step and completes with "The export was cancelled.".
  void makeVideo(const QUrl& url, const VQGIFGeneratorOptions& options, Progress progress,
                 Completion completion, std::shared_ptr<VQExportCancellation> cancellation = nullptr);
  // makeVideo into a temporary movie (progress 0 to 0.5), then its frames (0.5 to 1).
  void makeGIF(const QUrl& url, const VQGIFGeneratorOptions& options, Progress progress,
               Completion completion);
  // The frames of a movie at the options' "fps" (at most 30), each shown 1/fps, looping forever.
  void convertVideo(const QUrl& videoURL, const QUrl& gifURL, const VQGIFGeneratorOptions& options,
                    Progress progress, Completion completion);
  // The frame of the recording's own movie shown at `time`, fitted within `size`, best JPEG quality;
  // no overlay.
  void makeJPEG(const QUrl& url, const platform::media::MediaTime& time, const QSizeF& size,
                Completion completion);

 private:
  mutable std::mutex m_mutex;
  std::shared_ptr<VQRecording> m_recording;
};
