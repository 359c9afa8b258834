#pragma once

#include "platform/core/Result.h"
#include "platform/media/export/Composition.h"
#include "platform/media/export/VideoComposition.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace platform::media {

// Renders a composition, with its video composition's overlay burnt in, into an H.264 MPEG-4 file.
// Pictures larger than 1920 x 1080 are fitted inside it, keeping their proportions.
class ExportSession {
 public:
  enum class Status { Unknown, Waiting, Exporting, Completed, Failed };
  enum class Encoding {
    Delivery,      // for people: 4:2:0, even size, constant quality that looks lossless
    Intermediate,  // feeds a later stage only: lossless, full colour, any whole size
  };
  static constexpr QSize kMaximumSize{1920, 1080};

  ExportSession(Composition composition, QString outputPath, Encoding encoding = Encoding::Delivery);
  ~ExportSession();
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  void setVideoComposition(VideoComposition videoComposition);
  // Renders at this whole size instead of the render size fitted into 1920 x 1080 (the overlay is
  // still laid out on the render size and scaled with the picture).
  void setOutputSize(QSize size);
  // The size the output gets for a render size (the fitting into 1920 x 1080, then whole pixels).
  static QSize outputSizeFor(const QSize& renderSize, Encoding encoding);

  // Starts the export on a worker thread and returns at once. The completion runs once on that
  // thread, whatever the outcome; status() and error() tell the outcome.
  void exportAsynchronously(std::function<void()> completion);
  // Stops a running export before its next frame (any thread): it ends as failed, its file removed.
  void cancelExport();

  Status status() const;
  float progress() const;  // 0 to 1
  std::optional<Error> error() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace platform::media
