#include "platform/archive/BinaryPlistWriter.h"

#include <QString>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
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

template <typename Bytes>
void appendUnsigned(Bytes& out, quint64 value, int width) {
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) out += char((value >> shift) & 0xFF);
}

// A marker with a count: in its low four bits, or after it as an integer object.
template <typename Bytes>
void appendMarker(Bytes& out, unsigned kind, quint64 count) {
  if (count < 15) {
    out += char((kind << 4) | unsigned(count));
    return;
  }
  out += char((kind << 4) | 0x0F);
  const int width = widthOf(count);
  out += char(0x10 | log2Of(width));
  appendUnsigned(out, count, width);
}

// Finds equal encodings without making a string for each look-up.
struct EncodingHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

class Writer {
 public:
  Writer(plist_t spliced, const std::vector<plist_t>* items) : m_spliced(spliced), m_splicedItems(items) {}

  QByteArray write(plist_t top) {
    if (!collect(top)) return {};
    const quint64 count = m_objects.size();
    const int refWidth = tableWidthOf(count);
    QByteArray out("bplist00");
    out.reserve(m_scalarBytes.size() + qsizetype(m_references * quint64(refWidth) + count * 8 + 64));
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const Object& object : m_objects) {
      offsets.push_back(quint64(out.size()));
      if (!object.container) {
        out.append(m_scalarBytes.constData() + object.start, object.length);
        continue;
      }
      const Container& container = m_containers[object.index];
      appendMarker(out, container.dictionary ? 0xD : 0xA,
                   container.dictionary ? container.keys.size() : container.values.size());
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
  struct Object {
    bool container = false;
    size_t index = 0;     // a container: into m_containers
    qsizetype start = 0;  // a scalar: its bytes in m_scalarBytes
    qsizetype length = 0;
  };
  struct Container {
    bool dictionary = false;
    std::vector<quint64> keys;  // object numbers
    std::vector<quint64> values;
  };
  // A container whose children are being numbered: a dictionary's as key, value, key, value...
  struct Frame {
    size_t container = 0;
    std::vector<plist_t> values;
    std::vector<std::string> keys;
    size_t next = 0;
  };

  static bool isContainer(plist_t node) {
    const plist_type type = plist_get_node_type(node);
    return type == PLIST_ARRAY || type == PLIST_DICT;
  }

  // Numbers the tree depth-first, children in order, each object when first met.
  bool collect(plist_t top) {
    if (!isContainer(top)) {
      quint64 number = 0;
      return numberScalar(top, nullptr, number);
    }
    std::vector<Frame> stack;
    enter(top, stack);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const size_t container = frame.container;
      const bool dictionary = m_containers[container].dictionary;
      const size_t steps = dictionary ? 2 * frame.values.size() : frame.values.size();
      if (frame.next == steps) {
        stack.pop_back();
        continue;
      }
      const size_t step = frame.next++;
      quint64 number = 0;
      if (dictionary && step % 2 == 0) {
        // The key, a string of its own.
        if (!numberScalar(nullptr, &frame.keys[step / 2], number)) return false;
        m_containers[container].keys.push_back(number);
        continue;
      }
      plist_t child = frame.values[dictionary ? step / 2 : step];
      if (isContainer(child)) {
        number = enter(child, stack);  // `frame` is not used after this
      } else if (!numberScalar(child, nullptr, number)) {
        return false;
      }
      m_containers[container].values.push_back(number);
    }
    return true;
  }

  quint64 enter(plist_t node, std::vector<Frame>& stack) {
    const quint64 number = m_objects.size();
    Frame frame;
    frame.container = m_containers.size();
    Container container;
    container.dictionary = plist_get_node_type(node) == PLIST_DICT;
    if (container.dictionary) {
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
        frame.keys.emplace_back(key ? key : "");
        std::free(key);
        frame.values.push_back(value);
      }
      std::free(iter);
    } else if (node == m_spliced && m_splicedItems) {
      frame.values = *m_splicedItems;
    } else {
      plist_array_iter iter = nullptr;
      plist_array_new_iter(node, &iter);
      for (plist_t item = nullptr;;) {
        plist_array_next_item(node, iter, &item);
        if (!item) break;
        frame.values.push_back(item);
      }
      std::free(iter);
    }
    const size_t children = frame.values.size();
    container.keys.reserve(frame.keys.size());
    container.values.reserve(children);
    m_references += container.dictionary ? 2 * children : children;
    m_objects.push_back({true, m_containers.size(), 0, 0});
    m_containers.push_back(std::move(container));
    stack.push_back(std::move(frame));
    return number;
  }

  // Numbers a value (`node`) or a dictionary key (`key`): equal values are stored once for all their
  // uses (the library's serialiser finds equal data only now and then, by the place of its nodes in
  // memory: such lists differ from its in size only).
  bool numberScalar(plist_t node, const std::string* key, quint64& number) {
    m_encoded.clear();
    if (key) {
      encodeString(m_encoded, 'k', *key);
    } else if (!encodeScalar(node, m_encoded)) {
      return false;
    }
    const std::string_view encoded(m_encoded);
    if (const auto found = m_scalarNumbers.find(encoded); found != m_scalarNumbers.end()) {
      number = found->second;
      return true;
    }
    number = m_objects.size();
    m_scalarNumbers.emplace(std::string(encoded), number);
    // Stored without the tag that keeps keys and strings, or numbers and references, apart.
    m_objects.push_back({false, 0, m_scalarBytes.size(), qsizetype(encoded.size() - 1)});
    m_scalarBytes.append(encoded.data() + 1, qsizetype(encoded.size() - 1));
    return true;
  }

  // `tag` keeps keys apart from equal strings, as the library's serialiser does.
  static void encodeString(std::string& out, char tag, std::string_view text) {
    out += tag;
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (ascii) {
      appendMarker(out, 0x5, text.size());
      out.append(text);
      return;
    }
    const QString wide = QString::fromUtf8(text.data(), qsizetype(text.size()));
    appendMarker(out, 0x6, quint64(wide.size()));
    for (QChar unit : wide) appendUnsigned(out, unit.unicode(), 2);
  }

  static void appendReal(std::string& out, unsigned kind, double value) {
    const float narrow = float(value);
    if (kind == 0x2 && double(narrow) == value) {
      out += char(0x22);
      appendUnsigned(out, std::bit_cast<quint32>(narrow), 4);
    } else {
      out += char((kind << 4) | 3);
      appendUnsigned(out, std::bit_cast<quint64>(value), 8);
    }
  }

  static bool encodeScalar(plist_t node, std::string& out) {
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
                     text ? std::string_view(text, size_t(length)) : std::string_view());
        return true;
      }
      case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        out += 'D';
        appendMarker(out, 0x4, length);
        if (bytes) out.append(bytes, size_t(length));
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

  plist_t m_spliced = nullptr;
  const std::vector<plist_t>* m_splicedItems = nullptr;
  std::vector<Object> m_objects;
  std::vector<Container> m_containers;
  QByteArray m_scalarBytes;  // every scalar object's encoding, one after another
  std::unordered_map<std::string, quint64, EncodingHash, std::equal_to<>> m_scalarNumbers;
  std::string m_encoded;  // the value being numbered
  quint64 m_references = 0;
};

}  // namespace

QByteArray writeBinaryPlist(plist_t top) {
  if (!top) return {};
  return Writer(nullptr, nullptr).write(top);
}

QByteArray writeBinaryPlist(plist_t top, plist_t spliced, const std::vector<plist_t>& items) {
  if (!top) return {};
  return Writer(spliced, &items).write(top);
}

}  // namespace platform::archive
