#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Work queues in the shape the program's classes expect: the main queue (the Qt main thread),
// concurrent global queues by priority, named serial queues and delayed work.
namespace platform::dispatch {

using Block = std::function<void()>;

enum class Priority { High, Default, Low, UserInitiated };

class Queue {
 public:
  virtual ~Queue() = default;
  // Runs the block later on this queue; never runs it before returning.
  virtual void async(Block block) = 0;
  virtual QString label() const = 0;
};

// The Qt main thread's event loop. Blocks posted from any thread run there in posting order.
Queue& mainQueue();
bool isMainThread();

// Concurrent queues shared by the whole process, one per priority.
Queue& globalQueue(Priority priority);

// A queue that runs its blocks one at a time, in order, on a worker thread of its own.
// Destroying it lets queued blocks finish first.
std::shared_ptr<Queue> makeSerialQueue(const QString& label);

// Runs the block on the queue once the delay has passed. The queue must outlive the delay.
void after(double seconds, Queue& queue, Block block);

// Waits (off the main thread) until every block already queued on a global queue has finished.
// Meant for an orderly shutdown and for tests.
void waitForGlobalQueues();
// The same, giving up after `timeout`: true when every block had finished by then.
bool waitForGlobalQueues(std::chrono::milliseconds timeout);

}  // namespace platform::dispatch
