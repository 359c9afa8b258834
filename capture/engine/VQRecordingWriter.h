#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/EncodedSample.h"

#include <QString>

#include <functional>
#include <vector>

// Turns a snapshot of the ring into a movie file without re-encoding.
struct VQRecordingWriter {
  // A recording spans samples whose times lie less than this before the newest one.
  static platform::media::MediaTime recordingWindow() {
    return platform::media::MediaTime(30000000000, 1000000000);
  }

  // The newest samples of the snapshot (oldest first) whose times lie less than recordingWindow() before the
  // newest one, in snapshot order.
  static std::vector<platform::media::EncodedSample> samplesToWrite(
      const std::vector<platform::media::EncodedSample>& snapshot);

  // Writes the samples into an MPEG-4 movie at `path` whose time zero is the first sample.
  // Fails when nothing usable was written; the caller removes a partial file.
  static platform::Result<void> writeMovie(const QString& path,
                                           const std::vector<platform::media::EncodedSample>& samples);

  // Writes the movie under a partial name beside `path` and renames it to `path` once it is whole, so
  // `path` never holds a part of a movie. A failed write removes the partial file.
  static platform::Result<void> writeMovieInPlace(const QString& path,
                                                  const std::vector<platform::media::EncodedSample>& samples);

  // Tests only: called on the writing thread after each sample is appended, with the partial file's
  // path and the number of samples written so far (a test stops or kills the write there).
  static void setAppendHook(std::function<void(const QString& partialPath, qsizetype written)> hook);
  // Tests only: called on the writing thread once the whole movie has its final name, before the
  // library hears of it.
  static void setInPlaceHook(std::function<void(const QString& path)> hook);
};
