#include "capture/engine/VQCircularBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::media::EncodedSample;
using platform::media::MediaTime;

namespace {

EncodedSample sampleAt(int64_t n) {
  EncodedSample sample;
  sample.presentationTime = MediaTime(n, 60);
  return sample;
}

std::vector<int64_t> times(const std::vector<EncodedSample>& samples) {
  std::vector<int64_t> result;
  for (const auto& sample : samples) {
    result.push_back(sample.presentationTime.value());
  }
  return result;
}

}  // namespace

TEST(VQCircularBuffer, KeepsTheNewestElementsOldestFirst) {
  struct Case {
    qint64 capacity;
    int writes;
    qint64 count;
    std::vector<int64_t> contents;
  };
  const Case cases[] = {
      {3, 0, 0, {}},        {3, 2, 2, {0, 1}}, {3, 3, 3, {0, 1, 2}},  // exactly full: write order, no wrap
      {3, 5, 3, {2, 3, 4}},                                           // wrapped
      {3, 7, 3, {4, 5, 6}},                                           // wrapped more than once
      {1, 4, 1, {3}},       {0, 2, 1, {1}},                           // a capacity below 1 is taken as 1
  };
  for (const Case& c : cases) {
    VQCircularBuffer ring(c.capacity);
    for (int i = 0; i < c.writes; ++i) {
      ring.writeWithNewElement(sampleAt(i));
    }
    EXPECT_EQ(ring.count(), c.count) << c.capacity << "/" << c.writes;
    EXPECT_EQ(times(ring.readAll()), c.contents) << c.capacity << "/" << c.writes;
    EXPECT_EQ(times(ring.readAsNSArray()), c.contents) << c.capacity << "/" << c.writes;
  }
}

TEST(VQCircularBuffer, OverCapacityKeepsTheNewest1800) {
  VQCircularBuffer ring(1800);
  for (int i = 0; i < 2700; ++i) {  // 45 s at 60 frames per second
    ring.writeWithNewElement(sampleAt(i));
  }
  const auto all = times(ring.readAll());
  ASSERT_EQ(all.size(), 1800u);
  EXPECT_EQ(all.front(), 900);
  EXPECT_EQ(all.back(), 2699);
}

TEST(VQCircularBuffer, SnapshotsWhileWritingAreConsistentRuns) {
  VQCircularBuffer ring(64);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i) {
      ring.writeWithNewElement(sampleAt(i));
    }
    done = true;
  });
  int snapshots = 0;
  while (!done || snapshots == 0) {
    const auto snapshot = times(ring.readAsNSArray());
    ++snapshots;
    // A torn snapshot would show a gap or a step back somewhere.
    for (size_t i = 1; i < snapshot.size(); ++i) {
      ASSERT_EQ(snapshot[i], snapshot[i - 1] + 1) << "snapshot " << snapshots << " at " << i;
    }
    if (snapshot.size() == 64) {
      EXPECT_EQ(ring.count(), 64);
    }
  }
  writer.join();
}
