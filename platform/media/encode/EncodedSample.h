#pragma once

#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/VideoFormatDescription.h"

#include <QByteArray>

#include <memory>

namespace platform::media {

// One compressed H.264 picture (Annex B NAL units) with its timing. Copies share the data.
struct EncodedSample {
  // May point into `storage` without owning its bytes: read it while the sample (or a copy) lives.
  QByteArray data;
  std::shared_ptr<const void> storage;  // holds the memory `data` lies in; null when `data` owns it
  MediaTime presentationTime;
  MediaTime duration;
  bool keyFrame = false;
  std::shared_ptr<const VideoFormatDescription> format;
};

}  // namespace platform::media
