#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

using namespace platform::dispatch;

TEST(Dispatch, MainQueueRunsLaterOnTheMainThreadInOrder) {
  std::vector<int> order;
  std::atomic<int> offMain{0};
  // Posted from a worker thread too: both land on the main thread.
  mainQueue().async([&] {
    order.push_back(1);
    offMain += isMainThread() ? 0 : 1;
  });
  globalQueue(Priority::Default).async([&] {
    mainQueue().async([&] {
      order.push_back(3);
      offMain += isMainThread() ? 0 : 1;
    });
  });
  mainQueue().async([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty()) << "async must never run before it returns";
  ASSERT_TRUE(korva::test::waitUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(offMain.load(), 0);
}

TEST(Dispatch, SerialQueueRunsOneAtATimeInOrder) {
  auto queue = makeSerialQueue("test.serial");
  EXPECT_EQ(queue->label(), "test.serial");
  std::mutex mutex;
  std::vector<int> seen;
  std::atomic<int> running{0};
  std::atomic<int> overlap{0};
  Semaphore done;
  for (int i = 0; i < 50; ++i) {
    queue->async([&, i] {
      if (running.fetch_add(1) != 0) ++overlap;
      QThread::usleep(100);
      {
        std::lock_guard lock(mutex);
        seen.push_back(i);
      }
      running.fetch_sub(1);
      if (i == 49) done.signal();
    });
  }
  ASSERT_TRUE(done.wait(10.0));
  EXPECT_EQ(overlap.load(), 0);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST(Dispatch, GlobalQueuesRunConcurrently) {
  Semaphore bothStarted;
  Semaphore release;
  for (int i = 0; i < 2; ++i) {
    globalQueue(Priority::High).async([&] {
      bothStarted.signal();
      release.wait(5.0);
    });
  }
  EXPECT_TRUE(bothStarted.wait(5.0));
  EXPECT_TRUE(bothStarted.wait(5.0));
  release.signal();
  release.signal();
  waitForGlobalQueues();
}

TEST(Dispatch, AfterWaitsAtLeastTheDelay) {
  QElapsedTimer timer;
  timer.start();
  qint64 ranAt = -1;
  after(0.2, mainQueue(), [&] { ranAt = timer.elapsed(); });
  ASSERT_TRUE(korva::test::waitUntil([&] { return ranAt >= 0; }));
  EXPECT_GE(ranAt, 190);
}

TEST(Semaphore, TimesOutWhenNotSignalledAndCountsSignals) {
  Semaphore semaphore(0);
  EXPECT_FALSE(semaphore.wait(0.05));
  semaphore.signal();
  semaphore.signal();
  EXPECT_TRUE(semaphore.wait(0.0));
  EXPECT_TRUE(semaphore.wait(0.0));
  EXPECT_FALSE(semaphore.wait(0.0));
}
