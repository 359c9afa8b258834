/*
 * Times when the library is saved. The timers live in a Shared object that the autosave owns, and
 * dispatched blocks reach it only through weak pointers. A timer that fires after the owner is
 * gone therefore does nothing. changed() stamps the time of the last change and keeps at most one
 * quiet-period timer; failed() keeps at most one retry timer with a growing delay. run() counts
 * the saves under way under the mutex, so the destructor can withdraw the save and wait for them
 * to end.
 */
#include "app/library/VQLibraryAutosave.h"

#include "captions/model/VQEditChanges.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A steady clock, so changing the wall clock cannot stretch or cut short a quiet period.
qint64 nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

platform::dispatch::Queue& saveQueue() {
  return platform::dispatch::globalQueue(platform::dispatch::Priority::Low);
}

}  // namespace

struct VQLibraryAutosave::Shared : std::enable_shared_from_this<Shared> {
  std::atomic<qint64> lastChange{0};
  std::atomic<bool> waiting{false};  // a quiet period is being timed

  std::atomic<bool> unsaved{false};         // the last save failed
  std::atomic<bool> retryScheduled{false};  // a save after that failure is being timed
  std::atomic<double> retryDelay{kQuietSeconds};

  std::mutex mutex;
  std::condition_variable saveEnded;
  std::function<void()> save;  // empty once the owner is gone
  int savesRunning = 0;

  void changed() {
    lastChange = nowNanoseconds();
    // Only the change that starts a period arms a timer. Later changes just move lastChange, and
    // the timer re-arms itself when it fires.
    if (!waiting.exchange(true)) waitForQuiet(kQuietSeconds);
  }

  void waitForQuiet(double seconds) {
    std::weak_ptr<Shared> weak = weak_from_this();
    platform::dispatch::after(seconds, saveQueue(), [weak] {
      if (auto shared = weak.lock()) shared->quietPeriodEnded();
    });
  }

  void quietPeriodEnded() {
    // For example, a change at 0 s and another at 1.5 s: the timer fires at 2.0 s with quietFor
    // 0.5, so it waits 1.5 s more. At 3.5 s the quiet has lasted 2.0 s and the save runs.
    const double quietFor = double(nowNanoseconds() - lastChange) / 1e9;
    if (quietFor < kQuietSeconds) {
      waitForQuiet(kQuietSeconds - quietFor);
      return;
    }
    // A change from here on times a new quiet period, and so a later save of its own.
    waiting = false;
    run();
  }

  void failed() {
    unsaved = true;
    if (retryScheduled.exchange(true)) return;
    const double delay = retryDelay;
    // Starting from kQuietSeconds, the delays run 2, 4, 8, 10, 10 seconds, capped at
    // kRetrySeconds.
    retryDelay = std::min(delay * 2, kRetrySeconds);
    std::weak_ptr<Shared> weak = weak_from_this();
    platform::dispatch::after(delay, saveQueue(), [weak] {
      auto shared = weak.lock();
      if (!shared) return;
      shared->retryScheduled = false;
      // A later save may have succeeded meanwhile; one that fails again times the next try.
      if (shared->unsaved) shared->run();
    });
  }

  void succeeded() {
    unsaved = false;
    // The next failure starts the back-off again from the shortest delay.
    retryDelay = kQuietSeconds;
  }

  void run() {
    std::function<void()> body;
    {
      std::lock_guard lock(mutex);
      if (!save) return;
      body = save;
      // The save function is copied and the count raised under the lock, but the save runs outside
      // it. The destructor can then clear save without waiting for the mutex, while still waiting
      // on the count.
      ++savesRunning;
    }
    body();
    std::lock_guard lock(mutex);
    --savesRunning;
    saveEnded.notify_all();
  }
};

VQLibraryAutosave::VQLibraryAutosave(std::function<void()> save) : m_shared(std::make_shared<Shared>()) {
  m_shared->save = std::move(save);
  std::weak_ptr<Shared> weak = m_shared;
  VQEditChanges::setHandler([weak] {
    if (auto shared = weak.lock()) shared->changed();
  });
}

VQLibraryAutosave::~VQLibraryAutosave() {
  // Order matters: stop new change reports first, then empty save so pending timers find nothing
  // to run, then wait for saves already running.
  VQEditChanges::setHandler(nullptr);
  std::unique_lock lock(m_shared->mutex);
  m_shared->save = nullptr;
  m_shared->saveEnded.wait(lock, [this] { return m_shared->savesRunning == 0; });
}

void VQLibraryAutosave::editChanged() { m_shared->changed(); }

void VQLibraryAutosave::saveFailed() { m_shared->failed(); }

void VQLibraryAutosave::saveSucceeded() { m_shared->succeeded(); }

// This does not cancel a quiet period already being timed; that period still ends in a save of its
// own.
void VQLibraryAutosave::saveSoon() {
  std::weak_ptr<Shared> weak = m_shared;
  saveQueue().async([weak] {
    if (auto shared = weak.lock()) shared->run();
  });
}
