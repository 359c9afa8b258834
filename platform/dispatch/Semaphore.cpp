#include "platform/dispatch/Semaphore.h"

#include <chrono>

namespace platform::dispatch {

Semaphore::Semaphore(long value) : m_value(value) {}

void Semaphore::signal() {
  // Notified under the lock: a waiter that finds the count raised may return and destroy the semaphore
  // as soon as the lock is free, and a notification still under way would then touch freed memory.
  std::lock_guard lock(m_mutex);
  ++m_value;
  m_condition.notify_one();
}

bool Semaphore::wait(std::optional<double> timeoutSeconds) {
  std::unique_lock lock(m_mutex);
  const auto ready = [this] { return m_value > 0; };
  if (timeoutSeconds) {
    const auto timeout = std::chrono::duration<double>(*timeoutSeconds);
    if (!m_condition.wait_for(lock, timeout, ready)) {
      return false;
    }
  } else {
    m_condition.wait(lock, ready);
  }
  --m_value;
  return true;
}

}  // namespace platform::dispatch
