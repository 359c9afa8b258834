/*
 * Serialises the root with ArchiveWriter, refuses a result above the unarchiver's byte limit, and
 * only then hands the bytes to the atomic file writer, so a file is never replaced by an archive
 * that could not be read back.
 */
#include "platform/archive/KeyedArchiver.h"

#include "platform/archive/ArchiveWriter.h"
#include "platform/archive/AtomicFile.h"
#include "platform/archive/KeyedUnarchiver.h"

namespace platform::archive {

ArchiveResult<QByteArray> KeyedArchiver::archivedData(const ArchiveValue& root) {
  auto data = ArchiveWriter().archive(root);
  // What could not be read back is not written: the file keeps its last readable contents.
  if (data && data.value().size() > KeyedUnarchiver::kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("The archive would be %1 bytes, more than the %2 an archive may have")
                            .arg(data.value().size())
                            .arg(KeyedUnarchiver::kMaxArchiveBytes)};
  return data;
}

ArchiveResult<void> KeyedArchiver::archiveRootObjectToFile(const ArchiveValue& root, const QString& path) {
  auto data = archivedData(root);
  // A serialising or size error stops here, before the file is touched.
  if (!data) return data.error();
  return writeFileAtomically(path, data.value());
}

}  // namespace platform::archive
