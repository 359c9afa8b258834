#pragma once

#include <QtGlobal>

namespace platform::archive {

// What reading one archive may make, whatever its references: past any of these the archive is
// refused whole. The defaults bound a start to some hundreds of megabytes (see ArchiveReader).
struct ArchiveReadLimits {
  quint64 maxObjects = 1'000'000;   // objects built
  quint64 maxElements = 1'000'000;  // items of the arrays and dictionaries built, and class names read
  // Text and data copied out of the file, counted as the bytes they take there (a copy of ASCII text
  // takes twice that): as much as the largest file holds, so that no archive under the file cap that
  // copies each text once is refused.
  quint64 maxCopiedBytes = 64 << 20;
};

}  // namespace platform::archive
