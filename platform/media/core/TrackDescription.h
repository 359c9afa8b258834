#pragma once

// Reads the description of one stream of an opened container. Only code inside platform/ includes this.

#include "platform/media/core/Asset.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform::media {

// The track at `streamIndex` of `input` (its ID is the index plus one). The duration comes from the
// stream, or from the container when the stream does not know it.
AssetTrack describeTrack(const AVFormatContext& input, int streamIndex);

}  // namespace platform::media
