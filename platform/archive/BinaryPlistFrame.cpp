#include "platform/archive/BinaryPlistFrame.h"

namespace platform::archive::bplist {

std::optional<Layout> Frame::layout() const {
  if (m_size < quint64(kHeaderSize + kTrailerSize + 1)) return std::nullopt;
  const quint64 trailer = m_size - kTrailerSize;
  Layout layout;
  layout.offsetSize = at(trailer + 6);
  layout.refSize = at(trailer + 7);
  readUnsigned(trailer + 8, 8, layout.objectCount);
  readUnsigned(trailer + 16, 8, layout.topObject);
  readUnsigned(trailer + 24, 8, layout.offsetTable);
  return layout;
}

std::optional<quint64> Frame::offsetOf(const Layout& layout, quint64 object) const {
  quint64 offset = 0;
  if (object >= layout.objectCount ||
      !readUnsigned(layout.offsetTable + object * quint64(layout.offsetSize), layout.offsetSize, offset) ||
      offset < quint64(kHeaderSize) || offset >= layout.offsetTable)
    return std::nullopt;
  return offset;
}

std::optional<ObjectHeader> Frame::headerAt(quint64 offset, quint64 end) const {
  if (offset >= end || end > m_size) return std::nullopt;
  ObjectHeader header;
  const unsigned char marker = at(offset);
  header.kind = marker >> 4;
  header.low = marker & 0x0F;
  header.count = header.low;
  header.contents = offset + 1;
  const bool counted = header.kind == kData || header.kind == kAsciiString || header.kind == kUtf16String ||
                       header.kind == kArray || header.kind == kSet || header.kind == kDictionary;
  if (counted && header.low == 0x0F) {
    // The count follows as an integer object of 1, 2, 4 or 8 bytes.
    if (header.contents >= end) return std::nullopt;
    const unsigned char intMarker = at(header.contents);
    if ((intMarker >> 4) != kInteger || (intMarker & 0x0F) > 3) return std::nullopt;
    const int width = 1 << (intMarker & 0x0F);
    if (header.contents + 1 + quint64(width) > end || !readUnsigned(header.contents + 1, width, header.count))
      return std::nullopt;
    header.contents += 1 + quint64(width);
  }
  return header;
}

}  // namespace platform::archive::bplist
