#include "platform/core/SingleInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using platform::SingleInstance;

struct Counted {
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> destroyed{0};
  Counted() { ++made; }
  ~Counted() { ++destroyed; }
  int value = 0;
};

std::unique_ptr<Counted> makeCounted() { return std::make_unique<Counted>(); }

TEST(SingleInstance, ThreadsAskingAtOnceShareOneInstance) {
  SingleInstance<Counted> holder;
  Counted::made = 0;
  std::atomic<bool> go{false};
  std::vector<Counted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &holder.get(makeCounted);
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Counted::made, 1);
  for (Counted* instance : seen) EXPECT_EQ(instance, seen.front());
}

TEST(SingleInstance, ResetDropsTheInstanceAndTheNextUseMakesAFreshOne) {
  SingleInstance<Counted> holder;
  Counted::made = 0;
  Counted::destroyed = 0;
  EXPECT_FALSE(holder.exists());
  holder.get(makeCounted).value = 7;
  EXPECT_TRUE(holder.exists());
  holder.reset();
  EXPECT_FALSE(holder.exists());
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_EQ(holder.get(makeCounted).value, 0);
  EXPECT_EQ(Counted::made, 2);
  holder.reset();
  holder.reset();  // nothing left to drop
  EXPECT_EQ(Counted::destroyed, 2);
}

// A destructor may ask its own holder again (a controller's windows may while they close): the instance
// is destroyed after the lock is let go, so that call makes a new instance instead of waiting for ever.
struct AsksAgainWhenDestroyed {
  static inline SingleInstance<AsksAgainWhenDestroyed>* holder = nullptr;
  static inline bool askAgain = true;
  ~AsksAgainWhenDestroyed() {
    if (std::exchange(askAgain, false)) {
      EXPECT_FALSE(holder->exists());
      holder->get([] { return std::make_unique<AsksAgainWhenDestroyed>(); });
    }
  }
};

TEST(SingleInstance, TheDroppedInstanceIsDestroyedOutsideTheLock) {
  SingleInstance<AsksAgainWhenDestroyed> holder;
  AsksAgainWhenDestroyed::holder = &holder;
  holder.get([] { return std::make_unique<AsksAgainWhenDestroyed>(); });
  holder.reset();
  EXPECT_FALSE(AsksAgainWhenDestroyed::askAgain);
  EXPECT_TRUE(holder.exists());
}

}  // namespace
