#pragma once

#include <plist/plist.h>

#include <memory>
#include <type_traits>

namespace platform::archive {

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Owns a libplist node tree (a node added to a container belongs to the container).
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

}  // namespace platform::archive
