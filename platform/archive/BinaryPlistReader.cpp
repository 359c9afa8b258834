#include "platform/archive/BinaryPlistReader.h"

#include "platform/archive/BinaryPlistCheck.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <algorithm>
#include <bit>

namespace platform::archive {

ArchiveResult<BinaryPlistReader> BinaryPlistReader::open(const QByteArray& data) {
  if (auto checked = checkBinaryPlist(data); !checked.ok()) return checked.error();
  return BinaryPlistReader(data, *bplist::Frame(data).layout());
}

// Objects reached through the top's containers were checked when the list was opened; the reads
// below still stay inside the file whatever they are given.
bplist::ObjectHeader BinaryPlistReader::header(Object object) const {
  const std::optional<quint64> offset = frame().offsetOf(m_layout, object);
  if (!offset) return {0xF, 0xF, 0, 0};
  return frame().headerAt(*offset, m_layout.offsetTable).value_or(bplist::ObjectHeader{0xF, 0xF, 0, 0});
}

quint64 BinaryPlistReader::unsignedAt(quint64 pos, int width) const {
  quint64 value = 0;
  frame().readUnsigned(pos, width, value);
  return value;
}

BinaryPlistReader::Type BinaryPlistReader::type(Object object) const {
  const bplist::ObjectHeader h = header(object);
  switch (h.kind) {
    case bplist::kSimple:
      return Type::Bool;
    case bplist::kInteger:
      return Type::Integer;
    case bplist::kReal:
      return Type::Real;
    case bplist::kData:
      return Type::Data;
    case bplist::kAsciiString:
    case bplist::kUtf16String:
      return Type::String;
    case bplist::kUid:
      return Type::Uid;
    case bplist::kArray:
    case bplist::kSet:
      return Type::Array;
    case bplist::kDictionary:
      return Type::Dictionary;
    default:
      return Type::Other;
  }
}

bool BinaryPlistReader::boolean(Object object) const {
  const bplist::ObjectHeader h = header(object);
  return h.kind == bplist::kSimple && h.low == 0x9;
}

qint64 BinaryPlistReader::integer(Object object) const {
  const bplist::ObjectHeader h = header(object);
  if (h.kind != bplist::kInteger || h.low > 4) return 0;
  // Sixteen-byte integers keep their low eight bytes, as the property-list library reads them.
  const int width = 1 << h.low;
  return qint64(width == 16 ? unsignedAt(h.contents + 8, 8) : unsignedAt(h.contents, width));
}

double BinaryPlistReader::real(Object object) const {
  const bplist::ObjectHeader h = header(object);
  if (h.kind != bplist::kReal) return 0.0;
  if (h.low == 2) return double(std::bit_cast<float>(quint32(unsignedAt(h.contents, 4))));
  if (h.low == 3) return std::bit_cast<double>(unsignedAt(h.contents, 8));
  return 0.0;
}

quint64 BinaryPlistReader::uid(Object object) const {
  const bplist::ObjectHeader h = header(object);
  if (h.kind != bplist::kUid || h.low > 7) return 0;
  return unsignedAt(h.contents, int(h.low) + 1);
}

QString BinaryPlistReader::string(Object object) const {
  const bplist::ObjectHeader h = header(object);
  if (h.kind == bplist::kAsciiString && h.contents + h.count <= m_layout.offsetTable) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(frame().bytes(h.contents)), qsizetype(h.count));
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; }))
      return QString::fromLatin1(bytes);
    // Meant to be ASCII; other bytes are read as UTF-8, as some tools write them. A leading byte
    // order mark is a character of the text like any other.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(bytes);
  }
  if (h.kind == bplist::kUtf16String && h.count <= (m_layout.offsetTable - h.contents) / 2) {
    QString text(qsizetype(h.count), Qt::Uninitialized);
    const auto* units = frame().bytes(h.contents);
    for (quint64 i = 0; i < h.count; ++i)
      text[qsizetype(i)] = QChar(char16_t((units[2 * i] << 8) | units[2 * i + 1]));
    return text;
  }
  return {};
}

quint64 BinaryPlistReader::copySize(Object object) const {
  const bplist::ObjectHeader h = header(object);
  if (h.kind == bplist::kData || h.kind == bplist::kAsciiString) return h.count;
  if (h.kind == bplist::kUtf16String) return 2 * h.count;
  return 0;
}

