#pragma once

namespace platform::capture {

// Asks the kernel to run the calling thread soon after it wakes: a short time slice for a thread that
// works in small bursts (Linux 6.12 and later take one from any thread, without privileges). Its share
// of the processor stays what it was. Does nothing where the kernel has no such setting, and nothing
// the second time on one thread.
void requestShortTimeSlice();

}  // namespace platform::capture
