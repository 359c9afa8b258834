#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/DispatchLogging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <mutex>

namespace platform::dispatch {
namespace {

class MainQueue final : public Queue {
 public:
  void async(Block block) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      qCWarning(lcDispatch, "no application object; main-queue block dropped");
      return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
  }
  QString label() const override { return QStringLiteral("main"); }
};

class PoolQueue final : public Queue {
 public:
  PoolQueue(QString label, int threads, QThread::Priority priority)
      : m_label(std::move(label)), m_priority(priority) {
    m_pool.setMaxThreadCount(threads);
    m_pool.setObjectName(m_label);
    m_pool.setExpiryTimeout(30000);
  }
  ~PoolQueue() override { m_pool.waitForDone(); }

  void async(Block block) override {
    const QThread::Priority priority = m_priority;
    m_pool.start([priority, block = std::move(block)] {
      QThread::currentThread()->setPriority(priority);
      block();
    });
  }
  QString label() const override { return m_label; }
  void waitForDone() { m_pool.waitForDone(); }

 private:
  QString m_label;
  QThread::Priority m_priority;
  QThreadPool m_pool;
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

Queue& mainQueue() {
  static MainQueue queue;
  return queue;
}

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

}  // namespace platform::dispatch
