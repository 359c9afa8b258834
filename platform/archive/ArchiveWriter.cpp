#include "platform/archive/ArchiveWriter.h"

#include "platform/archive/Archivable.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/BinaryPlistWriter.h"
#include "platform/archive/GeometryText.h"

namespace platform::archive {

namespace {

plist_t uidNode(quint64 index) { return plist_new_uid(index); }

QByteArray colorComponents(const ArchiveColor& color) {
  QByteArray text = QStringLiteral("%1 %2 %3 %4")
                        .arg(realToText(color.red), realToText(color.green), realToText(color.blue),
                             realToText(color.alpha))
                        .toLatin1();
  text.append('\0');  // the stored component text ends with a NUL, as readers of this form expect
  return text;
}

}  // namespace

ArchiveWriter::ArchiveWriter() { append(plist_new_string(format::kNullObject.toUtf8().constData())); }

ArchiveResult<QByteArray> ArchiveWriter::archive(const ArchiveValue& root) {
  const quint64 rootIndex = objectIndex(root);

  PlistPtr top(plist_new_dict());
  plist_dict_set_item(top.get(), format::kArchiverKey.toUtf8().constData(),
                      plist_new_string(format::kArchiverName.toUtf8().constData()));
  plist_dict_set_item(top.get(), format::kVersionKey.toUtf8().constData(), plist_new_uint(format::kVersion));
  plist_t topEntry = plist_new_dict();
  plist_dict_set_item(topEntry, format::kRootKey.toUtf8().constData(), uidNode(rootIndex));
  plist_dict_set_item(top.get(), format::kTopKey.toUtf8().constData(), topEntry);
  plist_t objects = plist_new_array();  // written as holding m_objects
  plist_dict_set_item(top.get(), format::kObjectsKey.toUtf8().constData(), objects);
  std::vector<plist_t> records;
  records.reserve(m_objects.size());
  for (const PlistPtr& record : m_objects) records.push_back(record.get());

  QByteArray data = writeBinaryPlist(top.get(), objects, records);
  if (data.isEmpty())
    return ArchiveError{ArchiveErrorCode::EncodeFailed,
                        QStringLiteral("The archive could not be serialised")};
  return data;
}

quint64 ArchiveWriter::append(plist_t node) {
  m_objects.emplace_back(node);
  return m_objects.size() - 1;
}

quint64 ArchiveWriter::classIndex(const QString& className, const QStringList& chain) {
  const QString cacheKey = className + QLatin1Char('\n') + chain.join(QLatin1Char('\n'));
  if (auto it = m_classes.constFind(cacheKey); it != m_classes.cend()) return *it;
  plist_t record = plist_new_dict();
  plist_dict_set_item(record, format::kClassNameKey.toUtf8().constData(),
                      plist_new_string(className.toUtf8().constData()));
  plist_t classes = plist_new_array();
  for (const QString& name : chain)
    plist_array_append_item(classes, plist_new_string(name.toUtf8().constData()));
  plist_dict_set_item(record, format::kClassesKey.toUtf8().constData(), classes);
  const quint64 index = append(record);
  m_classes.insert(cacheKey, index);
  return index;
}

plist_t ArchiveWriter::newRecord(const QString& className, const QStringList& chain, quint64& index) {
  plist_t record = plist_new_dict();
  index = append(record);
  // The class record follows the object's contents in the list; the reference is filled in now.
  plist_dict_set_item(record, format::kClassKey.toUtf8().constData(), uidNode(classIndex(className, chain)));
  return record;
}

quint64 ArchiveWriter::stringIndex(const QString& text) {
  if (auto it = m_strings.constFind(text); it != m_strings.cend()) return *it;
  const quint64 index = append(plist_new_string(text.toUtf8().constData()));
  m_strings.insert(text, index);
  return index;
}

void ArchiveWriter::setEntry(void* record, const QString& key, plist_t node) {
  plist_dict_set_item(static_cast<plist_t>(record), format::escapedKey(key).toUtf8().constData(), node);
}

void ArchiveWriter::setObjectEntry(void* record, const QString& key, const ArchiveValue& value) {
  setEntry(record, key, uidNode(objectIndex(value)));
}

plist_t ArchiveWriter::referenceArray(const ArchiveArray& items) {
  std::vector<quint64> indices;
  indices.reserve(items.size());
  for (const ArchiveValue& item : items) indices.push_back(objectIndex(item));
  plist_t refs = plist_new_array();
  for (quint64 index : indices) plist_array_append_item(refs, uidNode(index));
  return refs;
}

quint64 ArchiveWriter::objectIndex(const ArchiveValue& value) {
  using Kind = ArchiveValue::Kind;
  quint64 index = 0;
  const void* shared = value.sharedIdentity();
  if (shared) {
    if (auto it = m_shared.constFind(shared); it != m_shared.cend()) return *it;
  }
  // Containers are immutable and made from their items, so none can reach itself: the index can
  // be remembered once the record is made. The value is kept until the archive is done: a model
  // may hand over a temporary, and another value made later must not take over its address.
  auto remember = [&](quint64 made) {
    if (shared) {
      m_shared.insert(shared, made);
      m_keptAlive.push_back(value);
    }
    return made;
  };
  switch (value.kind()) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return append(plist_new_bool(value.toBool() ? 1 : 0));
    case Kind::Integer:
      return append(plist_new_uint(quint64(value.toInteger())));
    case Kind::Real:
      return append(plist_new_real(value.toReal()));
    case Kind::String:
      return stringIndex(value.toString());
    case Kind::Data: {
      const QByteArray data = value.toData();
      return remember(append(plist_new_data(data.constData(), quint64(data.size()))));
    }
    case Kind::Url: {
      plist_t record = newRecord(format::kUrl, {format::kUrl, format::kObject}, index);
      setEntry(record, format::kUrlBase, uidNode(0));
      setEntry(record, format::kUrlRelative,
               uidNode(stringIndex(QString::fromUtf8(value.toUrl().toEncoded(QUrl::FullyEncoded)))));
      return index;
    }
    case Kind::Array: {
      const bool isMutable = value.mutability() == Mutability::Mutable;
      const QStringList chain = isMutable
                                    ? QStringList{format::kMutableArray, format::kArray, format::kObject}
                                    : QStringList{format::kArray, format::kObject};
      plist_t record = newRecord(chain.first(), chain, index);
      remember(index);
      setEntry(record, format::kObjectsEntry, referenceArray(value.toArray()));
      return index;
    }
    case Kind::Dictionary: {
      const bool isMutable = value.mutability() == Mutability::Mutable;
      const QStringList chain =
          isMutable ? QStringList{format::kMutableDictionary, format::kDictionary, format::kObject}
                    : QStringList{format::kDictionary, format::kObject};
      plist_t record = newRecord(chain.first(), chain, index);
      remember(index);
      ArchiveArray keys, objects;
      for (const auto& [key, object] : value.toDictionary()) {
        keys.push_back(key);
        objects.push_back(object);
      }
      setEntry(record, format::kKeysEntry, referenceArray(keys));
      setEntry(record, format::kObjectsEntry, referenceArray(objects));
      return index;
    }
    case Kind::Size:
    case Kind::Point:
    case Kind::Rect: {
      plist_t record = newRecord(format::kValue, {format::kValue, format::kObject}, index);
      if (value.kind() == Kind::Size) {
        setEntry(record, format::kValueSpecial, plist_new_uint(format::kSpecialSize));
        setEntry(record, format::kSizeValue, uidNode(stringIndex(sizeToText(value.toSize()))));
      } else if (value.kind() == Kind::Point) {
        setEntry(record, format::kValueSpecial, plist_new_uint(format::kSpecialPoint));
        setEntry(record, format::kPointValue, uidNode(stringIndex(pointToText(value.toPoint()))));
      } else {
        setEntry(record, format::kValueSpecial, plist_new_uint(format::kSpecialRect));
        setEntry(record, format::kRectValue, uidNode(stringIndex(rectToText(value.toRect()))));
      }
      return index;
    }
    case Kind::Color: {
      plist_t record = newRecord(format::kColor, {format::kColor, format::kObject}, index);
      setEntry(record, format::kColorSpace, plist_new_uint(format::kCalibratedRgb));
      const QByteArray components = colorComponents(value.toColor());
      setEntry(record, format::kColorRgb, plist_new_data(components.constData(), quint64(components.size())));
      return index;
    }
    case Kind::Object: {
      const std::shared_ptr<Archivable> object = value.toObject();
      if (auto it = m_registered.constFind(object.get()); it != m_registered.cend()) return *it;
      QStringList chain = object->archiveClassChain();
      if (chain.isEmpty()) chain = {object->archiveClassName()};
      plist_t record = newRecord(object->archiveClassName(), chain, index);
      m_registered.insert(object.get(), index);
      ArchiveEncoder encoder(*this, record);
      object->encodeWithCoder(encoder);
      return index;
    }
  }
  return 0;
}

}  // namespace platform::archive
