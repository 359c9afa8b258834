#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/export/VideoFrame.h"
#include "platform/media/export/WriterSettings.h"

#include <QImage>
#include <QString>

#include <memory>

namespace platform::media {

// Writes one H.264 video track into an MPEG-4 file from pictures with presentation times.
// Pictures of another size or pixel format are scaled to the settings' size.
class AssetWriter {
 public:
  static Result<std::unique_ptr<AssetWriter>> create(const QString& path, const WriterSettings& settings);
  ~AssetWriter();
  AssetWriter(const AssetWriter&) = delete;
  AssetWriter& operator=(const AssetWriter&) = delete;

  // Times must rise from one call to the next; the first time given is the movie's first frame time.
  Result<void> appendFrame(const VideoFrame& frame, const MediaTime& presentationTime);
  Result<void> appendImage(const QImage& image, const MediaTime& presentationTime);
  // Drains the encoder and completes the file; the last frame lasts until `endTime` (when later than
  // it) or as long as the frame before it. A writer that wrote no frame fails here.
  Result<void> finish(const MediaTime& endTime = MediaTime::invalid());

  int framesWritten() const;

 private:
  AssetWriter();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
