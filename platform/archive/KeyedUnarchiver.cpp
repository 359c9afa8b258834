/*
 * Reads a keyed archive. After a size cap, BinaryPlistReader checks the frame; the top dictionary
 * must then hold the expected archiver name and version, a non-empty object list and a root UID,
 * each of the right type. ArchiveReader resolves the root from the object list under the given
 * limits. Running out of a limit is reported as TooLarge before any decoding problem, and the
 * problems met along the way travel with a successful result. The file entry point only reads the
 * bytes and hands them on.
 */
#include "platform/archive/KeyedUnarchiver.h"

#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/BinaryPlistReader.h"

#include <QFile>

#include <algorithm>

namespace platform::archive {

namespace {

ArchiveError notKeyedArchive(const QString& why) {
  return {ArchiveErrorCode::NotAKeyedArchive, QStringLiteral("Not a keyed archive: %1").arg(why)};
}

// A missing key and a key holding another type both give nullopt, so callers report one error for
// both.
std::optional<BinaryPlistReader::Object> entry(const BinaryPlistReader& list, BinaryPlistReader::Object dict,
                                               const QString& key, PlistType type) {
  const auto node = list.valueForKey(dict, key);
  return node && list.type(*node) == type ? node : std::nullopt;
}

}  // namespace

ArchiveResult<DecodedArchive> KeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data,
                                                                       const ClassRegistry& registry,
                                                                       const ArchiveReadLimits& limits) {
  // Checked before opening, so an oversize buffer is never parsed.
  if (data.size() > kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("The archive is larger than %1 bytes").arg(kMaxArchiveBytes)};
  const auto opened = BinaryPlistReader::open(data);
  if (!opened) return opened.error();
  const BinaryPlistReader& list = opened.value();
  const BinaryPlistReader::Object top = list.top();
  if (list.type(top) != PlistType::Dictionary)
    return notKeyedArchive(QStringLiteral("the top level is not a dictionary"));

  const auto archiver = entry(list, top, format::kArchiverKey, PlistType::String);
  // stringEquals compares in place, so an unexpected archiver string is not copied just to be
  // refused.
  if (!archiver || !list.stringEquals(*archiver, format::kArchiverName))
    return notKeyedArchive(QStringLiteral("unknown archiver"));
  const auto version = entry(list, top, format::kVersionKey, PlistType::Integer);
  if (!version || list.integer(*version) != qint64(format::kVersion))
    return notKeyedArchive(QStringLiteral("unknown version"));
  const auto objects = entry(list, top, format::kObjectsKey, PlistType::Array);
  // An empty object list is refused just as a missing one is.
  if (!objects || list.count(*objects) == 0) return notKeyedArchive(QStringLiteral("no object list"));
  const auto topEntries = entry(list, top, format::kTopKey, PlistType::Dictionary);
  // Without a "$top" dictionary the root look-up is skipped and falls to the same no-root error.
  const auto rootRef = topEntries ? entry(list, *topEntries, format::kRootKey, PlistType::Uid) : std::nullopt;
  if (!rootRef) return notKeyedArchive(QStringLiteral("no root object"));

  ArchiveReader reader(list, *objects, registry, limits);
  std::optional<ArchiveValue> root = reader.resolve(*rootRef);
  // Checked before the root, so hitting a limit is reported as TooLarge rather than as a bad root.
  if (reader.exhausted())
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("The archive holds more than %1 objects, %2 references in lists or "
                                       "%3 MiB of text and data")
                            .arg(limits.maxObjects)
                            .arg(limits.maxElements)
                            .arg(limits.maxCopiedBytes >> 20)};
  // A null root is accepted only when the root UID is 0; a null decoded from any other UID means
  // that record could not be rebuilt.
  if (!root || (root->isNull() && list.uid(*rootRef) != 0)) {
    const QString why = reader.problems().join(QStringLiteral("; "));
    return ArchiveError{ArchiveErrorCode::BadRoot,
                        QStringLiteral("The root object could not be read: %1").arg(why)};
  }
  return DecodedArchive{std::move(*root), reader.problems()};
}

ArchiveResult<DecodedArchive> KeyedUnarchiver::unarchiveObjectWithFile(const QString& path,
                                                                       const ClassRegistry& registry) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return ArchiveError{ArchiveErrorCode::FileUnreadable,
                        QStringLiteral("Could not open %1: %2").arg(path, file.errorString())};
  // The size the file reports is checked first, so a large file is refused without being read.
  if (file.size() > kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxArchiveBytes)};
  // Reads what the file holds (a file that grew meanwhile still stops at the limit): reading the
  // limit itself would reserve 64 MiB for every small archive.
  const QByteArray data = file.read(std::min<qint64>(file.size(), kMaxArchiveBytes) + 1);
  if (data.size() > kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxArchiveBytes)};
  // Checked after the size test, so a read cut short by an error is reported as unreadable.
  if (file.error() != QFileDevice::NoError)
    return ArchiveError{ArchiveErrorCode::FileUnreadable,
                        QStringLiteral("Could not read %1: %2").arg(path, file.errorString())};
  // The limits argument is left at its default here.
  return unarchiveObjectWithData(data, registry);
}

}  // namespace platform::archive
