#include "platform/archive/ArchiveWriter.h"

#include "platform/archive/Archivable.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/BinaryPlistWriter.h"
#include "platform/archive/GeometryText.h"

namespace platform::archive {

namespace {

QByteArray colorComponents(const ArchiveColor& color) {
  QByteArray text = QStringLiteral("%1 %2 %3 %4")
                        .arg(realToText(color.red), realToText(color.green), realToText(color.blue),
                             realToText(color.alpha))
                        .toLatin1();
  text.append('\0');  // the stored component text ends with a NUL, as readers of this form expect
  return text;
}

}  // namespace

ArchiveWriter::ArchiveWriter() { append(m_tree.string(format::kNullObject)); }

ArchiveResult<QByteArray> ArchiveWriter::archive(const ArchiveValue& root) {
  const quint64 rootIndex = objectIndex(root);

  const PlistTree::Node top = m_tree.dictionary();
  m_tree.set(top, format::kArchiverKey, m_tree.string(format::kArchiverName));
  m_tree.set(top, format::kVersionKey, m_tree.integer(qint64(format::kVersion)));
  const PlistTree::Node topEntry = m_tree.dictionary();
  m_tree.set(topEntry, format::kRootKey, m_tree.uid(rootIndex));
  m_tree.set(top, format::kTopKey, topEntry);
  const PlistTree::Node objects = m_tree.array();
  for (PlistTree::Node record : m_objects) m_tree.append(objects, record);
  m_tree.set(top, format::kObjectsKey, objects);

  QByteArray data = writeBinaryPlist(m_tree, top);
  if (data.isEmpty())
    return ArchiveError{ArchiveErrorCode::EncodeFailed,
                        QStringLiteral("The archive could not be serialised")};
  return data;
}

quint64 ArchiveWriter::append(PlistTree::Node node) {
  m_objects.push_back(node);
  return m_objects.size() - 1;
}

quint64 ArchiveWriter::classIndex(const QString& className, const QStringList& chain) {
  const QString cacheKey = className + QLatin1Char('\n') + chain.join(QLatin1Char('\n'));
  if (auto it = m_classes.constFind(cacheKey); it != m_classes.cend()) return *it;
  const PlistTree::Node record = m_tree.dictionary();
  m_tree.set(record, format::kClassNameKey, m_tree.string(className));
  const PlistTree::Node classes = m_tree.array();
  for (const QString& name : chain) m_tree.append(classes, m_tree.string(name));
  m_tree.set(record, format::kClassesKey, classes);
  const quint64 index = append(record);
  m_classes.insert(cacheKey, index);
  return index;
}

PlistTree::Node ArchiveWriter::newRecord(const QString& className, const QStringList& chain, quint64& index) {
  const PlistTree::Node record = m_tree.dictionary();
  index = append(record);
  // The class record follows the object's contents in the list; the reference is filled in now.
  m_tree.set(record, format::kClassKey, m_tree.uid(classIndex(className, chain)));
  return record;
}

quint64 ArchiveWriter::stringIndex(const QString& text) {
  if (auto it = m_strings.constFind(text); it != m_strings.cend()) return *it;
  const quint64 index = append(m_tree.string(text));
  m_strings.insert(text, index);
  return index;
}

void ArchiveWriter::setEntry(PlistTree::Node record, const QString& key, PlistTree::Node node) {
  m_tree.set(record, format::escapedKey(key), node);
}

void ArchiveWriter::setObjectEntry(PlistTree::Node record, const QString& key, const ArchiveValue& value) {
  const quint64 index = objectIndex(value);
  setEntry(record, key, m_tree.uid(index));
}

PlistTree::Node ArchiveWriter::referenceArray(const ArchiveArray& items) {
  std::vector<quint64> indices;
  indices.reserve(items.size());
  for (const ArchiveValue& item : items) indices.push_back(objectIndex(item));
  const PlistTree::Node refs = m_tree.array();
  for (quint64 index : indices) m_tree.append(refs, m_tree.uid(index));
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
      return append(m_tree.boolean(value.toBool()));
    case Kind::Integer:
      return append(m_tree.integer(value.toInteger()));
    case Kind::Real:
      return append(m_tree.real(value.toReal()));
    case Kind::String:
      return stringIndex(value.toString());
    case Kind::Data: {
      const QByteArray data = value.toData();
      return remember(append(m_tree.data(data)));
    }
    case Kind::Url: {
      const PlistTree::Node record = newRecord(format::kUrl, {format::kUrl, format::kObject}, index);
      setEntry(record, format::kUrlBase, m_tree.uid(0));
      const quint64 relative = stringIndex(QString::fromUtf8(value.toUrl().toEncoded(QUrl::FullyEncoded)));
      setEntry(record, format::kUrlRelative, m_tree.uid(relative));
      return index;
    }
    case Kind::Array: {
      const bool isMutable = value.mutability() == Mutability::Mutable;
      const QStringList chain = isMutable
                                    ? QStringList{format::kMutableArray, format::kArray, format::kObject}
                                    : QStringList{format::kArray, format::kObject};
      const PlistTree::Node record = newRecord(chain.first(), chain, index);
      remember(index);
      const PlistTree::Node items = referenceArray(value.toArray());
      setEntry(record, format::kObjectsEntry, items);
      return index;
    }
    case Kind::Dictionary: {
      const bool isMutable = value.mutability() == Mutability::Mutable;
      const QStringList chain =
          isMutable ? QStringList{format::kMutableDictionary, format::kDictionary, format::kObject}
                    : QStringList{format::kDictionary, format::kObject};
      const PlistTree::Node record = newRecord(chain.first(), chain, index);
      remember(index);
      ArchiveArray keys, objects;
      for (const auto& [key, object] : value.toDictionary()) {
        keys.push_back(key);
        objects.push_back(object);
      }
      const PlistTree::Node keyRefs = referenceArray(keys);
      setEntry(record, format::kKeysEntry, keyRefs);
      const PlistTree::Node objectRefs = referenceArray(objects);
      setEntry(record, format::kObjectsEntry, objectRefs);
      return index;
    }
    case Kind::Size:
    case Kind::Point:
    case Kind::Rect: {
      const PlistTree::Node record = newRecord(format::kValue, {format::kValue, format::kObject}, index);
      if (value.kind() == Kind::Size) {
        setEntry(record, format::kValueSpecial, m_tree.integer(format::kSpecialSize));
        setEntry(record, format::kSizeValue, m_tree.uid(stringIndex(sizeToText(value.toSize()))));
      } else if (value.kind() == Kind::Point) {
        setEntry(record, format::kValueSpecial, m_tree.integer(format::kSpecialPoint));
        setEntry(record, format::kPointValue, m_tree.uid(stringIndex(pointToText(value.toPoint()))));
      } else {
        setEntry(record, format::kValueSpecial, m_tree.integer(format::kSpecialRect));
        setEntry(record, format::kRectValue, m_tree.uid(stringIndex(rectToText(value.toRect()))));
      }
      return index;
    }
    case Kind::Color: {
      const PlistTree::Node record = newRecord(format::kColor, {format::kColor, format::kObject}, index);
      setEntry(record, format::kColorSpace, m_tree.integer(format::kCalibratedRgb));
      setEntry(record, format::kColorRgb, m_tree.data(colorComponents(value.toColor())));
      return index;
    }
    case Kind::Object: {
      const std::shared_ptr<Archivable> object = value.toObject();
      if (auto it = m_registered.constFind(object.get()); it != m_registered.cend()) return *it;
      QStringList chain = object->archiveClassChain();
      if (chain.isEmpty()) chain = {object->archiveClassName()};
      const PlistTree::Node record = newRecord(object->archiveClassName(), chain, index);
      m_registered.insert(object.get(), index);
      ArchiveEncoder encoder(*this, record);
      object->encodeWithCoder(encoder);
      return index;
    }
  }
  return 0;
}

}  // namespace platform::archive
