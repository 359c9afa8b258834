#pragma once

#include "platform/media/core/MediaTime.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>

namespace platform::media {

// Exact conversions between stream ticks and media times.
inline MediaTime timeFromTicks(int64_t ticks, AVRational timeBase) {
  return MediaTime::make(ticks * timeBase.num, timeBase.den);
}

// The nearest tick of `timeBase` to `time`.
inline int64_t ticksFromTime(const MediaTime& time, AVRational timeBase) {
  const MediaTime scaled = MediaTime(time.value(), time.timescale()).convertScale(timeBase.den);
  return timeBase.num == 1 ? scaled.value() : scaled.value() / timeBase.num;
}

} // namespace platform::media
