#include "platform/capture/ThreadLatency.h"

#include <linux/sched.h>
#include <linux/sched/types.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::capture {

void requestShortTimeSlice() {
  thread_local bool asked = false;
  if (asked) {
    return;
  }
  asked = true;
  sched_attr attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0 ||
      attributes.sched_policy != SCHED_NORMAL) {
    return;
  }
  // The thread's work for one frame takes about a millisecond; the nice value stays as it is.
  attributes.size = sizeof attributes;
  attributes.sched_runtime = 1000000;
  // Kernels without the setting ignore it or refuse the call; either way the thread runs as before.
  syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace platform::capture
