#include "platform/archive/BinaryPlistWriter.h"

#include <algorithm>
#include <bit>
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
  explicit Writer(const PlistTree& tree) : m_tree(tree) {}

  QByteArray write(PlistTree::Node top) {
    collect(top);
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
    PlistTree::Node node = 0;
    size_t next = 0;
  };

  bool isContainer(PlistTree::Node node) const {
    const PlistTree::Type type = m_tree.type(node);
    return type == PlistTree::Type::Array || type == PlistTree::Type::Dictionary;
  }

  // Numbers the tree depth-first, children in order, each object when first met.
  void collect(PlistTree::Node top) {
    if (!isContainer(top)) {
      numberScalar(top, nullptr);
      return;
    }
    std::vector<Frame> stack;
    enter(top, stack);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const size_t container = frame.container;
      const bool dictionary = m_containers[container].dictionary;
      const std::vector<PlistTree::Node>& values = m_tree.values(frame.node);
      const size_t steps = dictionary ? 2 * values.size() : values.size();
      if (frame.next == steps) {
        stack.pop_back();
        continue;
      }
      const size_t step = frame.next++;
      if (dictionary && step % 2 == 0) {
        // The key, a string of its own.
        m_containers[container].keys.push_back(numberScalar(0, &m_tree.keys(frame.node)[step / 2]));
        continue;
      }
      const PlistTree::Node child = values[dictionary ? step / 2 : step];
      // `frame` is not used after enter()
      const quint64 number = isContainer(child) ? enter(child, stack) : numberScalar(child, nullptr);
      m_containers[container].values.push_back(number);
    }
  }

  quint64 enter(PlistTree::Node node, std::vector<Frame>& stack) {
    const quint64 number = m_objects.size();
    Container container;
    container.dictionary = m_tree.type(node) == PlistTree::Type::Dictionary;
    const size_t children = m_tree.values(node).size();
    container.keys.reserve(container.dictionary ? children : 0);
    container.values.reserve(children);
    m_references += container.dictionary ? 2 * children : children;
    m_objects.push_back({true, m_containers.size(), 0, 0});
    stack.push_back({m_containers.size(), node, 0});
    m_containers.push_back(std::move(container));
    return number;
  }

  // Numbers a value (`node`) or a dictionary key (`key`): equal values are stored once for all their
  // uses (the library's serialiser finds equal data only now and then, by the place of its nodes in
  // memory: such lists differ from its in size only).
  quint64 numberScalar(PlistTree::Node node, const QString* key) {
    m_encoded.clear();
    if (key) {
      encodeString(m_encoded, 'k', *key);
    } else {
      encodeScalar(node, m_encoded);
    }
    const std::string_view encoded(m_encoded);
    if (const auto found = m_scalarNumbers.find(encoded); found != m_scalarNumbers.end())
      return found->second;
    const quint64 number = m_objects.size();
    m_scalarNumbers.emplace(std::string(encoded), number);
    // Stored without the tag that keeps keys and strings, or numbers and references, apart.
    m_objects.push_back({false, 0, m_scalarBytes.size(), qsizetype(encoded.size() - 1)});
    m_scalarBytes.append(encoded.data() + 1, qsizetype(encoded.size() - 1));
    return number;
  }

  // `tag` keeps keys apart from equal strings, as the library's serialiser does.
  static void encodeString(std::string& out, char tag, QStringView text) {
    out += tag;
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
      appendMarker(out, 0x5, quint64(text.size()));
      for (QChar unit : text) out += char(unit.unicode());
      return;
    }
    appendMarker(out, 0x6, quint64(text.size()));
    for (QChar unit : text) appendUnsigned(out, unit.unicode(), 2);
  }

  static void appendReal(std::string& out, double value) {
    const float narrow = float(value);
    if (double(narrow) == value) {
      out += char(0x22);
      appendUnsigned(out, std::bit_cast<quint32>(narrow), 4);
    } else {
      out += char(0x23);
      appendUnsigned(out, std::bit_cast<quint64>(value), 8);
    }
  }

  void encodeScalar(PlistTree::Node node, std::string& out) const {
    switch (m_tree.type(node)) {
      case PlistTree::Type::Bool:
        out += 'b';
        out += char(m_tree.bits(node) ? 0x09 : 0x08);
        return;
      case PlistTree::Type::Integer: {
        out += 'i';
        // A negative number (stored as its two's complement) takes eight bytes, read back signed.
        const quint64 value = m_tree.bits(node);
        const int width = widthOf(value);
        out += char(0x10 | log2Of(width));
        appendUnsigned(out, value, width);
        return;
      }
      case PlistTree::Type::Real:
        out += 'r';
        appendReal(out, m_tree.realValue(node));
        return;
      case PlistTree::Type::String:
        encodeString(out, 's', m_tree.text(node));
        return;
      case PlistTree::Type::Data: {
        const QByteArray& bytes = m_tree.bytes(node);
        out += 'D';
        appendMarker(out, 0x4, quint64(bytes.size()));
        out.append(bytes.constData(), size_t(bytes.size()));
        return;
      }
      case PlistTree::Type::Uid: {
        out += 'u';
        const quint64 value = m_tree.bits(node);
        const int width = widthOf(value);
        out += char(0x80 | (width - 1));
        appendUnsigned(out, value, width);
        return;
      }
      case PlistTree::Type::Array:
      case PlistTree::Type::Dictionary:
        return;  // numbered by enter()
    }
  }

  const PlistTree& m_tree;
  std::vector<Object> m_objects;
  std::vector<Container> m_containers;
  QByteArray m_scalarBytes;  // every scalar object's encoding, one after another
  std::unordered_map<std::string, quint64, EncodingHash, std::equal_to<>> m_scalarNumbers;
  std::string m_encoded;  // the value being numbered
  quint64 m_references = 0;
};

}  // namespace

QByteArray writeBinaryPlist(const PlistTree& tree, PlistTree::Node top) { return Writer(tree).write(top); }

}  // namespace platform::archive
