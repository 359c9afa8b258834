/*
 * Reads one object's keyed values out of its property-list record, for the factory of its class.
 * Each key is escaped as the writer stores it, then found through a prebuilt index or by a direct
 * search of the record. Object values are resolved through the shared ArchiveReader, while
 * booleans and numbers are read inline from the list. Any mismatch sets the failed flag and adds a
 * quoted problem to the reader. decodeDerived and decodeMediaTime keep results in the reader by
 * stored index, so an object that many records name is worked on once.
 */
#include "platform/archive/ArchiveDecoder.h"

#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/GeometryText.h"

#include <limits>

namespace platform::archive {

namespace {

// Records of our classes have a dozen keys at most: fewer than this are looked up one by one.
constexpr quint64 kIndexedKeys = 16;

}  // namespace

ArchiveDecoder::ArchiveDecoder(ArchiveReader& reader, quint64 record, QString className)
    : m_reader(reader), m_record(record), m_className(std::move(className)) {
  // The index is built only past 16 keys: a record of 12 keys is searched key by key, while one of
  // 20 keys builds the index once.
  if (reader.list().count(record) > kIndexedKeys) m_keys.emplace(reader.list(), record);
}

std::optional<quint64> ArchiveDecoder::valueNode(const QString& key) const {
  // A model key "$x" is looked for as "$$x", the form in which it is stored.
  const QString stored = format::escapedKey(key);
  return m_keys ? m_keys->valueForKey(stored) : m_reader.list().valueForKey(m_record, stored);
}

bool ArchiveDecoder::containsValueForKey(const QString& key) const { return valueNode(key).has_value(); }

QString ArchiveDecoder::className() const { return m_className; }

QString ArchiveDecoder::quoted(const QString& text) {
  // A 300-character name becomes its first 256 characters, an ellipsis, and "(300 characters)".
  if (text.size() <= kMaxQuotedLength) return text;
  return QStringLiteral("%1… (%2 characters)").arg(text.left(kMaxQuotedLength)).arg(text.size());
}

void ArchiveDecoder::failWithReason(const QString& reason) {
  // Later reads still return values after this, so the object is dropped by checking the flag and
  // not by stopping the factory.
  m_failed = true;
  m_reader.addProblem(QStringLiteral("%1: %2").arg(quoted(m_className), reason));
}

void ArchiveDecoder::wrongType(const QString& key, const char* expected) {
  failWithReason(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

ArchiveValue ArchiveDecoder::decodeObject(const QString& key) {
  const std::optional<quint64> node = valueNode(key);
  // A missing key is not a failure.
  if (!node) return {};
  // Object values must be stored as references; a number stored inline under the key fails the
  // object.
  if (m_reader.list().type(*node) != PlistType::Uid) {
    wrongType(key, "an object reference");
    return {};
  }
  // An empty result means the reference could not be resolved; a resolved value, null included, is
  // passed on as it is.
  std::optional<ArchiveValue> value = m_reader.resolve(*node);
  if (!value) {
    failWithReason(QStringLiteral("\"%1\" is a damaged reference").arg(key));
    return {};
  }
  return *value;
}

QString ArchiveDecoder::decodeString(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  // Null passes without failing; any other kind fails the object but is still converted for the
  // caller.
  if (!value.isNull() && !value.isString()) wrongType(key, "a string");
  return value.toString();
}

ArchiveValue ArchiveDecoder::decodeDerived(const QString& key, Derivation derive) {
  std::optional<quint64> index;
  // Only a reference has a stored index to keep the result by; an inline value falls through to
  // decodeObject, which fails it.
  if (const std::optional<quint64> node = valueNode(key);
      node && m_reader.list().type(*node) == PlistType::Uid) {
    index = m_reader.list().uid(*node);
    // A result already made for this stored object is returned without resolving the object again.
    if (auto derived = m_reader.derived(*index, derive)) return std::move(*derived);
  }
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return {};
  ArchiveValue derived = derive(value);
  // Remembered under the object's index and the derivation, so the next record naming the same
  // object takes the first branch.
  if (index) m_reader.rememberDerived(*index, derive, derived);
  return derived;
}

QByteArray ArchiveDecoder::decodeData(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (!value.isNull() && value.kind() != ArchiveValue::Kind::Data) wrongType(key, "data");
  return value.toData();
}

QUrl ArchiveDecoder::decodeUrl(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (!value.isNull() && value.kind() != ArchiveValue::Kind::Url) wrongType(key, "a URL");
  return value.toUrl();
}

ArchiveColor ArchiveDecoder::decodeColor(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (!value.isNull() && value.kind() != ArchiveValue::Kind::Color) wrongType(key, "a colour");
  return value.toColor();
}

ArchiveValue ArchiveDecoder::decodeArray(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return {};
  if (!value.isArray()) {
    wrongType(key, "an array");
    return {};
  }
  // The size is counted on every call, so a 1,000-item list read by 500 objects spends 500,000
  // items.
  if (!m_reader.spendListItems(value.toArray().size())) {
    failWithReason(QStringLiteral("\"%1\" makes the archive hold too many list items").arg(key));
    return {};
  }
  return value;
}

bool ArchiveDecoder::decodeBool(const QString& key) {
  const std::optional<quint64> node = valueNode(key);
  if (!node) return false;
  switch (m_reader.list().type(*node)) {
    // A stored integer is also read as a boolean: 0 is false, and any other value, 2 for example,
    // is true.
    case PlistType::Bool:
      return m_reader.list().boolean(*node);
    case PlistType::Integer:
      return m_reader.list().integer(*node) != 0;
    default:
      wrongType(key, "a boolean");
      return false;
  }
}

qint64 ArchiveDecoder::decodeInt64(const QString& key) {
  const std::optional<quint64> node = valueNode(key);
  if (!node) return 0;
  switch (m_reader.list().type(*node)) {
    case PlistType::Integer:
      return m_reader.list().integer(*node);
    case PlistType::Bool:
      return m_reader.list().boolean(*node) ? 1 : 0;
    default:
      wrongType(key, "an integer");
      return 0;
  }
}

qint32 ArchiveDecoder::decodeInt32(const QString& key) {
  const qint64 value = decodeInt64(key);
  // 3,000,000,000 is above 2,147,483,647, so the object fails and 0 is returned.
  if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
    failWithReason(QStringLiteral("\"%1\" is out of the 32-bit range").arg(key));
    return 0;
  }
  return qint32(value);
}

double ArchiveDecoder::decodeDouble(const QString& key) {
  const std::optional<quint64> node = valueNode(key);
  if (!node) return 0.0;
  switch (m_reader.list().type(*node)) {
    case PlistType::Real:
      return m_reader.list().real(*node);
    case PlistType::Integer:
    case PlistType::Bool:
      // This looks the key up a second time; a stored 3 reads as 3.0.
      return double(decodeInt64(key));
    default:
      wrongType(key, "a number");
      return 0.0;
  }
}

QSizeF ArchiveDecoder::decodeSize(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return QSizeF(0, 0);
  // The text is parsed first, but only a string value that parses is accepted; anything else fails
  // the object.
  if (auto size = sizeFromText(value.toString()); value.isString() && size) return *size;
  wrongType(key, "a size");
  return QSizeF(0, 0);
}

QPointF ArchiveDecoder::decodePoint(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return QPointF();
  if (auto point = pointFromText(value.toString()); value.isString() && point) return *point;
  wrongType(key, "a point");
  return QPointF();
}

QRectF ArchiveDecoder::decodeRect(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return QRectF();
  if (auto rect = rectFromText(value.toString()); value.isString() && rect) return *rect;
  wrongType(key, "a rect");
  return QRectF();
}

ArchiveMediaTime ArchiveDecoder::decodeMediaTime(const QString& key) {
  // Most times are stored in one plain form, read without building the dictionary that holds them.
  if (const std::optional<quint64> node = valueNode(key);
      node && m_reader.list().type(*node) == PlistType::Uid) {
    // Falls through when the stored object is not in the plain form.
    if (const auto plain = m_reader.plainMediaTime(m_reader.list().uid(*node))) return *plain;
  }
  // Any other form is checked once for each stored time, however many objects name it (all of a clip's
  // captions may share one): its four fields, or false.
  const ArchiveValue fields = decodeDerived(key, [](const ArchiveValue& value) {
    // A missing field reads as null, which the integer test below rejects.
    const ArchiveValue timeValue = value.valueForKey(format::kTimeValue);
    const ArchiveValue scale = value.valueForKey(format::kTimeScale);
    const ArchiveValue flags = value.valueForKey(format::kTimeFlags);
    const ArchiveValue epoch = value.valueForKey(format::kTimeEpoch);
    auto isInteger = [](const ArchiveValue& v) { return v.kind() == ArchiveValue::Kind::Integer; };
    // The epoch may be absent, the timescale must fit 32 signed bits, and the flags 32 unsigned
    // bits: flags of -1 or a timescale of 2^31 makes the time malformed.
    const bool wellFormed =
        value.isDictionary() && isInteger(timeValue) && isInteger(scale) && isInteger(flags) &&
        (epoch.isNull() || isInteger(epoch)) && scale.toInteger() >= std::numeric_limits<qint32>::min() &&
        scale.toInteger() <= std::numeric_limits<qint32>::max() && flags.toInteger() >= 0 &&
        flags.toInteger() <= std::numeric_limits<quint32>::max();
    // False is remembered like any other result, so a malformed shared time is checked once yet
    // fails each object that names it below.
    if (!wellFormed) return ArchiveValue(false);
    return ArchiveValue::array({timeValue, scale, flags, ArchiveValue(epoch.toInteger())});
  });
  // A missing key or a null reference gives the all-zero, invalid time without failing.
  if (fields.isNull()) return {};
  if (!fields.isArray()) {
    wrongType(key, "a media time");
    return {};
  }
  const ArchiveArray& field = fields.toArray();
  // The ranges were checked in the derivation, so these narrowing casts keep the stored numbers.
  return {field[0].toInteger(), qint32(field[1].toInteger()), quint32(field[2].toInteger()),
          field[3].toInteger()};
}

}  // namespace platform::archive
