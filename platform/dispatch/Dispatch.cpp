#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/DispatchLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

namespace platform::dispatch {
namespace {

// The blocks wait in a list of the queue's own, under its own lock; Qt's event loop and thread pool only
// carry a wake-up that runs the oldest block. So the hand-over from poster to block, and from one block
// of a serial queue to the next, goes through a lock that every tool sees (ThreadSanitizer cannot see
// the locks inside Qt's library), with no copy of the block made on the way.
class BlockList {
 public:
  void push(Block block) {
    std::lock_guard lock(m_mutex);
    m_blocks.push_back(std::move(block));
  }
  // Runs the oldest block, then marks it finished under the lock, for whoever takes the lock next.
  void runOldest() {
    Block block;
    {
      std::lock_guard lock(m_mutex);
      if (m_blocks.empty()) {
        return;
      }
      block = std::move(m_blocks.front());
      m_blocks.pop_front();
    }
    block();
    block = nullptr;
    std::lock_guard lock(m_mutex);
  }
  // Takes the lock once more: every block counted as finished happens before what the caller does next.
  void joinFinished() { std::lock_guard lock(m_mutex); }

 private:
  std::mutex m_mutex;
  std::deque<Block> m_blocks;
};

class MainQueue final : public Queue {
 public:
  void async(Block block) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      qCWarning(lcDispatch, "no application object; main-queue block dropped");
      return;
    }
    m_blocks.push(std::move(block));
    QMetaObject::invokeMethod(app, &MainQueue::runOldest, Qt::QueuedConnection);
  }
  QString label() const override { return QStringLiteral("main"); }

 private:
  static void runOldest();
  BlockList m_blocks;
};

MainQueue& theMainQueue() {
  // Created once and never destroyed, like the global queues.
  static MainQueue* queue = new MainQueue;
  return *queue;
}

void MainQueue::runOldest() { theMainQueue().m_blocks.runOldest(); }

class PoolQueue final : public Queue {
 public:
  PoolQueue(QString label, int threads, QThread::Priority priority)
      : m_label(std::move(label)), m_priority(priority) {
    m_pool.setMaxThreadCount(threads);
    m_pool.setObjectName(m_label);
    m_pool.setExpiryTimeout(30000);
  }
  ~PoolQueue() override { waitForDone(); }

  void async(Block block) override {
    m_blocks.push(std::move(block));
    m_pool.start([this] {
      // Set once per thread: setting it again would also undo what a block asked of the kernel for
      // its thread (a short time slice), and costs two system calls a block.
      if (QThread* thread = QThread::currentThread(); thread->priority() != m_priority) {
        thread->setPriority(m_priority);
      }
      m_blocks.runOldest();
    });
  }
  QString label() const override { return m_label; }
  void waitForDone() {
    m_pool.waitForDone();
    m_blocks.joinFinished();
  }
  bool waitForDone(QDeadlineTimer deadline) {
    if (!m_pool.waitForDone(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())))) {
      return false;
    }
    m_blocks.joinFinished();
    return true;
  }

 private:
  QString m_label;
  QThread::Priority m_priority;
  BlockList m_blocks;
  QThreadPool m_pool;  // last: destroyed first, once its threads are done with the blocks
};

int globalThreads() { return std::max(4, QThread::idealThreadCount() * 2); }

std::array<PoolQueue*, 4>& globalQueues() {
  // Created once and never destroyed: blocks may still be queued while the process exits.
  static std::array<PoolQueue*, 4> queues = {
      new PoolQueue("global.high", globalThreads(), QThread::HighPriority),
      new PoolQueue("global.default", globalThreads(), QThread::NormalPriority),
      new PoolQueue("global.low", globalThreads(), QThread::LowPriority),
      new PoolQueue("global.user-initiated", globalThreads(), QThread::HighPriority),
  };
  return queues;
}

}  // namespace

Queue& mainQueue() { return theMainQueue(); }

bool isMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

Queue& globalQueue(Priority priority) { return *globalQueues()[static_cast<size_t>(priority)]; }

std::shared_ptr<Queue> makeSerialQueue(const QString& label) {
  return std::make_shared<PoolQueue>(label, 1, QThread::NormalPriority);
}

void after(double seconds, Queue& queue, Block block) {
  const int ms = seconds <= 0 ? 0 : static_cast<int>(seconds * 1000.0 + 0.5);
  Queue* target = &queue;
  mainQueue().async([ms, target, block = std::move(block)]() mutable {
    QTimer::singleShot(ms, QCoreApplication::instance(),
                       [target, block = std::move(block)]() mutable { target->async(std::move(block)); });
  });
}

void waitForGlobalQueues() {
  for (PoolQueue* queue : globalQueues()) {
    queue->waitForDone();
  }
}

bool waitForGlobalQueues(std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  for (PoolQueue* queue : globalQueues()) {
    if (!queue->waitForDone(deadline)) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::dispatch
