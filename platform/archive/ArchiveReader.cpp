#include "platform/archive/ArchiveReader.h"

#include "platform/archive/Archivable.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/GeometryText.h"

#include <cstdlib>
#include <exception>

namespace platform::archive {

namespace {

QString nodeString(plist_t node) {
  uint64_t length = 0;
  const char* text = plist_get_string_ptr(node, &length);
  return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

QByteArray nodeData(plist_t node) {
  uint64_t length = 0;
  const char* bytes = plist_get_data_ptr(node, &length);
  return bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray();
}

// "r g b [a]" or "w [a]", NUL-terminated text of decimal numbers.
std::optional<std::vector<double>> components(const QByteArray& stored, int minimum, int maximum) {
  QByteArray text = stored;
  if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text.truncate(nul);
  const QList<QByteArray> parts = text.simplified().split(' ');
  if (parts.size() < minimum || parts.size() > maximum) return std::nullopt;
  std::vector<double> values;
  for (const QByteArray& part : parts) {
    const auto value = realFromText(QString::fromLatin1(part));
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

}  // namespace

std::vector<plist_t> arrayItems(plist_t array) {
  std::vector<plist_t> items;
  if (plist_get_node_type(array) != PLIST_ARRAY) return items;
  items.reserve(plist_array_get_size(array));
  plist_array_iter iterator = nullptr;
  plist_array_new_iter(array, &iterator);
  if (!iterator) return items;
  for (;;) {
    plist_t item = nullptr;
    plist_array_next_item(array, iterator, &item);
    if (!item) break;
    items.push_back(item);
  }
  std::free(iterator);
  return items;
}

ArchiveReader::ArchiveReader(plist_t objects, const ClassRegistry& registry)
    : m_objects(arrayItems(objects)),
      m_count(m_objects.size()),
      m_registry(registry),
      m_state(m_count, State::New),
      m_built(m_count) {}

std::optional<ArchiveValue> ArchiveReader::resolve(plist_t reference) {
  if (plist_get_node_type(reference) != PLIST_UID) return std::nullopt;
  uint64_t index = 0;
  plist_get_uid_val(reference, &index);
  return objectAt(index);
}

std::optional<ArchiveValue> ArchiveReader::objectAt(quint64 index) {
  if (index >= m_count) {
    addProblem(QStringLiteral("Reference to object %1 of %2").arg(index).arg(m_count));
    return std::nullopt;
  }
  if (index == 0) return ArchiveValue();
  switch (m_state[index]) {
    case State::Built:
      return m_built[index];
    case State::Building:
      addProblem(QStringLiteral("Object %1 contains itself").arg(index));
      return std::nullopt;
    case State::New:
      break;
  }
  if (m_depth >= kMaxDepth) {
    addProblem(QStringLiteral("Objects nested more than %1 deep").arg(kMaxDepth));
    return std::nullopt;
  }
  m_state[index] = State::Building;
  ++m_depth;
  ArchiveValue value = build(index, m_objects[index]);
  --m_depth;
  m_state[index] = State::Built;
  m_built[index] = value;
  return value;
}

ArchiveValue ArchiveReader::build(quint64 index, plist_t node) {
  switch (plist_get_node_type(node)) {
    case PLIST_STRING:
      return ArchiveValue(nodeString(node));
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return ArchiveValue(value != 0);
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      return ArchiveValue(qint64(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return ArchiveValue(value);
    }
    case PLIST_DATA:
      return ArchiveValue(nodeData(node));
    case PLIST_DICT:
      return buildFromRecord(index, node);
    default:
      addProblem(QStringLiteral("Object %1 is not an object record").arg(index));
      return {};
  }
}

ArchiveValue ArchiveReader::buildFromRecord(quint64 index, plist_t record) {
  // The class record: { "$classname": name, "$classes": [name, superclass, ...] }.
  plist_t classRef = plist_dict_get_item(record, format::kClassKey.toUtf8().constData());
  uint64_t classIndex = 0;
  if (plist_get_node_type(classRef) == PLIST_UID) plist_get_uid_val(classRef, &classIndex);
  plist_t classRecord = (classIndex > 0 && classIndex < m_count) ? m_objects[classIndex] : nullptr;
  plist_t classNameNode = plist_get_node_type(classRecord) == PLIST_DICT
                              ? plist_dict_get_item(classRecord, format::kClassNameKey.toUtf8().constData())
                              : nullptr;
  if (plist_get_node_type(classNameNode) != PLIST_STRING) {
    addProblem(QStringLiteral("Object %1 has no valid class record").arg(index));
    return {};
  }
  const QString className = nodeString(classNameNode);
  QStringList names{className};
  for (plist_t name :
       arrayItems(plist_dict_get_item(classRecord, format::kClassesKey.toUtf8().constData()))) {
    if (plist_get_node_type(name) == PLIST_STRING) names.append(nodeString(name));
  }

  ArchiveDecoder decoder(*this, record, className);
  const QString where = QStringLiteral("%1 (object %2)").arg(className).arg(index);
  for (const QString& name : names) {
    if (std::optional<ArchiveValue> value = builtin(name, decoder)) {
      if (decoder.hasFailed()) return {};
      return *value;
    }
    if (decoder.hasFailed()) return {};
    if (const ClassRegistry::Factory factory = m_registry.factoryFor(name)) {
      std::shared_ptr<Archivable> object;
      try {
        object = factory(decoder);
      } catch (const std::exception& error) {
        addProblem(
            QStringLiteral("%1 could not be read: %2").arg(where, QString::fromLocal8Bit(error.what())));
        return {};
      } catch (...) {
        addProblem(QStringLiteral("%1 could not be read").arg(where));
        return {};
      }
      if (decoder.hasFailed()) return {};
      if (!object) {
        addProblem(QStringLiteral("%1 could not be read").arg(where));
        return {};
      }
      return ArchiveValue(std::move(object));
    }
  }
  addProblem(QStringLiteral("%1 is of an unknown class").arg(where));
  return {};
}

std::optional<ArchiveArray> ArchiveReader::referenceList(ArchiveDecoder& decoder, const QString& key) {
  plist_t list = static_cast<plist_t>(decoder.valueNode(key));
  if (plist_get_node_type(list) != PLIST_ARRAY) {
    decoder.failWithReason(QStringLiteral("\"%1\" is not a list of references").arg(key));
    return std::nullopt;
  }
  const std::vector<plist_t> references = arrayItems(list);
  ArchiveArray items;
  items.reserve(references.size());
  for (plist_t reference : references) {
    std::optional<ArchiveValue> item = resolve(reference);
    if (!item) {
      decoder.failWithReason(QStringLiteral("\"%1\" holds a damaged reference").arg(key));
      return std::nullopt;
    }
    items.push_back(std::move(*item));
  }
  return items;
}

std::optional<ArchiveValue> ArchiveReader::builtin(const QString& name, ArchiveDecoder& decoder) {
  if (name == format::kArray || name == format::kMutableArray) {
    auto items = referenceList(decoder, format::kObjectsEntry);
    if (!items) return ArchiveValue();
    return ArchiveValue::array(std::move(*items),
                               name == format::kMutableArray ? Mutability::Mutable : Mutability::Immutable);
  }
  if (name == format::kDictionary || name == format::kMutableDictionary) {
    auto keys = referenceList(decoder, format::kKeysEntry);
    auto objects = keys ? referenceList(decoder, format::kObjectsEntry) : std::nullopt;
    if (!keys || !objects) return ArchiveValue();
    if (keys->size() != objects->size()) {
      decoder.failWithReason(QStringLiteral("dictionary keys and values differ in number"));
      return ArchiveValue();
    }
    ArchiveDictionary entries;
    entries.reserve(keys->size());
    for (size_t i = 0; i < keys->size(); ++i)
      entries.emplace_back(std::move((*keys)[i]), std::move((*objects)[i]));
    return ArchiveValue::dictionary(
        std::move(entries), name == format::kMutableDictionary ? Mutability::Mutable : Mutability::Immutable);
  }
  if (name == format::kString || name == format::kMutableString) {
    plist_t text = static_cast<plist_t>(decoder.valueNode(format::kStringEntry));
    if (plist_get_node_type(text) != PLIST_STRING) {
      decoder.failWithReason(QStringLiteral("string record without text"));
      return ArchiveValue();
    }
    return ArchiveValue(nodeString(text));
  }
  if (name == format::kData || name == format::kMutableData) {
    plist_t bytes = static_cast<plist_t>(decoder.valueNode(format::kDataEntry));
    if (plist_get_node_type(bytes) != PLIST_DATA) {
      decoder.failWithReason(QStringLiteral("data record without bytes"));
      return ArchiveValue();
    }
    return ArchiveValue(nodeData(bytes));
  }
  if (name == format::kUrl) {
    const QUrl base = decoder.decodeUrl(format::kUrlBase);
    const ArchiveValue relative = decoder.decodeObject(format::kUrlRelative);
    if (decoder.hasFailed()) return ArchiveValue();
    const QUrl url = QUrl(relative.toString(), QUrl::StrictMode);
    if (!relative.isString() || !url.isValid() || url.isEmpty()) {
      decoder.failWithReason(QStringLiteral("URL record without a valid address"));
      return ArchiveValue();
    }
    return ArchiveValue(base.isEmpty() ? url : base.resolved(url));
  }
  if (name == format::kValue) {
    const qint64 special = decoder.decodeInt64(format::kValueSpecial);
    std::optional<ArchiveValue> value;
    if (special == format::kSpecialSize) {
      if (auto size = sizeFromText(decoder.decodeString(format::kSizeValue))) value = ArchiveValue(*size);
    } else if (special == format::kSpecialPoint) {
      if (auto point = pointFromText(decoder.decodeString(format::kPointValue))) value = ArchiveValue(*point);
    } else if (special == format::kSpecialRect) {
      if (auto rect = rectFromText(decoder.decodeString(format::kRectValue))) value = ArchiveValue(*rect);
    }
    if (!value) {
      decoder.failWithReason(QStringLiteral("unsupported or damaged boxed value"));
      return ArchiveValue();
    }
    return value;
  }
  if (name == format::kColor) {
    const qint64 space = decoder.decodeInt64(format::kColorSpace);
    const bool rgb = space == format::kCalibratedRgb || space == format::kDeviceRgb;
    const bool white = space == format::kCalibratedWhite || space == format::kDeviceWhite;
    plist_t stored = static_cast<plist_t>(decoder.valueNode(rgb ? format::kColorRgb : format::kColorWhite));
    std::optional<std::vector<double>> values;
    if ((rgb || white) && plist_get_node_type(stored) == PLIST_DATA)
      values = components(nodeData(stored), rgb ? 3 : 1, rgb ? 4 : 2);
    if (!values) {
      decoder.failWithReason(QStringLiteral("unsupported or damaged colour"));
      return ArchiveValue();
    }
    const std::vector<double>& v = *values;
    if (rgb) return ArchiveValue(ArchiveColor{v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0});
    return ArchiveValue(ArchiveColor{v[0], v[0], v[0], v.size() > 1 ? v[1] : 1.0});
  }
  return std::nullopt;
}

}  // namespace platform::archive
