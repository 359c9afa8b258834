#include "platform/media/core/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace platform::media {

namespace {

__extension__ typedef __int128 Wide;

constexpr uint32_t kKindFlags =
    MediaTime::kPositiveInfinity | MediaTime::kNegativeInfinity | MediaTime::kIndefinite;

// Ranks for the total order: invalid < -inf < numeric < +inf < indefinite.
int rank(const MediaTime& t) {
  if (!t.isValid()) return 0;
  if (t.isIndefinite()) return 4;
  if (t.isPositiveInfinity()) return 3;
  if (t.isNegativeInfinity()) return 1;
  return t.timescale() > 0 ? 2 : 0;
}

// Division rounding half away from zero; den > 0.
Wide divideRounded(Wide num, Wide den, bool* inexact) {
  Wide q = num / den;
  Wide r = num % den;
  if (r != 0) {
    *inexact = true;
    Wide twice = (r < 0 ? -r : r) * 2;
    if (twice >= den) q += (num < 0 ? -1 : 1);
  }
  return q;
}

bool fitsInt64(Wide v) {
  return v >= static_cast<Wide>(std::numeric_limits<int64_t>::min()) &&
         v <= static_cast<Wide>(std::numeric_limits<int64_t>::max());
}

MediaTime overflowed(Wide sign) {
  return sign < 0 ? MediaTime::negativeInfinity() : MediaTime::positiveInfinity();
}

MediaTime numeric(Wide value, int32_t timescale, bool rounded) {
  if (!fitsInt64(value)) return overflowed(value);
  uint32_t flags = MediaTime::kValid | (rounded ? MediaTime::kHasBeenRounded : 0u);
  return MediaTime(static_cast<int64_t>(value), timescale, flags);
}

// +, - and the special values; `sign` is +1 for a sum and -1 for a difference.
MediaTime combine(const MediaTime& a, const MediaTime& b, int sign) {
  int ra = rank(a);
  int rb = rank(b);
  if (ra == 0 || rb == 0) return MediaTime::invalid();
  if (ra == 4 || rb == 4) return MediaTime::indefinite();
  // Map b's infinity through the sign, then resolve infinities.
  int infA = ra == 3 ? 1 : ra == 1 ? -1 : 0;
  int infB = (rb == 3 ? 1 : rb == 1 ? -1 : 0) * sign;
  if (infA != 0 && infB != 0 && infA != infB) return MediaTime::invalid();
  if (infA != 0) return overflowed(infA);
  if (infB != 0) return overflowed(infB);

  bool rounded = a.hasBeenRounded() || b.hasBeenRounded();
  if (a.timescale() == b.timescale()) {
    return numeric(static_cast<Wide>(a.value()) + sign * static_cast<Wide>(b.value()), a.timescale(),
                   rounded);
  }
  int64_t lcm = std::lcm(static_cast<int64_t>(a.timescale()), static_cast<int64_t>(b.timescale()));
  if (lcm <= std::numeric_limits<int32_t>::max()) {
    Wide va = static_cast<Wide>(a.value()) * (lcm / a.timescale());
    Wide vb = static_cast<Wide>(b.value()) * (lcm / b.timescale());
    return numeric(va + sign * vb, static_cast<int32_t>(lcm), rounded);
  }
  int32_t scale = std::max(a.timescale(), b.timescale());
  MediaTime ca = a.convertScale(scale);
  MediaTime cb = b.convertScale(scale);
  if (!ca.isNumeric() || !cb.isNumeric()) return combine(ca, cb, sign);
  return numeric(static_cast<Wide>(ca.value()) + sign * static_cast<Wide>(cb.value()), scale, true);
}

}  // namespace

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
  if (timescale <= 0) return invalid();
  return MediaTime(value, timescale, kValid);
}

MediaTime MediaTime::fromSeconds(double seconds, int32_t preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return invalid();
  if (std::isinf(seconds)) return seconds > 0 ? positiveInfinity() : negativeInfinity();
  long double scaled = static_cast<long double>(seconds) * preferredTimescale;
  long double nearest = std::round(scaled);
  if (nearest >= 9.2233720368547758e18L || nearest <= -9.2233720368547758e18L) {
    return seconds > 0 ? positiveInfinity() : negativeInfinity();
  }
  uint32_t flags = kValid | (nearest != scaled ? kHasBeenRounded : 0u);
  return MediaTime(static_cast<int64_t>(nearest), preferredTimescale, flags);
}

