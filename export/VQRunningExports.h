#pragma once

#include "export/VQExportCancellation.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

// Every export running in the process, so that quitting can stop them: each operation of the export
// engine registers its cancellation here when it starts. Any thread.
class VQRunningExports {
 public:
  static VQRunningExports& shared();

  // Registers a running export; one that starts after stopAll is cancelled at once.
  void add(const std::shared_ptr<VQExportCancellation>& cancellation);
  // Cancels every running export and every one started later.
  void stopAll();
  bool isStopping() const;

  // For quitting: stopAll, then waits until the background work has ended (every block of the global
  // queues, where exports run, has finished), at most `timeout`. False when some still runs then.
  bool stopAllAndWait(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex m_mutex;
  bool m_stopping = false;
  std::vector<std::weak_ptr<VQExportCancellation>> m_exports;
};
