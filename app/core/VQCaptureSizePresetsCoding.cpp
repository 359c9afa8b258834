#include "app/core/VQCaptureSizePresetsCoding.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;

QByteArray encodeCaptureSizePresets(const QList<QSizeF>& sizes) {
  ArchiveArray items;
  items.reserve(static_cast<size_t>(sizes.size()));
  for (const QSizeF& size : sizes) {
    items.emplace_back(size);
  }
  auto archived = platform::archive::KeyedArchiver::archivedData(ArchiveValue::array(std::move(items)));
  return archived ? archived.value() : QByteArray();
}

QList<QSizeF> decodeCaptureSizePresets(const QByteArray& data) {
  QList<QSizeF> sizes;
  if (data.isEmpty()) {
    return sizes;
  }
  const auto decoded = platform::archive::KeyedUnarchiver::unarchiveObjectWithData(data);
  if (!decoded) {
    return sizes;
  }
  for (const ArchiveValue& item : decoded.value().root.toArray()) {
    if (item.kind() == ArchiveValue::Kind::Size) {
      sizes << item.toSize();
    }
  }
  return sizes;
}
