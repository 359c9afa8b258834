#include "platform/media/encode/SmallPages.h"

#include <sys/prctl.h>

#include <mutex>

namespace platform::media {

void keepSmallPages() {
  static std::once_flag once;
  // Only a saving: without it (an old kernel) the buffers are merely larger.
  std::call_once(once, [] { prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0); });
}

}  // namespace platform::media
