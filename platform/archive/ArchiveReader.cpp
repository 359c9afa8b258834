#include "platform/archive/ArchiveReader.h"

#include "platform/archive/Archivable.h"
#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/GeometryText.h"

#include <exception>
#include <limits>

namespace platform::archive {

namespace {

// "r g b [a]" or "w [a]", NUL-terminated text of decimal numbers. Counted as it is read, so that a
// text of millions of numbers is refused without being split.
std::optional<std::vector<double>> components(const QByteArray& stored, int minimum, int maximum) {
  QByteArrayView text(stored);
  if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text = text.first(nul);
  const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::vector<double> values;
  qsizetype at = 0;
  while (true) {
    while (at < text.size() && isSpace(text[at])) ++at;
    if (at == text.size()) break;
    qsizetype end = at;
    while (end < text.size() && !isSpace(text[end])) ++end;
    if (qsizetype(values.size()) == maximum) return std::nullopt;
    const auto value = realFromText(QString::fromLatin1(text.sliced(at, end - at)));
    if (!value) return std::nullopt;
    values.push_back(*value);
    at = end;
  }
  if (qsizetype(values.size()) < minimum) return std::nullopt;
  return values;
}

}  // namespace

ArchiveReader::ArchiveReader(const BinaryPlistReader& list, Object objects, const ClassRegistry& registry,
                             const ArchiveReadLimits& limits)
    : m_list(list),
      m_objects(objects),
      m_count(list.count(objects)),
      m_registry(registry),
      m_limits(limits) {}

QStringList ArchiveReader::problems() const {
  if (m_problemsLeftOut == 0) return m_problems;
  return m_problems + QStringList{QStringLiteral("%1 more problems").arg(m_problemsLeftOut)};
}

quint64 ArchiveReader::placeOf(Object object) const {
  // Every object reached was checked when the list was opened, and has a place.
  return m_list.placeOf(object).value_or(std::numeric_limits<quint64>::max());
}

void ArchiveReader::addProblem(const QString& problem) {
  if (m_problems.size() < kMaxProblems) {
    m_problems.append(problem.size() <= kMaxProblemLength ? problem
                                                          : problem.left(kMaxProblemLength) + QChar(u'…'));
  } else {
    ++m_problemsLeftOut;
  }
}

bool ArchiveReader::spend(quint64& used, quint64 amount, quint64 limit) {
  if (m_exhausted || amount > limit - used) {
    m_exhausted = true;
    return false;
  }
  used += amount;
  return true;
}

QString ArchiveReader::text(Object node) {
  return spend(m_copied, m_list.copySize(node), m_limits.maxCopiedBytes) ? m_list.string(node) : QString();
}

QByteArray ArchiveReader::bytes(Object node) {
  return spend(m_copied, m_list.copySize(node), m_limits.maxCopiedBytes) ? m_list.data(node) : QByteArray();
}

std::optional<BinaryPlistReader::Object> ArchiveReader::storedObject(quint64 index) const {
  if (index >= m_count) return std::nullopt;
  return m_list.item(m_objects, index);
}

std::optional<ArchiveValue> ArchiveReader::resolve(Object reference) {
  if (m_list.type(reference) != PlistType::Uid) return std::nullopt;
  return objectAt(m_list.uid(reference));
}

std::optional<ArchiveValue> ArchiveReader::objectAt(quint64 index) {
  if (m_exhausted) return std::nullopt;
  const std::optional<Object> node = storedObject(index);
  if (!node) {
    addProblem(QStringLiteral("Reference to object %1 of %2").arg(index).arg(m_count));
    return std::nullopt;
  }
  if (index == 0) return ArchiveValue();
  const quint64 place = placeOf(*node);  // an object of the list checked on opening
  if (const auto found = m_slots.find(place); found != m_slots.end()) {
    if (found->second.state == State::Built) return found->second.value;
    addProblem(QStringLiteral("Object %1 contains itself").arg(index));
    return std::nullopt;
  }
  if (m_depth >= kMaxDepth) {
    addProblem(QStringLiteral("Objects nested more than %1 deep").arg(kMaxDepth));
    return std::nullopt;
  }
  if (!spend(m_built, 1, m_limits.maxObjects)) return std::nullopt;
  m_slots.emplace(place, Slot{});
  ++m_depth;
  ArchiveValue value = build(index, *node);
  --m_depth;
  Slot& slot = m_slots[place];
  slot.state = State::Built;
  slot.value = value;
  if (m_exhausted) return std::nullopt;
  return value;
}

ArchiveValue ArchiveReader::build(quint64 index, Object node) {
  switch (m_list.type(node)) {
    case PlistType::String:
      return ArchiveValue(text(node));
    case PlistType::Bool:
      return ArchiveValue(m_list.boolean(node));
    case PlistType::Integer:
      return ArchiveValue(m_list.integer(node));
    case PlistType::Real:
      return ArchiveValue(m_list.real(node));
    case PlistType::Data:
      return ArchiveValue(bytes(node));
    case PlistType::Dictionary:
      return buildFromRecord(index, node);
    default:
      addProblem(QStringLiteral("Object %1 is not an object record").arg(index));
      return {};
  }
}

const ArchiveReader::ClassInfo& ArchiveReader::classOf(Object record) {
  // The class record: { "$classname": name, "$classes": [name, superclass, ...] }, read once.
  ClassInfo info;
  const std::optional<Object> classRef = m_list.valueForKey(record, format::kClassKey);
  std::optional<Object> classRecord;
  if (classRef && m_list.type(*classRef) == PlistType::Uid) {
    const quint64 classIndex = m_list.uid(*classRef);
    if (classIndex > 0) classRecord = storedObject(classIndex);
  }
  static const ClassInfo kNoClass;
  if (!classRecord) return kNoClass;
  const quint64 place = placeOf(*classRecord);
  if (const auto cached = m_classes.find(place); cached != m_classes.end()) return cached->second;
  const std::optional<Object> nameNode = m_list.type(*classRecord) == PlistType::Dictionary
                                             ? m_list.valueForKey(*classRecord, format::kClassNameKey)
                                             : std::nullopt;
  if (nameNode && m_list.type(*nameNode) == PlistType::String) {
    info.valid = true;
    info.name = text(*nameNode);
    // The first name, of the class's own and then of its stored chain, that is one of the value classes
    // or has a factory decides how its objects are read: worked out here, once for all of them.
    const auto decides = [&](const QString& name) {
      if (isValueClass(name)) {
        info.valueClass = name;
        return true;
      }
      info.factory = m_registry.factoryFor(name);
      return bool(info.factory);
    };
    if (!decides(info.name)) {
      if (const auto chain = m_list.valueForKey(*classRecord, format::kClassesKey);
          chain && m_list.type(*chain) == PlistType::Array) {
        const quint64 names = std::min(m_list.count(*chain), kMaxClassChain);
        if (spend(m_elements, names, m_limits.maxElements)) {
          for (quint64 i = 0; i < names; ++i) {
            const Object name = m_list.item(*chain, i);
            if (m_list.type(name) != PlistType::String) continue;
            // The chain starts with the class's own name, most often the very same text.
            if (placeOf(name) == placeOf(*nameNode)) continue;
            if (decides(text(name))) break;
          }
        }
      }
    }
  }
  return m_classes[place] = std::move(info);
}

bool ArchiveReader::isValueClass(const QString& name) {
  return name == format::kArray || name == format::kMutableArray || name == format::kDictionary ||
         name == format::kMutableDictionary || name == format::kString || name == format::kMutableString ||
         name == format::kData || name == format::kMutableData || name == format::kUrl ||
         name == format::kValue || name == format::kColor;
}

ArchiveValue ArchiveReader::buildFromRecord(quint64 index, Object record) {
  const ClassInfo& info = classOf(record);
  if (!info.valid) {
    addProblem(QStringLiteral("Object %1 has no valid class record").arg(index));
    return {};
  }
  // Copies: the table may grow while the object is built.
  const QString className = info.name;
  const QString valueClass = info.valueClass;
  const ClassRegistry::Factory factory = info.factory;

  ArchiveDecoder decoder(*this, record, className);
  const auto where = [&] {
    return QStringLiteral("%1 (object %2)").arg(ArchiveDecoder::quoted(className)).arg(index);
  };
  if (!valueClass.isEmpty()) {
    std::optional<ArchiveValue> value = builtin(valueClass, decoder);
    if (!value || decoder.hasFailed()) return {};
    return *value;
  }
  if (!factory) {
    addProblem(QStringLiteral("%1 is of an unknown class").arg(where()));
    return {};
  }
  std::shared_ptr<Archivable> object;
  try {
    object = factory(decoder);
  } catch (const std::exception& error) {
    addProblem(QStringLiteral("%1 could not be read: %2").arg(where(), QString::fromLocal8Bit(error.what())));
    return {};
  } catch (...) {
    addProblem(QStringLiteral("%1 could not be read").arg(where()));
    return {};
  }
  if (decoder.hasFailed()) return {};
  if (!object) {
    addProblem(QStringLiteral("%1 could not be read").arg(where()));
    return {};
  }
  return ArchiveValue(std::move(object));
}

std::optional<ArchiveArray> ArchiveReader::referenceList(ArchiveDecoder& decoder, const QString& key) {
  const std::optional<Object> list = decoder.valueNode(key);
  if (!list || m_list.type(*list) != PlistType::Array) {
    decoder.failWithReason(QStringLiteral("\"%1\" is not a list of references").arg(key));
    return std::nullopt;
  }
  const quint64 count = m_list.count(*list);
  if (!spend(m_elements, count, m_limits.maxElements)) return std::nullopt;
  ArchiveArray items;
  items.reserve(count);
  for (quint64 i = 0; i < count; ++i) {
    std::optional<ArchiveValue> item = resolve(m_list.item(*list, i));
    if (!item) {
      decoder.failWithReason(QStringLiteral("\"%1\" holds a damaged reference").arg(key));
      return std::nullopt;
    }
    items.push_back(std::move(*item));
  }
  return items;
}

std::optional<ArchiveMediaTime> ArchiveReader::plainMediaTime(quint64 index) {
  const std::optional<Object> record = index > 0 ? storedObject(index) : std::nullopt;
  if (!record) return std::nullopt;
  const quint64 place = placeOf(*record);
  if (const auto known = m_plainTimes.find(place); known != m_plainTimes.end()) return known->second;
  // Built already in full: read from what was built.
  if (m_slots.count(place)) return std::nullopt;
  return m_plainTimes[place] = readPlainMediaTime(*record);
}

std::optional<ArchiveValue> ArchiveReader::derived(quint64 index,
                                                   ArchiveDecoder::Derivation derivation) const {
  const std::optional<Object> object = storedObject(index);
  if (!object) return std::nullopt;
  const auto known = m_derived.find(placeOf(*object));
  if (known == m_derived.end()) return std::nullopt;
  for (const auto& [made, value] : known->second) {
    if (made == derivation) return value;
  }
  return std::nullopt;
}

void ArchiveReader::rememberDerived(quint64 index, ArchiveDecoder::Derivation derivation,
                                    ArchiveValue value) {
  if (const std::optional<Object> object = storedObject(index))
    m_derived[placeOf(*object)].emplace_back(derivation, std::move(value));
}

std::optional<ArchiveMediaTime> ArchiveReader::readPlainMediaTime(Object record) {
  if (m_list.type(record) != PlistType::Dictionary) return std::nullopt;
  const ClassInfo& info = classOf(record);
  // Read here only when the class read would be a dictionary, as it is for any object.
  const bool dictionary =
      info.valueClass == format::kDictionary || info.valueClass == format::kMutableDictionary;
  const auto keys = m_list.valueForKey(record, format::kKeysEntry);
  const auto values = m_list.valueForKey(record, format::kObjectsEntry);
  if (!dictionary || !keys || !values || m_list.type(*keys) != PlistType::Array ||
      m_list.type(*values) != PlistType::Array)
    return std::nullopt;
  const quint64 count = m_list.count(*keys);
  constexpr quint64 kFields = 4;
  if (count != m_list.count(*values) || count > kFields) return std::nullopt;
  // Each field's first entry, as a dictionary's look-up finds it.
  const QString* const names[kFields] = {&format::kTimeValue, &format::kTimeScale, &format::kTimeFlags,
                                         &format::kTimeEpoch};
  std::optional<qint64> fields[kFields];
  for (quint64 i = 0; i < count; ++i) {
    const Object keyRef = m_list.item(*keys, i), valueRef = m_list.item(*values, i);
    if (m_list.type(keyRef) != PlistType::Uid || m_list.type(valueRef) != PlistType::Uid) return std::nullopt;
    const auto key = storedObject(m_list.uid(keyRef));
    const auto value = storedObject(m_list.uid(valueRef));
    if (!key || !value || m_list.uid(keyRef) == 0 || m_list.uid(valueRef) == 0 ||
        m_list.type(*key) != PlistType::String || m_list.type(*value) != PlistType::Integer)
      return std::nullopt;
    for (quint64 field = 0; field < kFields; ++field) {
      if (!fields[field] && m_list.stringEquals(*key, *names[field])) {
        fields[field] = m_list.integer(*value);
        break;
      }
    }
  }
  // A missing field, or a number outside its range: left to the full reading, which names the fault.
  if (!fields[0] || !fields[1] || !fields[2] || *fields[1] < std::numeric_limits<qint32>::min() ||
      *fields[1] > std::numeric_limits<qint32>::max() || *fields[2] < 0 ||
      *fields[2] > std::numeric_limits<quint32>::max())
    return std::nullopt;
  return ArchiveMediaTime{*fields[0], qint32(*fields[1]), quint32(*fields[2]), fields[3].value_or(0)};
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
    const std::optional<Object> text = decoder.valueNode(format::kStringEntry);
    if (!text || m_list.type(*text) != PlistType::String) {
      decoder.failWithReason(QStringLiteral("string record without text"));
      return ArchiveValue();
    }
    return ArchiveValue(this->text(*text));
  }
  if (name == format::kData || name == format::kMutableData) {
    const std::optional<Object> bytes = decoder.valueNode(format::kDataEntry);
    if (!bytes || m_list.type(*bytes) != PlistType::Data) {
      decoder.failWithReason(QStringLiteral("data record without bytes"));
      return ArchiveValue();
    }
    return ArchiveValue(this->bytes(*bytes));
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
    const std::optional<Object> stored = decoder.valueNode(rgb ? format::kColorRgb : format::kColorWhite);
    std::optional<std::vector<double>> values;
    if ((rgb || white) && stored && m_list.type(*stored) == PlistType::Data)
      values = components(bytes(*stored), rgb ? 3 : 1, rgb ? 4 : 2);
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
