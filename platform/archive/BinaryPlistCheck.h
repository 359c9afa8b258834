#pragma once

#include "platform/archive/ArchiveResult.h"

#include <QByteArray>

namespace platform::archive {

struct BinaryPlistLimits {
  int maxDepth = 64;             // containers inside containers
  quint64 maxNodes = 1'000'000;  // nodes once shared references are expanded into a tree
};

// Checks the frame of a binary property list before it is parsed: header, trailer, offset table,
// container sizes and references, and the size of the tree the parser would build. A list whose
// containers refer to each other in a loop, nest too deeply, or expand (through shared references)
// into an enormous tree is refused, since the parser would recurse or allocate without bound.
// Leaf objects (strings, numbers, data) are left to the parser's own checks.
ArchiveResult<void> checkBinaryPlist(const QByteArray& data, const BinaryPlistLimits& limits = {});

}  // namespace platform::archive
