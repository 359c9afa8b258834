#pragma once

// Pictures from a movie's last video track at chosen times, as QImages.
//
// With zero tolerance the picture is the frame shown at the requested time: the last frame whose
// presentation time is at or before it (the first frame for earlier times, the last one for later
// times). With the default (infinite) tolerance any nearby frame will do, and the generator takes the
// key frame at or before the time, which costs one decode. Recordings are all key frames, so both give
// the same picture at the same cost. One generator keeps its decoder open between requests; use it
// from one thread at a time.

#include "platform/core/Result.h"
#include "platform/media/core/Asset.h"
#include "platform/media/core/MediaTime.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace platform::media {

struct GeneratedImage {
  QImage image;
  MediaTime actualTime;  // presentation time of the frame used
};

class ImageGenerator {
 public:
  explicit ImageGenerator(std::shared_ptr<const Asset> asset);
  ~ImageGenerator();
  ImageGenerator(const ImageGenerator&) = delete;
  ImageGenerator& operator=(const ImageGenerator&) = delete;

  // Pictures larger than this are scaled down to fit inside it, keeping proportions; an empty size
  // (the default) keeps the frame's own size. Pictures are never scaled up.
  void setMaximumSize(const QSize& size) { m_maximumSize = size; }
  QSize maximumSize() const { return m_maximumSize; }

  // Rotates / flips the picture as the track asks to be displayed (off by default).
  void setAppliesPreferredTrackTransform(bool applies) { m_appliesTransform = applies; }
  bool appliesPreferredTrackTransform() const { return m_appliesTransform; }

  void setRequestedTimeToleranceBefore(const MediaTime& tolerance) { m_toleranceBefore = tolerance; }
  void setRequestedTimeToleranceAfter(const MediaTime& tolerance) { m_toleranceAfter = tolerance; }
  MediaTime requestedTimeToleranceBefore() const { return m_toleranceBefore; }
  MediaTime requestedTimeToleranceAfter() const { return m_toleranceAfter; }

  platform::Result<GeneratedImage> copyImageAtTime(const MediaTime& requestedTime);

 private:
  struct Decoder;

  std::shared_ptr<const Asset> m_asset;
  std::unique_ptr<Decoder> m_decoder;
  QSize m_maximumSize;
  bool m_appliesTransform = false;
  MediaTime m_toleranceBefore = MediaTime::positiveInfinity();
  MediaTime m_toleranceAfter = MediaTime::positiveInfinity();
};

}  // namespace platform::media
