#include "export/VQRunningExports.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>

VQRunningExports& VQRunningExports::shared() {
  static VQRunningExports* exports = new VQRunningExports;  // used by work that may outlive main's locals
  return *exports;
}

void VQRunningExports::add(const std::shared_ptr<VQExportCancellation>& cancellation) {
  if (!cancellation) {
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (!m_stopping) {
      std::erase_if(m_exports, [](const auto& running) { return running.expired(); });
      m_exports.push_back(cancellation);
      return;
    }
  }
  cancellation->cancel();
}

void VQRunningExports::stopAll() {
  std::vector<std::weak_ptr<VQExportCancellation>> running;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    running.swap(m_exports);
  }
  // Outside the lock: a cancellation calls into the export it stops.
  for (const auto& weak : running) {
    if (auto cancellation = weak.lock()) {
      cancellation->cancel();
    }
  }
}

bool VQRunningExports::isStopping() const {
  std::lock_guard lock(m_mutex);
  return m_stopping;
}

bool VQRunningExports::stopAllAndWait(std::chrono::milliseconds timeout) {
  stopAll();
  return platform::dispatch::waitForGlobalQueues(timeout);
}
