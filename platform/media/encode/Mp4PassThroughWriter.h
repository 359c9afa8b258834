#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/EncodedSample.h"
#include "platform/media/encode/VideoFormatDescription.h"

#include <QString>

#include <memory>

namespace platform::media {

// Writes already encoded H.264 samples into an MPEG-4 file with one video track, unchanged.
// The movie's time zero is the session's start time; sample times keep their captured spacing,
// and the last sample lasts its own duration. Not thread-safe: one writer per thread.
class Mp4PassThroughWriter {
 public:
  // Opens `path` for writing (replacing a file there).
  static platform::Result<std::unique_ptr<Mp4PassThroughWriter>> create(
      const QString& path, std::shared_ptr<const VideoFormatDescription> format);
  ~Mp4PassThroughWriter();
  Mp4PassThroughWriter(const Mp4PassThroughWriter&) = delete;
  Mp4PassThroughWriter& operator=(const Mp4PassThroughWriter&) = delete;

  // Writes the header; samples before `sourceTime` are refused.
  bool startSession(MediaTime sourceTime);
  // False, with errorString() set, when the sample cannot be written; the writer then stops writing.
  bool append(const EncodedSample& sample);
  // Writes the index and closes the file.
  bool finish();

  bool isWriting() const;
  QString errorString() const;
  QString path() const;

 private:
  struct Private;
  explicit Mp4PassThroughWriter(std::unique_ptr<Private> d);
  std::unique_ptr<Private> d;
};

}  // namespace platform::media
