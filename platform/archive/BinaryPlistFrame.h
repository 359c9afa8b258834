#pragma once

#include <QByteArray>

#include <optional>

// The pieces of a binary property list ("bplist00") that its check and its reader share.
namespace platform::archive::bplist {

constexpr int kHeaderSize = 8;
constexpr int kTrailerSize = 32;

// Object kinds: the high four bits of an object's first byte.
enum Kind : unsigned {
  kSimple = 0x0,  // 0x08 false, 0x09 true
  kInteger = 0x1,
  kReal = 0x2,
  kDate = 0x3,
  kData = 0x4,
  kAsciiString = 0x5,
  kUtf16String = 0x6,
  kUid = 0x8,
  kArray = 0xA,
  kSet = 0xC,
  kDictionary = 0xD,
};

// The trailer's description of the list.
struct Layout {
  int offsetSize = 0;
  int refSize = 0;
  quint64 objectCount = 0;
  quint64 topObject = 0;
  quint64 offsetTable = 0;
};

// An object's first byte and what follows it: the count (of bytes, UTF-16 units, entries ...) and
// where the object's contents start.
struct ObjectHeader {
  unsigned kind = 0;
  unsigned low = 0;  // the low four bits
  quint64 count = 0;
  quint64 contents = 0;
};

class Frame {
 public:
  explicit Frame(const QByteArray& data)
      : m_bytes(reinterpret_cast<const unsigned char*>(data.constData())), m_size(quint64(data.size())) {}

  // Big-endian unsigned integer of `width` bytes (1..8) at `pos`; false when out of bounds.
  bool readUnsigned(quint64 pos, int width, quint64& out) const {
    if (width < 1 || width > 8 || pos > m_size || quint64(width) > m_size - pos) return false;
    out = 0;
    for (int i = 0; i < width; ++i) out = (out << 8) | m_bytes[pos + quint64(i)];
    return true;
  }
  quint64 size() const { return m_size; }
  unsigned char at(quint64 pos) const { return m_bytes[pos]; }
  const unsigned char* bytes(quint64 pos) const { return m_bytes + pos; }

  // The layout from the trailer, or nullopt when the frame cannot hold one.
  std::optional<Layout> layout() const;
  // Where object `object` starts; nullopt when outside the objects' part of the file.
  std::optional<quint64> offsetOf(const Layout& layout, quint64 object) const;
  // The header of the object at `offset` (counts of data, strings and containers read, whether the
  // count's own integer fits or not); nullopt when the count cannot be read before `end`.
  std::optional<ObjectHeader> headerAt(quint64 offset, quint64 end) const;

 private:
  const unsigned char* m_bytes;
  quint64 m_size;
};

}  // namespace platform::archive::bplist
