#include "platform/archive/ArchiveDecoder.h"

#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/GeometryText.h"

#include <limits>

namespace platform::archive {

std::optional<quint64> ArchiveDecoder::valueNode(const QString& key) const {
  return m_reader.list().valueForKey(m_record, format::escapedKey(key));
}

bool ArchiveDecoder::containsValueForKey(const QString& key) const { return valueNode(key).has_value(); }

QString ArchiveDecoder::className() const { return m_className; }

void ArchiveDecoder::failWithReason(const QString& reason) {
  m_failed = true;
  m_reader.addProblem(QStringLiteral("%1: %2").arg(m_className, reason));
}

void ArchiveDecoder::wrongType(const QString& key, const char* expected) {
  failWithReason(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

ArchiveValue ArchiveDecoder::decodeObject(const QString& key) {
  const std::optional<quint64> node = valueNode(key);
  if (!node) return {};
  if (m_reader.list().type(*node) != PlistType::Uid) {
    wrongType(key, "an object reference");
    return {};
  }
  std::optional<ArchiveValue> value = m_reader.resolve(*node);
  if (!value) {
    failWithReason(QStringLiteral("\"%1\" is a damaged reference").arg(key));
    return {};
  }
  return *value;
}

QString ArchiveDecoder::decodeString(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (!value.isNull() && !value.isString()) wrongType(key, "a string");
  return value.toString();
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

bool ArchiveDecoder::decodeBool(const QString& key) {
  const std::optional<quint64> node = valueNode(key);
  if (!node) return false;
  switch (m_reader.list().type(*node)) {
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
      return double(decodeInt64(key));
    default:
      wrongType(key, "a number");
      return 0.0;
  }
}

QSizeF ArchiveDecoder::decodeSize(const QString& key) {
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return QSizeF(0, 0);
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
    if (const auto plain = m_reader.plainMediaTime(m_reader.list().uid(*node))) return *plain;
  }
  const ArchiveValue value = decodeObject(key);
  if (value.isNull()) return {};
  const ArchiveValue timeValue = value.valueForKey(format::kTimeValue);
  const ArchiveValue scale = value.valueForKey(format::kTimeScale);
  const ArchiveValue flags = value.valueForKey(format::kTimeFlags);
  const ArchiveValue epoch = value.valueForKey(format::kTimeEpoch);
  auto isInteger = [](const ArchiveValue& v) { return v.kind() == ArchiveValue::Kind::Integer; };
  const bool wellFormed = value.isDictionary() && isInteger(timeValue) && isInteger(scale) &&
                          isInteger(flags) && (epoch.isNull() || isInteger(epoch)) &&
                          scale.toInteger() >= std::numeric_limits<qint32>::min() &&
                          scale.toInteger() <= std::numeric_limits<qint32>::max() && flags.toInteger() >= 0 &&
                          flags.toInteger() <= std::numeric_limits<quint32>::max();
  if (!wellFormed) {
    wrongType(key, "a media time");
    return {};
  }
  return {timeValue.toInteger(), qint32(scale.toInteger()), quint32(flags.toInteger()), epoch.toInteger()};
}

}  // namespace platform::archive
