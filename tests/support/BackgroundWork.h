#pragma once

#include <chrono>

namespace korva::test {

// Waits until the background work the program has started is over: the global work queues are idle
// and every block that work posted to the main queue has run, with no main-queue block starting new
// work. The main loop runs meanwhile. Adds a test failure and returns false when the work does not
// end within the time-out. This is how a test knows that a second completion, or a late effect of
// cancelled work, would have come by now. Work that keeps posting to the main queue (a running
// capture or player) never settles: use it once such work has stopped.
[[nodiscard]] bool settleBackgroundWork(std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace korva::test
