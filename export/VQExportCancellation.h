#pragma once

#include <functional>
#include <mutex>

// Lets the caller of an export stop it: the work stops at its next step (between stages, or before
// the next frame of the render), its temporary files are removed, and the completion reports that it
// was cancelled. Any thread.
class VQExportCancellation {
 public:
  void cancel() {
    std::function<void()> stop;
    {
      std::lock_guard lock(m_mutex);
      m_cancelled = true;
      stop = m_stop;
    }
    if (stop) {
      stop();
    }
  }

  bool isCancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
  }

  // What stops the running stage; called at once when the export is already cancelled. Empty: none.
  void setStop(std::function<void()> stop) {
    bool now = false;
    {
      std::lock_guard lock(m_mutex);
      m_stop = stop;
      now = m_cancelled;
    }
    if (now && stop) {
      stop();
    }
  }

 private:
  mutable std::mutex m_mutex;
  bool m_cancelled = false;
  std::function<void()> m_stop;
};