bool MediaTime::isNumeric() const { return isValid() && (m_flags & kKindFlags) == 0 && m_timescale > 0; }

double MediaTime::seconds() const {
  switch (rank(*this)) {
    case 1:
      return -std::numeric_limits<double>::infinity();
    case 2:
      return static_cast<double>(static_cast<long double>(m_value) / m_timescale);
    case 3:
      return std::numeric_limits<double>::infinity();
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

MediaTime MediaTime::convertScale(int32_t newTimescale) const {
  if (!isNumeric()) return *this;
  if (newTimescale <= 0) return invalid();
  if (newTimescale == m_timescale) return *this;
  bool inexact = false;
  Wide v = divideRounded(static_cast<Wide>(m_value) * newTimescale, m_timescale, &inexact);
  return numeric(v, newTimescale, inexact || hasBeenRounded());
}

MediaTime MediaTime::operator+(const MediaTime& other) const { return combine(*this, other, 1); }

MediaTime MediaTime::operator-(const MediaTime& other) const { return combine(*this, other, -1); }

MediaTime MediaTime::operator*(int32_t multiplier) const {
  switch (rank(*this)) {
    case 2:
      return numeric(static_cast<Wide>(m_value) * multiplier, m_timescale, hasBeenRounded());
    case 1:
    case 3:
      if (multiplier == 0) return invalid();
      return overflowed((rank(*this) == 3 ? 1 : -1) * (multiplier > 0 ? 1 : -1));
    case 4:
      return *this;
    default:
      return invalid();
  }
}

MediaTime MediaTime::multiplyByFloat64(double multiplier) const {
  if (std::isnan(multiplier)) return invalid();
  switch (rank(*this)) {
    case 2: {
      long double product = static_cast<long double>(m_value) * multiplier;
      if (std::isinf(product)) return overflowed(product > 0 ? 1 : -1);
      long double nearest = std::round(product);
      if (nearest >= 9.2233720368547758e18L || nearest <= -9.2233720368547758e18L) {
        return overflowed(nearest > 0 ? 1 : -1);
      }
      uint32_t flags = kValid | ((nearest != product || hasBeenRounded()) ? kHasBeenRounded : 0u);
      return MediaTime(static_cast<int64_t>(nearest), m_timescale, flags);
    }
    case 1:
    case 3:
      if (multiplier == 0.0) return invalid();
      return overflowed((rank(*this) == 3 ? 1 : -1) * (multiplier > 0 ? 1 : -1));
    case 4:
      return *this;
    default:
      return invalid();
  }
}

int MediaTime::compare(const MediaTime& a, const MediaTime& b) {
  int ra = rank(a);
  int rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra != 2) return 0;
  Wide left = static_cast<Wide>(a.value()) * b.timescale();
  Wide right = static_cast<Wide>(b.value()) * a.timescale();
  return left < right ? -1 : (left > right ? 1 : 0);
}

MediaTime MediaTime::minimum(const MediaTime& a, const MediaTime& b) {
  if (!a.isValid()) return b;
  if (!b.isValid()) return a;
  return compare(b, a) < 0 ? b : a;
}

MediaTime MediaTime::maximum(const MediaTime& a, const MediaTime& b) {
  if (!a.isValid()) return b;
  if (!b.isValid()) return a;
  return compare(b, a) > 0 ? b : a;
}

bool MediaTimeRange::isValid() const {
  return start.isValid() && duration.isValid() && !start.isIndefinite() && !duration.isIndefinite() &&
         MediaTime::compare(duration, MediaTime::zero()) >= 0;
}

bool MediaTimeRange::isEmpty() const { return isValid() && duration == MediaTime::zero(); }

bool MediaTimeRange::containsTime(const MediaTime& t) const {
  return isValid() && t.isValid() && t >= start && t < end();
}

}  // namespace platform::media
