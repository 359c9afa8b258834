#pragma once

#include "platform/archive/ArchiveResult.h"
#include "platform/archive/ArchiveValue.h"

#include <QByteArray>
#include <QString>

namespace platform::archive {

// Writes an object graph as a keyed archive in binary property-list form:
//   { "$archiver": "NSKeyedArchiver", "$version": 100000, "$top": { "root": UID },
//     "$objects": [ "$null", ... ] }
// Each registered object becomes a record with "$class" pointing at a class record
// { "$classname", "$classes" }; an object reached twice is stored once.
//
//   auto list = ArchiveValue::array({recordingA, recordingB}, Mutability::Mutable);
//   auto written = KeyedArchiver::archiveRootObjectToFile(list, path);
//   if (!written) log(written.error().message);
class KeyedArchiver {
 public:
  // Fails (TooLarge) for an archive larger than KeyedUnarchiver reads.
  static ArchiveResult<QByteArray> archivedData(const ArchiveValue& root);

  // Writes the archive atomically: a crash mid-write leaves the previous file intact.
  static ArchiveResult<void> archiveRootObjectToFile(const ArchiveValue& root, const QString& path);
};

}  // namespace platform::archive
