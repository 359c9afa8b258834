#include "platform/capture/ThreadLatency.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace platform::capture {
namespace {

// The kernel's struct sched_attr. Its own header redefines what the C library's <sched.h> declares,
// which the standard library's thread headers bring in first.
struct SchedulingAttributes {
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
  uint32_t sched_util_min;
  uint32_t sched_util_max;
};

}  // namespace

void requestShortTimeSlice() {
  thread_local bool asked = false;
  if (asked) {
    return;
  }
  asked = true;
  SchedulingAttributes attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 ||
      attributes.sched_policy != SCHED_OTHER) {
    return;
  }
  // The thread's work for one frame takes about a millisecond; the nice value stays as it is.
  attributes.size = sizeof attributes;
  attributes.sched_runtime = 1000000;
  // Kernels without the setting ignore it or refuse the call; either way the thread runs as before.
  syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace platform::capture
