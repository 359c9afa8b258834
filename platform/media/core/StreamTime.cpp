#include "platform/media/core/StreamTime.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

#include <limits>

namespace platform::media {

MediaTime streamTime(int64_t value, AVRational timeBase) {
  if (value == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return MediaTime::invalid();
  if (timeBase.num == 1) return MediaTime::make(value, timeBase.den);
  // num/den with num > 1: keep den as the timescale when the product fits.
  __extension__ __int128 scaled = static_cast<__int128>(value) * timeBase.num;
  if (scaled <= std::numeric_limits<int64_t>::max() && scaled >= std::numeric_limits<int64_t>::min()) {
    return MediaTime::make(static_cast<int64_t>(scaled), timeBase.den);
  }
  return MediaTime::fromSeconds(static_cast<double>(value) * av_q2d(timeBase), timeBase.den);
}

int64_t toStreamTimestamp(const MediaTime& time, AVRational timeBase) {
  if (!time.isNumeric() || timeBase.num <= 0 || timeBase.den <= 0) return AV_NOPTS_VALUE;
  return av_rescale_q_rnd(time.value(), AVRational{1, time.timescale()}, timeBase,
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

}  // namespace platform::media