bool BinaryPlistReader::stringEquals(Object object, QStringView text) const {
  const bplist::ObjectHeader h = header(object);
  if (h.count != quint64(text.size())) return false;
  if (h.kind == bplist::kAsciiString && h.contents + h.count <= m_layout.offsetTable) {
    const unsigned char* bytes = frame().bytes(h.contents);
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (bytes[i] >= 0x80 || text[i].unicode() != bytes[i]) return false;
    }
    return true;
  }
  if (h.kind == bplist::kUtf16String && h.count <= (m_layout.offsetTable - h.contents) / 2) {
    const unsigned char* units = frame().bytes(h.contents);
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i].unicode() != char16_t((units[2 * i] << 8) | units[2 * i + 1])) return false;
    }
    return true;
  }
  return false;
}

QByteArray BinaryPlistReader::data(Object object) const {
  const bplist::ObjectHeader h = header(object);
  if (h.kind != bplist::kData || h.contents + h.count > m_layout.offsetTable) return {};
  return QByteArray(reinterpret_cast<const char*>(frame().bytes(h.contents)), qsizetype(h.count));
}

quint64 BinaryPlistReader::count(Object container) const {
  const bplist::ObjectHeader h = header(container);
  return (h.kind == bplist::kArray || h.kind == bplist::kSet || h.kind == bplist::kDictionary) ? h.count : 0;
}

BinaryPlistReader::Object BinaryPlistReader::reference(quint64 firstRef, quint64 index) const {
  return unsignedAt(firstRef + index * quint64(m_layout.refSize), m_layout.refSize);
}

BinaryPlistReader::Object BinaryPlistReader::item(Object array, quint64 index) const {
  const bplist::ObjectHeader h = header(array);
  if ((h.kind != bplist::kArray && h.kind != bplist::kSet) || index >= h.count) return m_layout.objectCount;
  return reference(h.contents, index);
}

BinaryPlistReader::Object BinaryPlistReader::key(Object dictionary, quint64 index) const {
  const bplist::ObjectHeader h = header(dictionary);
  if (h.kind != bplist::kDictionary || index >= h.count) return m_layout.objectCount;
  return reference(h.contents, index);
}

BinaryPlistReader::Object BinaryPlistReader::value(Object dictionary, quint64 index) const {
  const bplist::ObjectHeader h = header(dictionary);
  if (h.kind != bplist::kDictionary || index >= h.count) return m_layout.objectCount;
  return reference(h.contents, h.count + index);
}

std::optional<quint64> BinaryPlistReader::placeOf(Object object) const {
  return frame().offsetOf(m_layout, object);
}

size_t BinaryPlistReader::hashOfString(Object object, std::u16string& units) const {
  const bplist::ObjectHeader h = header(object);
  units.clear();
  if (h.kind == bplist::kAsciiString && h.contents + h.count <= m_layout.offsetTable) {
    const unsigned char* bytes = frame().bytes(h.contents);
    units.assign(bytes, bytes + h.count);
  } else if (h.kind == bplist::kUtf16String && h.count <= (m_layout.offsetTable - h.contents) / 2) {
    const unsigned char* bytes = frame().bytes(h.contents);
    units.resize(h.count);
    for (quint64 i = 0; i < h.count; ++i) units[i] = char16_t((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
  // The process's own seed: a file cannot choose keys that all fall on one hash.
  return qHash(QStringView(units), QHashSeed::globalSeed());
}

BinaryPlistReader::KeyIndex::KeyIndex(const BinaryPlistReader& list, Object dictionary)
    : m_list(list), m_dictionary(dictionary) {
  const bplist::ObjectHeader h = list.header(dictionary);
  if (h.kind != bplist::kDictionary) return;
  m_entries.reserve(h.count);
  std::u16string units;
  for (quint64 i = 0; i < h.count; ++i)
    m_entries.emplace_back(list.hashOfString(list.key(dictionary, i), units), i);
  std::sort(m_entries.begin(), m_entries.end());
}

std::optional<BinaryPlistReader::Object> BinaryPlistReader::KeyIndex::valueForKey(QStringView key) const {
  const size_t hash = qHash(key, QHashSeed::globalSeed());
  // The first entry whose key matches, as a look-up through all the keys finds it.
  auto at = std::lower_bound(m_entries.begin(), m_entries.end(), std::pair<size_t, quint64>(hash, 0));
  for (; at != m_entries.end() && at->first == hash; ++at) {
    if (m_list.stringEquals(m_list.key(m_dictionary, at->second), key))
      return m_list.value(m_dictionary, at->second);
  }
  return std::nullopt;
}

std::optional<BinaryPlistReader::Object> BinaryPlistReader::valueForKey(Object dictionary,
                                                                        QStringView key) const {
  const bplist::ObjectHeader h = header(dictionary);
  if (h.kind != bplist::kDictionary) return std::nullopt;
  for (quint64 i = 0; i < h.count; ++i) {
    if (stringEquals(reference(h.contents, i), key)) return reference(h.contents, h.count + i);
  }
  return std::nullopt;
}

}  // namespace platform::archive
