#include "platform/archive/KeyedArchiver.h"

#include "platform/archive/ArchiveWriter.h"
#include "platform/archive/AtomicFile.h"

namespace platform::archive {

ArchiveResult<QByteArray> KeyedArchiver::archivedData(const ArchiveValue& root) {
  return ArchiveWriter().archive(root);
}

ArchiveResult<void> KeyedArchiver::archiveRootObjectToFile(const ArchiveValue& root, const QString& path) {
  auto data = archivedData(root);
  if (!data) return data.error();
  return writeFileAtomically(path, data.value());
}

}  // namespace platform::archive
