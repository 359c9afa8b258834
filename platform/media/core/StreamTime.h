#pragma once

// Conversions between a stream's time base and MediaTime. Only code inside platform/ includes this.

#include "platform/media/core/MediaTime.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace platform::media {

// `value` in units of `timeBase` as an exact time when the base is 1/n, otherwise rounded.
MediaTime streamTime(int64_t value, AVRational timeBase);

// `time` in units of `timeBase`, rounded to nearest; AV_NOPTS_VALUE for a non-numeric time.
int64_t toStreamTimestamp(const MediaTime& time, AVRational timeBase);

// The time base that represents `timescale` exactly.
inline AVRational timeBaseOf(int32_t timescale) { return AVRational{1, timescale}; }

}  // namespace platform::media
