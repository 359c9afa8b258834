#pragma once

#include "platform/core/Result.h"
#include "platform/media/core/Asset.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/export/VideoFrame.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform::media {

// Decodes the frames of a movie's first video track, front to back, either all of them or only
// those shown within given time ranges. It can be reset to other ranges and read again.
class AssetReader {
 public:
  // How the frames will be read: straight through (decoded several at once, on every core), or in
  // short ranges after seeks (one frame at a time: each seek throws away what a pipeline of frames
  // had decoded ahead, and the decoder's own buffers would be made anew after it).
  enum class Access { Straight, Ranges };

  // Fails when the file cannot be opened, holds no video track or its codec cannot be decoded.
  static Result<std::unique_ptr<AssetReader>> open(const QString& path, Access access = Access::Straight);
  ~AssetReader();
  AssetReader(const AssetReader&) = delete;
  AssetReader& operator=(const AssetReader&) = delete;

  // The track being read; its duration is its time range's duration.
  const AssetTrack& track() const;

  // Restricts the following reads to these ranges, in the order given. For each range the first
  // frame delivered is the one on screen at the range's start (it may begin before it), then every
  // frame that begins inside the range. An empty list reads the whole track again from its start.
  Result<void> resetForReadingTimeRanges(const QList<MediaTimeRange>& ranges);

  // The presentation time of every frame of the track in display order, read without decoding.
  // Leaves the reader where it was before the next reset.
  Result<QList<MediaTime>> samplePresentationTimes();

  // Whether every frame of the track is a key frame, so that the two reads below decode one frame each.
  bool everyFrameIsKeyFrame() const;
  // The frame on screen at `time` (the first for earlier times), or the last frame that begins strictly
  // before `time` (nullopt when none does), decoded from the key frame before it. Reading in ranges
  // goes on only after the next reset.
  std::optional<VideoFrame> copyFrameAt(const MediaTime& time);
  std::optional<VideoFrame> copyFrameBefore(const MediaTime& time);

  // The next frame, or nullopt at the end (then error() tells whether the end was a failure).
  std::optional<VideoFrame> copyNextFrame();
  const std::optional<Error>& error() const;

 private:
  AssetReader();
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
