#include "captions/model/VQEditChanges.h"

#include <mutex>

namespace {

struct Handler {
  std::mutex mutex;
  std::function<void()> function;
};

// Never destroyed: the library's single instance may let go of its handler during exit, after the
// statics of this file would be gone.
Handler& handler() {
  static Handler* const shared = new Handler();
  return *shared;
}

}  // namespace

void VQEditChanges::setHandler(std::function<void()> function) {
  Handler& current = handler();
  std::lock_guard lock(current.mutex);
  current.function = std::move(function);
}

void VQEditChanges::noteChange() {
  Handler& current = handler();
  std::function<void()> function;
  {
    std::lock_guard lock(current.mutex);
    function = current.function;
  }
  if (function) function();
}
