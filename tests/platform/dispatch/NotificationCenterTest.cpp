#include "platform/dispatch/Dispatch.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using platform::notify::Notification;
using platform::notify::NotificationCenter;

TEST(NotificationCenter, PostsAsynchronouslyOnTheMainThread) {
  NotificationCenter center;
  QObject observer;
  int received = 0;
  bool onMain = false;
  int poster = 0;
  center.addObserver(&observer, "Changed", [&](const Notification& n) {
    ++received;
    onMain = platform::dispatch::isMainThread();
    EXPECT_EQ(n.object, &poster);
    EXPECT_EQ(n.userInfo.value("k").toInt(), 7);
  });
  center.post("Changed", &poster, {{"k", 7}});
  center.post("Other");
  EXPECT_EQ(received, 0);
  ASSERT_TRUE(korva::test::waitUntil([&] { return received == 1; }));
  korva::test::drainEvents();
  EXPECT_EQ(received, 1);
  EXPECT_TRUE(onMain);
}

TEST(NotificationCenter, ObserverGoesAwayWhenDestroyedOrRemoved) {
  NotificationCenter center;
  int received = 0;
  auto observer = std::make_unique<QObject>();
  QObject second;
  center.addObserver(observer.get(), "N", [&](const Notification&) { ++received; });
  center.addObserver(&second, "N", [&](const Notification&) { received += 10; });
  center.post("N");
  observer.reset();  // destroyed while its notification is still queued
  center.removeObserver(&second, "N");
  korva::test::drainEvents();
  EXPECT_EQ(received, 0);
}

TEST(NotificationCenter, ObjectFilterMatchesOnlyThatPoster) {
  NotificationCenter center;
  QObject observer;
  int a = 0, b = 0, received = 0;
  center.addObserver(
      &observer, "N", [&](const Notification&) { ++received; }, &a);
  center.post("N", &b);
  center.post("N", &a);
  korva::test::drainEvents();
  EXPECT_EQ(received, 1);
}
