#include "platform/archive/BinaryPlistWriter.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::archive {

namespace {

// Bytes a big-endian unsigned number takes in the offset table and in references: 1, 2, 3, 4 or 8.
int tableWidthOf(quint64 value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFF) return 3;
  if (value <= 0xFFFFFFFF) return 4;
  return 8;
}

// Bytes of an integer or reference object: a power of two.
int widthOf(quint64 value) { return tableWidthOf(value) == 3 ? 4 : tableWidthOf(value); }

int log2Of(int width) { return std::countr_zero(unsigned(width)); }

void appendUnsigned(QByteArray& out, quint64 value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

// A marker with a count: in its low four bits, or after it as an integer object.
void appendMarker(QByteArray& out, unsigned kind, quint64 count) {
  if (count < 15) {
    out += char((kind << 4) | unsigned(count));
    return;
  }
  out += char((kind << 4) | 0x0F);
  const int width = widthOf(count);
  out += char(0x10 | log2Of(width));
  appendUnsigned(out, count, width);
}

class Writer {
 public:
  bool collect(plist_t top) {
    std::vector<plist_t> pending{top};
    // Depth-first, children in order (a dictionary's key before its value), each numbered when first met.
    while (!pending.empty()) {
      plist_t node = pending.back();
      pending.pop_back();
      const plist_type type = isKeyMarker(node) ? PLIST_KEY : plist_get_node_type(node);
      if (type == PLIST_ARRAY || type == PLIST_DICT) {
        const size_t index = m_objects.size();
        place(node, index);
        m_objects.push_back({node, m_containers.size()});
        m_containers.push_back({node, {}, {}});
        if (!listChildren(index)) return false;
        // The children are numbered in order: pushed last to first.
        const auto& children = m_pendingChildren;
        for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
        continue;
      }
      if (!numberScalar(node)) return false;
    }
    return true;
  }

  QByteArray write(plist_t top) {
    if (!collect(top)) return {};
    const quint64 count = m_objects.size();
    const int refWidth = tableWidthOf(count);
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const Object& object : m_objects) {
      offsets.push_back(quint64(out.size()));
      if (object.container == kScalar) {
        out += m_scalars[object.scalar];
        continue;
      }
      const Container& container = m_containers[object.container];
      const bool dictionary = plist_get_node_type(container.node) == PLIST_DICT;
      appendMarker(out, dictionary ? 0xD : 0xA, dictionary ? container.keys.size() : container.values.size());
      for (quint64 ref : container.keys) appendUnsigned(out, ref, refWidth);
      for (quint64 ref : container.values) appendUnsigned(out, ref, refWidth);
    }
    const quint64 tableOffset = quint64(out.size());
    const int offsetWidth = tableWidthOf(tableOffset);
    for (quint64 offset : offsets) appendUnsigned(out, offset, offsetWidth);
    out += QByteArray(6, '\0');
    out += char(offsetWidth);
    out += char(refWidth);
    appendUnsigned(out, count, 8);
    appendUnsigned(out, 0, 8);  // the top object
    appendUnsigned(out, tableOffset, 8);
    return out;
  }

 private:
  static constexpr size_t kScalar = std::numeric_limits<size_t>::max();

  struct Object {
    plist_t node;
    size_t container = kScalar;  // index into m_containers, or a scalar
    size_t scalar = 0;           // index into m_scalars
  };
  struct Container {
    plist_t node;
    std::vector<quint64> keys;  // object numbers, filled as the children are numbered
    std::vector<quint64> values;
  };
  // Where a child's number goes once it has one.
  struct Slot {
    size_t container;
    bool key;
  };

  // Lists the container's children in m_pendingChildren, each with the slot its number fills.
  bool listChildren(size_t object) {
    const size_t index = m_objects[object].container;
    plist_t node = m_containers[index].node;
    m_pendingChildren.clear();
    if (plist_get_node_type(node) == PLIST_ARRAY) {
      plist_array_iter iter = nullptr;
      plist_array_new_iter(node, &iter);
      for (plist_t item = nullptr;;) {
        plist_array_next_item(node, iter, &item);
        if (!item) break;
        m_pendingChildren.push_back(item);
        m_slots.emplace(item, Slot{index, false});
      }
      std::free(iter);
      return true;
    }
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(node, iter, &key, &value);
      if (!value) {
        std::free(key);
        break;
      }
      // The key as its own string object, numbered before its value.
      m_keyTexts.emplace_back(key);
      std::free(key);
      m_pendingChildren.push_back(keyMarker(m_keyTexts.size() - 1));
      m_slots.emplace(m_pendingChildren.back(), Slot{index, true});
      m_pendingChildren.push_back(value);
      m_slots.emplace(value, Slot{index, false});
    }
    std::free(iter);
    return true;
  }

  // Dictionary keys are no nodes of the tree: they stand on the pending list as tagged indices.
  static plist_t keyMarker(size_t index) { return reinterpret_cast<plist_t>((index << 1) | 1); }
  static bool isKeyMarker(plist_t node) { return (reinterpret_cast<quintptr>(node) & 1) != 0; }

  void place(plist_t node, quint64 number) {
    const auto slot = m_slots.find(node);
    if (slot == m_slots.end()) return;  // the top
    Container& container = m_containers[slot->second.container];
    (slot->second.key ? container.keys : container.values).push_back(number);
    m_slots.erase(slot);
  }

  bool numberScalar(plist_t node) {
    QByteArray encoded;
    if (isKeyMarker(node)) {
      encodeString(encoded, 'k', m_keyTexts[reinterpret_cast<quintptr>(node) >> 1]);
    } else if (!encodeScalar(node, encoded)) {
      return false;
    }
    // Equal values are stored once for all their uses (the library's serialiser finds equal data only
    // now and then, by the place of its nodes in memory: such lists differ from its in size only).
    const auto [found, inserted] = m_scalarNumbers.try_emplace(
        std::string(encoded.constData(), size_t(encoded.size())), m_objects.size());
    if (inserted) {
      m_objects.push_back({node, kScalar, m_scalars.size()});
      m_scalars.push_back(encoded.mid(1));  // without the tag
    }
    place(node, found->second);
    return true;
  }

  // `tag` keeps keys apart from equal strings, as the library's serialiser does.
  static void encodeString(QByteArray& out, char tag, const std::string& text) {
    out += tag;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
      appendMarker(out, 0x5, text.size());
      out.append(text.data(), qsizetype(text.size()));
      return;
    }
    const QString wide = QString::fromUtf8(text.data(), qsizetype(text.size()));
    appendMarker(out, 0x6, quint64(wide.size()));
    for (QChar unit : wide) appendUnsigned(out, unit.unicode(), 2);
  }

  static void appendReal(QByteArray& out, unsigned kind, double value) {
    const float narrow = float(value);
    if (kind == 0x2 && double(narrow) == value) {
      out += char(0x22);
      appendUnsigned(out, std::bit_cast<quint32>(narrow), 4);
    } else {
      out += char((kind << 4) | 3);
      appendUnsigned(out, std::bit_cast<quint64>(value), 8);
    }
  }

  static bool encodeScalar(plist_t node, QByteArray& out) {
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out += 'b';
        out += char(value ? 0x09 : 0x08);
        return true;
      }
      case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        out += 'i';
        // A negative number (stored as its two's complement) takes eight bytes, read back signed.
        const int width = widthOf(value);
        out += char(0x10 | log2Of(width));
        appendUnsigned(out, value, width);
        return true;
      }
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        out += 'r';
        appendReal(out, 0x2, value);
        return true;
      }
      case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        out += 'd';
        appendReal(out, 0x3, double(seconds) + double(microseconds) / 1e6);
        return true;
      }
      case PLIST_STRING:
      case PLIST_KEY: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        encodeString(out, plist_get_node_type(node) == PLIST_KEY ? 'k' : 's',
                     text ? std::string(text, size_t(length)) : std::string());
        return true;
      }
      case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        out += 'D';
        appendMarker(out, 0x4, length);
        out.append(bytes, qsizetype(length));
        return true;
      }
      case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        out += 'u';
        const int width = widthOf(value);
        out += char(0x80 | (width - 1));
        appendUnsigned(out, value, width);
        return true;
      }
      default:
        return false;
    }
  }

  std::vector<Object> m_objects;
  std::vector<Container> m_containers;
  std::vector<QByteArray> m_scalars;
  std::unordered_map<std::string, quint64> m_scalarNumbers;
  std::unordered_map<plist_t, Slot> m_slots;
  std::vector<plist_t> m_pendingChildren;
  std::vector<std::string> m_keyTexts;
};

}  // namespace

QByteArray writeBinaryPlist(plist_t top) {
  if (!top) return {};
  return Writer().write(top);
}

}  // namespace platform::archive
