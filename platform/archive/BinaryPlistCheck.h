#pragma once

#include "platform/archive/ArchiveResult.h"

#include <QByteArray>

namespace platform::archive {

struct BinaryPlistLimits {
  int maxDepth = 64;  // containers inside containers
  // Nodes once shared references are expanded into a tree: this many, or as many as the list's
  // containers hold references (plus the top) where that is more. A list in which no container is
  // referred to twice expands to no more than that, so it passes whatever its size; only shared
  // containers can take a tree past it.
  quint64 maxNodes = 1'000'000;
};

// Checks the frame of a binary property list before it is parsed: header, trailer, offset table,
// container sizes and references, and the size of the tree the parser would build. A list whose
// containers refer to each other in a loop, nest too deeply, or expand (through shared references)
// into a tree larger than the list itself and the limit is refused, since the parser would recurse
// or allocate without bound. Leaf objects (strings, numbers, data) are left to the parser's own checks.
ArchiveResult<void> checkBinaryPlist(const QByteArray& data, const BinaryPlistLimits& limits = {});

}  // namespace platform::archive
