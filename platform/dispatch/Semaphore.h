#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform::dispatch {

// A counting semaphore with an optional time-out on wait.
class Semaphore {
 public:
  explicit Semaphore(long value = 0);

  void signal();
  // Returns false when the time-out passed before the semaphore was signalled.
  bool wait(std::optional<double> timeoutSeconds = std::nullopt);

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  long m_value;
};

}  // namespace platform::dispatch
