#include "platform/archive/KeyedUnarchiver.h"

#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/BinaryPlistCheck.h"
#include "platform/archive/PlistPtr.h"

#include <QFile>

#include <algorithm>

namespace platform::archive {

namespace {

ArchiveError notKeyedArchive(const QString& why) {
  return {ArchiveErrorCode::NotAKeyedArchive, QStringLiteral("Not a keyed archive: %1").arg(why)};
}

plist_t entry(plist_t dict, const QString& key, plist_type type) {
  plist_t node = plist_dict_get_item(dict, key.toUtf8().constData());
  return plist_get_node_type(node) == type ? node : nullptr;
}

}  // namespace

ArchiveResult<DecodedArchive> KeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data,
                                                                       const ClassRegistry& registry) {
  if (data.size() > kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("The archive is larger than %1 bytes").arg(kMaxArchiveBytes)};
  if (auto checked = checkBinaryPlist(data); !checked.ok()) return checked.error();

  plist_t parsed = nullptr;
  plist_from_bin(data.constData(), uint32_t(data.size()), &parsed);
  const PlistPtr top(parsed);
  if (!top)
    return ArchiveError{ArchiveErrorCode::NotAPropertyList,
                        QStringLiteral("The binary property list is damaged")};
  if (plist_get_node_type(top.get()) != PLIST_DICT)
    return notKeyedArchive(QStringLiteral("the top level is not a dictionary"));

  plist_t archiver = entry(top.get(), format::kArchiverKey, PLIST_STRING);
  if (!archiver || plist_string_val_compare(archiver, format::kArchiverName.toUtf8().constData()) != 0)
    return notKeyedArchive(QStringLiteral("unknown archiver"));
  plist_t version = entry(top.get(), format::kVersionKey, PLIST_UINT);
  if (!version || plist_uint_val_compare(version, format::kVersion) != 0)
    return notKeyedArchive(QStringLiteral("unknown version"));
  plist_t objects = entry(top.get(), format::kObjectsKey, PLIST_ARRAY);
  if (!objects || plist_array_get_size(objects) == 0)
    return notKeyedArchive(QStringLiteral("no object list"));
  plist_t topEntries = entry(top.get(), format::kTopKey, PLIST_DICT);
  plist_t rootRef = topEntries ? entry(topEntries, format::kRootKey, PLIST_UID) : nullptr;
  if (!rootRef) return notKeyedArchive(QStringLiteral("no root object"));

  ArchiveReader reader(objects, registry);
  std::optional<ArchiveValue> root = reader.resolve(rootRef);
  uint64_t rootIndex = 0;
  plist_get_uid_val(rootRef, &rootIndex);
  if (!root || (root->isNull() && rootIndex != 0)) {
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
  if (file.size() > kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxArchiveBytes)};
  // Reads what the file holds (a file that grew meanwhile still stops at the limit): reading the
  // limit itself would reserve 64 MiB for every small archive.
  const QByteArray data = file.read(std::min<qint64>(file.size(), kMaxArchiveBytes) + 1);
  if (data.size() > kMaxArchiveBytes)
    return ArchiveError{ArchiveErrorCode::TooLarge,
                        QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxArchiveBytes)};
  if (file.error() != QFileDevice::NoError)
    return ArchiveError{ArchiveErrorCode::FileUnreadable,
                        QStringLiteral("Could not read %1: %2").arg(path, file.errorString())};
  return unarchiveObjectWithData(data, registry);
}

}  // namespace platform::archive
