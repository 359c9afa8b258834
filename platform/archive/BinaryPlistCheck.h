#pragma once

#include "platform/archive/ArchiveResult.h"

#include <QByteArray>

namespace platform::archive {

struct BinaryPlistLimits {
  int maxDepth = 64;  // containers inside containers
};

// Checks a binary property list before anything reads it: header, trailer, offset table, and every
// object the top reaches, once for each place in the file however many object numbers lead there:
// containers (sizes, references in range, no container inside itself, nesting), dictionary keys
// (strings) and leaves (a known kind whose bytes lie before the offset table). It takes time and memory
// in proportion to the list, however often its objects are referred to.
// A list that passes can be read where it lies (BinaryPlistReader) without further checks.
ArchiveResult<void> checkBinaryPlist(const QByteArray& data, const BinaryPlistLimits& limits = {});

}  // namespace platform::archive
