#pragma once

#include "platform/media/core/MediaTime.h"
#include "platform/media/encode/VideoFormatDescription.h"

#include <QByteArray>

#include <memory>

namespace platform::media {

// One compressed H.264 picture (Annex B NAL units) with its timing. Copies share the data.
struct EncodedSample {
  QByteArray data;
  MediaTime presentationTime;
  MediaTime duration;
  bool keyFrame = false;
  std::shared_ptr<const VideoFormatDescription> format;
};

}  // namespace platform::media
