#include "tests/support/BackgroundWork.h"

#include "platform/dispatch/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

namespace korva::test {

namespace {

// Counts the blocks the main queue runs (each one a queued call on the application object).
class MainQueueCounter final : public QObject {
 public:
  MainQueueCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~MainQueueCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
      ++count;
    }
    return false;
  }
};

}  // namespace

bool settleBackgroundWork(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto remaining = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  MainQueueCounter counter;
  for (;;) {
    const int before = counter.count;
    // The global queues run dry (on a helper thread: their work may need the main loop to finish).
    auto idle = std::make_shared<std::atomic<bool>>(false);
    std::thread waiter([idle] {
      platform::dispatch::waitForGlobalQueues();
      *idle = true;
    });
    if (!waitUntil([&] { return idle->load(); }, remaining())) {
      waiter.detach();
      ADD_FAILURE() << "the global work queues did not run dry";
      return false;
    }
    waiter.join();
    // A marker runs after every block posted before it.
    auto marker = std::make_shared<bool>(false);
    platform::dispatch::mainQueue().async([marker] { *marker = true; });
    if (!waitUntil([&] { return *marker; }, remaining())) {
      ADD_FAILURE() << "the main queue did not reach the marker";
      return false;
    }
    // Settled when the marker was the only main-queue block of this round: nothing ran there that
    // could have started new work after the queues ran dry.
    if (counter.count - before == 1) {
      return true;
    }
  }
}

}  // namespace korva::test
