#pragma once

// Exact rational media time (value / timescale seconds) and time ranges.
//
// Times with different timescales that name the same instant compare equal (1/2 == 2/4,
// 1/600 == 30/18000). Arithmetic keeps exactness where it can: sums and differences use the
// least common multiple of the two timescales when it fits in 32 bits, otherwise the larger
// timescale with rounding (and kHasBeenRounded set). An invalid operand makes an invalid result;
// infinities propagate as one expects (+inf - +inf is invalid).

#include <cstdint>
#ifndef Q_MOC_RUN  // Qt's meta-object compiler cannot parse <compare>; classes with signals include this
                   // header
#include <compare>
#endif

namespace platform::media {

class MediaTime {
 public:
  enum Flag : uint32_t {
    kValid = 1u << 0,
    kHasBeenRounded = 1u << 1,
    kPositiveInfinity = 1u << 2,
    kNegativeInfinity = 1u << 3,
    kIndefinite = 1u << 4,
  };

  // The default time is invalid (all zero), like an unset time.
  constexpr MediaTime() = default;
  constexpr MediaTime(int64_t value, int32_t timescale, uint32_t flags = kValid, int64_t epoch = 0)
      : m_value(value), m_timescale(timescale), m_flags(flags), m_epoch(epoch) {}

  // A valid time of `value` / `timescale` seconds; a timescale <= 0 gives invalid().
  static MediaTime make(int64_t value, int32_t timescale);
  // The nearest time to `seconds` at `preferredTimescale`; NaN gives invalid(), huge values infinity.
  static MediaTime fromSeconds(double seconds, int32_t preferredTimescale);

  static constexpr MediaTime zero() { return MediaTime(0, 1, kValid); }
  static constexpr MediaTime invalid() { return MediaTime(); }
  static constexpr MediaTime positiveInfinity() { return MediaTime(0, 0, kValid | kPositiveInfinity); }
  static constexpr MediaTime negativeInfinity() { return MediaTime(0, 0, kValid | kNegativeInfinity); }
  static constexpr MediaTime indefinite() { return MediaTime(0, 0, kValid | kIndefinite); }

  int64_t value() const { return m_value; }
  int32_t timescale() const { return m_timescale; }
  uint32_t flags() const { return m_flags; }
  int64_t epoch() const { return m_epoch; }

  bool isValid() const { return (m_flags & kValid) != 0; }
  bool isNumeric() const;  // valid and finite
  bool isPositiveInfinity() const { return isValid() && (m_flags & kPositiveInfinity) != 0; }
  bool isNegativeInfinity() const { return isValid() && (m_flags & kNegativeInfinity) != 0; }
  bool isIndefinite() const { return isValid() && (m_flags & kIndefinite) != 0; }
  bool hasBeenRounded() const { return (m_flags & kHasBeenRounded) != 0; }

  // Seconds as a double: NaN when invalid or indefinite, +/-inf for the infinities.
  double seconds() const;
  // The same instant at another timescale, rounded to nearest (kHasBeenRounded when inexact).
  MediaTime convertScale(int32_t newTimescale) const;

  MediaTime operator+(const MediaTime& other) const;
  MediaTime operator-(const MediaTime& other) const;
  MediaTime operator*(int32_t multiplier) const;
  MediaTime multiplyByFloat64(double multiplier) const;

  // Total order like the media frameworks': invalid < -inf < numeric < +inf < indefinite;
  // numeric times are compared exactly across timescales.
  static int compare(const MediaTime& a, const MediaTime& b);
  friend bool operator==(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const MediaTime& a, const MediaTime& b) {
    return compare(a, b) <=> 0;
  }

  static MediaTime minimum(const MediaTime& a, const MediaTime& b);
  static MediaTime maximum(const MediaTime& a, const MediaTime& b);

 private:
  int64_t m_value = 0;
  int32_t m_timescale = 0;
  uint32_t m_flags = 0;
  int64_t m_epoch = 0;
};

struct MediaTimeRange {
  MediaTime start;
  MediaTime duration;

  static MediaTimeRange fromStartEnd(const MediaTime& start, const MediaTime& end) {
    return {start, end - start};
  }
  static MediaTimeRange zero() { return {MediaTime::zero(), MediaTime::zero()}; }
  static MediaTimeRange invalid() { return {MediaTime::invalid(), MediaTime::invalid()}; }

  MediaTime end() const { return start + duration; }
  bool isValid() const;  // both times valid and a non-negative duration
  bool isEmpty() const;  // valid with a zero duration
  // start <= t < end
  bool containsTime(const MediaTime& t) const;

  friend bool operator==(const MediaTimeRange& a, const MediaTimeRange& b) {
    return a.start == b.start && a.duration == b.duration;
  }
};

}  // namespace platform::media
