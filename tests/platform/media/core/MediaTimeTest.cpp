#include "platform/media/core/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::media::MediaTime;
using platform::media::MediaTimeRange;

TEST(MediaTime, SameInstantInDifferentTimescalesCompareEqual) {
  struct Case {
    MediaTime a;
    MediaTime b;
    int order;
  };
  const Case cases[] = {
      {MediaTime(1, 2), MediaTime(2, 4), 0},
      {MediaTime(1, 600), MediaTime(30, 18000), 0},
      {MediaTime(0, 1), MediaTime(0, 90000), 0},
      {MediaTime(1, 3), MediaTime(333, 1000), 1},  // no rounding in the comparison
      {MediaTime(-1, 2), MediaTime(1, 2), -1},
      {MediaTime(std::numeric_limits<int64_t>::max(), 1),
       MediaTime(std::numeric_limits<int64_t>::max() - 1, 1), 1},
      {MediaTime(std::numeric_limits<int64_t>::max(), 7), MediaTime(std::numeric_limits<int64_t>::max(), 9),
       1},
      {MediaTime::invalid(), MediaTime::zero(), -1},
      {MediaTime::invalid(), MediaTime::invalid(), 0},
      {MediaTime::positiveInfinity(), MediaTime(std::numeric_limits<int64_t>::max(), 1), 1},
      {MediaTime::negativeInfinity(), MediaTime(std::numeric_limits<int64_t>::min(), 1), -1},
      {MediaTime(5, 0, MediaTime::kValid), MediaTime::invalid(), 0},  // a zero timescale is no time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MediaTime::compare(c.a, c.b), c.order)
        << c.a.value() << "/" << c.a.timescale() << " vs " << c.b.value() << "/" << c.b.timescale();
    EXPECT_EQ(MediaTime::compare(c.b, c.a), -c.order);
  }
  EXPECT_TRUE(MediaTime(1, 600) == MediaTime(30, 18000));
  EXPECT_TRUE(MediaTime(1, 3) > MediaTime(333, 1000));
}

TEST(MediaTime, ArithmeticIsExactAcrossTimescales) {
  const MediaTime sum = MediaTime(1, 3) + MediaTime(1, 2);
  EXPECT_EQ(sum, MediaTime(5, 6));
  EXPECT_FALSE(sum.hasBeenRounded());
  EXPECT_EQ(MediaTime(3, 600) - MediaTime(1, 1000), MediaTime(12, 3000));
  EXPECT_EQ(MediaTime(7, 10) * 2, MediaTime(14, 10));
  EXPECT_EQ(MediaTime(7, 10) * -3, MediaTime(-21, 10));
  // Timescales whose common multiple does not fit in 32 bits: the larger one, rounded.
  const MediaTime mixed = MediaTime(1, 2147483647) + MediaTime(1, 2147483646);
  EXPECT_TRUE(mixed.isNumeric());
  EXPECT_TRUE(mixed.hasBeenRounded());
  EXPECT_NEAR(mixed.seconds(), 2.0 / 2147483646.5, 1e-15);
  // Overflow saturates to infinity instead of wrapping.
  EXPECT_TRUE((MediaTime(std::numeric_limits<int64_t>::max(), 1) + MediaTime(1, 1)).isPositiveInfinity());
  EXPECT_TRUE((MediaTime(std::numeric_limits<int64_t>::max() / 2 + 1, 1) * 2).isPositiveInfinity());
}

TEST(MediaTime, SpecialValuesPropagate) {
  EXPECT_FALSE((MediaTime::invalid() + MediaTime(1, 1)).isValid());
  EXPECT_FALSE((MediaTime(1, 1) - MediaTime::invalid()).isValid());
  EXPECT_TRUE((MediaTime::positiveInfinity() + MediaTime(1, 1)).isPositiveInfinity());
  EXPECT_TRUE((MediaTime(1, 1) - MediaTime::positiveInfinity()).isNegativeInfinity());
  EXPECT_FALSE((MediaTime::positiveInfinity() - MediaTime::positiveInfinity()).isValid());
  EXPECT_TRUE((MediaTime::positiveInfinity() * -2).isNegativeInfinity());
  EXPECT_FALSE(MediaTime::invalid().multiplyByFloat64(2.0).isValid());
  EXPECT_FALSE(MediaTime(1, 1).multiplyByFloat64(std::nan("")).isValid());
  EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
  EXPECT_EQ(MediaTime::positiveInfinity().seconds(), std::numeric_limits<double>::infinity());
  EXPECT_FALSE(MediaTime::make(1, 0).isValid());
  EXPECT_FALSE(MediaTime::make(1, -5).isValid());
}

TEST(MediaTime, SecondsConversions) {
  const MediaTime t = MediaTime::fromSeconds(3.35, 600);
  EXPECT_EQ(t.value(), 2010);
  EXPECT_EQ(t.timescale(), 600);
  EXPECT_FALSE(MediaTime::fromSeconds(0.25, 600).hasBeenRounded());
  EXPECT_DOUBLE_EQ(t.seconds(), 3.35);
  EXPECT_TRUE(MediaTime::fromSeconds(1.0 / 3.0, 600).hasBeenRounded());
  EXPECT_EQ(MediaTime::fromSeconds(-0.5, 10), MediaTime(-5, 10));
  EXPECT_FALSE(MediaTime::fromSeconds(std::nan(""), 600).isValid());
  EXPECT_TRUE(MediaTime::fromSeconds(1e300, 600).isPositiveInfinity());
  EXPECT_FALSE(MediaTime::fromSeconds(1.0, 0).isValid());

  const MediaTime scaled = MediaTime(10, 30).multiplyByFloat64(1.5);
  EXPECT_EQ(scaled, MediaTime(15, 30));
  EXPECT_EQ(MediaTime(1, 3).convertScale(600), MediaTime(200, 600));
  EXPECT_TRUE(MediaTime(1, 7).convertScale(10).hasBeenRounded());
  EXPECT_EQ(MediaTime(-5, 10).convertScale(4), MediaTime(-2, 4));  // -2.0 exactly
  EXPECT_EQ(MediaTime(-3, 4).convertScale(2).value(), -2);         // half rounds away from zero
}

TEST(MediaTimeRange, EndsAndContainment) {
  const auto range = MediaTimeRange::fromStartEnd(MediaTime(1, 2), MediaTime(3, 2));
  EXPECT_EQ(range.duration, MediaTime(1, 1));
  EXPECT_EQ(range.end(), MediaTime(3, 2));
  EXPECT_TRUE(range.containsTime(MediaTime(1, 2)));
  EXPECT_TRUE(range.containsTime(MediaTime(899, 600)));
  EXPECT_FALSE(range.containsTime(MediaTime(3, 2)));
  EXPECT_FALSE(MediaTimeRange::fromStartEnd(MediaTime(2, 1), MediaTime(1, 1)).isValid());
  EXPECT_TRUE(MediaTimeRange::zero().isEmpty());
  EXPECT_FALSE(MediaTimeRange::invalid().isValid());
}
