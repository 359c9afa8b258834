#pragma once

#include "platform/archive/ArchiveReadLimits.h"
#include "platform/archive/ArchiveResult.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/ClassRegistry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::archive {

// What an archive decoded to. `problems` lists every object that had to be left out (unknown class,
// value of the wrong type, damaged reference, cycle ...); the objects around it were kept. A caller
// that rewrites the file should keep a copy of the original first when problems is not empty.
struct DecodedArchive {
  ArchiveValue root;
  QStringList problems;
};

// Reads keyed archives written by KeyedArchiver (and others of the same form). Damaged or foreign
// input yields an error or problems, never a crash: sizes, nesting and references are checked
// before anything is built, and objects are rebuilt without unbounded recursion.
//
//   auto decoded = KeyedUnarchiver::unarchiveObjectWithFile(path);
//   if (!decoded) { keep the file aside; start empty; }
//   for (const ArchiveValue& item : decoded.value().root.toArray())
//     if (auto recording = item.toObjectOfClass<VQRecording>()) ...
class KeyedUnarchiver {
 public:
  static constexpr qint64 kMaxArchiveBytes = 64 * 1024 * 1024;

  // `limits` bounds what the archive may make (tests give smaller ones).
  static ArchiveResult<DecodedArchive> unarchiveObjectWithData(
      const QByteArray& data, const ClassRegistry& registry = ClassRegistry::shared(),
      const ArchiveReadLimits& limits = {});
  static ArchiveResult<DecodedArchive> unarchiveObjectWithFile(
      const QString& path, const ClassRegistry& registry = ClassRegistry::shared());
};

}  // namespace platform::archive
