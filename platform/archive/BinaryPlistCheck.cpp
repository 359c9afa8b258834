#include "platform/archive/BinaryPlistCheck.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace platform::archive {

namespace {

constexpr int kHeaderSize = 8;
constexpr int kTrailerSize = 32;

ArchiveError malformed(const QString& why) {
  return {ArchiveErrorCode::NotAPropertyList,
          QStringLiteral("Not a valid binary property list: %1").arg(why)};
}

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

 private:
  const unsigned char* m_bytes;
  quint64 m_size;
};

struct Container {
  quint64 firstRef = 0;  // position of the first reference
  quint64 refCount = 0;  // references to follow (keys and values for a dictionary)
};

struct Layout {
  int offsetSize = 0;
  int refSize = 0;
  quint64 objectCount = 0;
  quint64 topObject = 0;
  quint64 offsetTable = 0;
};

class Checker {
 public:
  Checker(const Frame& frame, const Layout& layout, const BinaryPlistLimits& limits)
      : m_frame(frame),
        m_layout(layout),
        m_limits(limits),
        m_state(layout.objectCount, kNew),
        m_nodes(layout.objectCount, 0) {}

  ArchiveResult<void> run() {
    struct Step {
      quint64 object;
      Container container;
      quint64 next = 0;  // index of the next reference to visit
      quint64 nodes = 1;
    };
    std::vector<Step> stack;

    auto enter = [&](quint64 object, std::vector<Step>& path) -> std::optional<ArchiveError> {
      if (m_state[object] == kActive)
        return malformed(QStringLiteral("containers refer to each other in a loop"));
      Container container;
      if (auto error = containerAt(object, container)) return error;
      if (int(path.size()) >= m_limits.maxDepth)
        return ArchiveError{ArchiveErrorCode::TooLarge,
                            QStringLiteral("The property list is nested too deeply")};
      m_state[object] = kActive;
      m_references = saturatedAdd(m_references, container.refCount);
      path.push_back({object, container});
      return std::nullopt;
    };

    if (m_layout.topObject >= m_layout.objectCount)
      return malformed(QStringLiteral("top object out of range"));
    if (isContainer(m_layout.topObject)) {
      if (auto error = enter(m_layout.topObject, stack)) return *error;
    }
    while (!stack.empty()) {
      Step& step = stack.back();
      if (step.next == step.container.refCount) {
        const Step done = step;
        stack.pop_back();
        m_state[done.object] = kDone;
        m_nodes[done.object] = done.nodes;
        if (stack.empty()) {
          m_topNodes = done.nodes;
        } else {
          stack.back().nodes = saturatedAdd(stack.back().nodes, done.nodes);
        }
        continue;
      }
      quint64 child = 0;
      m_frame.readUnsigned(step.container.firstRef + step.next * quint64(m_layout.refSize), m_layout.refSize,
                           child);
      ++step.next;
      if (child >= m_layout.objectCount) return malformed(QStringLiteral("reference out of range"));
      if (m_state[child] == kDone) {
        step.nodes = saturatedAdd(step.nodes, m_nodes[child]);
      } else if (isContainer(child)) {
        if (auto error = enter(child, stack)) return *error;
      } else {
        if (auto error = checkOffset(child)) return *error;
        step.nodes = saturatedAdd(step.nodes, 1);
      }
    }
    // Each container is entered once, so this is what the tree would count if no container were
    // referred to twice: the list's own size, which any list written with each container once stays
    // within. Only shared containers take the tree beyond it.
    const quint64 unshared = saturatedAdd(m_references, 1);
    if (m_topNodes > std::max(m_limits.maxNodes, unshared))
      return ArchiveError{ArchiveErrorCode::TooLarge,
                          QStringLiteral("The property list expands into too many objects")};
    return {};
  }

 private:
  enum State : unsigned char { kNew, kActive, kDone };

  static quint64 saturatedAdd(quint64 a, quint64 b) {
    constexpr quint64 cap = std::numeric_limits<quint64>::max();
    return b >= cap - a ? cap : a + b;
  }

  bool offsetOf(quint64 object, quint64& offset) const {
    return m_frame.readUnsigned(m_layout.offsetTable + object * quint64(m_layout.offsetSize),
                                m_layout.offsetSize, offset);
  }

  std::optional<ArchiveError> checkOffset(quint64 object) const {
    quint64 offset = 0;
    if (!offsetOf(object, offset) || offset < kHeaderSize || offset >= m_layout.offsetTable)
      return malformed(QStringLiteral("object offset out of range"));
    return std::nullopt;
  }

  bool isContainer(quint64 object) const {
    quint64 offset = 0;
    if (!offsetOf(object, offset) || offset < kHeaderSize || offset >= m_layout.offsetTable) return false;
    const unsigned kind = m_frame.at(offset) >> 4;
    return kind == 0xA || kind == 0xC || kind == 0xD;
  }

  std::optional<ArchiveError> containerAt(quint64 object, Container& container) const {
    quint64 offset = 0;
    if (!offsetOf(object, offset) || offset < kHeaderSize || offset >= m_layout.offsetTable)
      return malformed(QStringLiteral("object offset out of range"));
    const unsigned char marker = m_frame.at(offset);
    quint64 count = marker & 0x0F;
    quint64 pos = offset + 1;
    if (count == 0x0F) {
      if (pos >= m_layout.offsetTable) return malformed(QStringLiteral("truncated container"));
      const unsigned char intMarker = m_frame.at(pos);
      if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3)
        return malformed(QStringLiteral("bad container size"));
      const int width = 1 << (intMarker & 0x0F);
      if (!m_frame.readUnsigned(pos + 1, width, count))
        return malformed(QStringLiteral("truncated container"));
      pos += 1 + quint64(width);
    }
    const quint64 perEntry = (marker >> 4) == 0xD ? 2 : 1;
    const quint64 room = pos <= m_layout.offsetTable ? m_layout.offsetTable - pos : 0;
    if (count > room / (perEntry * quint64(m_layout.refSize)))
      return malformed(QStringLiteral("container larger than the file"));
    container.firstRef = pos;
    container.refCount = count * perEntry;
    return std::nullopt;
  }

  const Frame& m_frame;
  const Layout& m_layout;
  const BinaryPlistLimits& m_limits;
  std::vector<State> m_state;
  std::vector<quint64> m_nodes;
  quint64 m_references = 0;  // held by the containers entered (each once)
  quint64 m_topNodes = 1;    // of the whole tree once expanded
};

}  // namespace

ArchiveResult<void> checkBinaryPlist(const QByteArray& data, const BinaryPlistLimits& limits) {
  if (data.size() < kHeaderSize + kTrailerSize + 1 || !data.startsWith("bplist00"))
    return malformed(QStringLiteral("missing header"));
  const Frame frame(data);
  const quint64 trailer = frame.size() - kTrailerSize;
  Layout layout;
  layout.offsetSize = frame.at(trailer + 6);
  layout.refSize = frame.at(trailer + 7);
  frame.readUnsigned(trailer + 8, 8, layout.objectCount);
  frame.readUnsigned(trailer + 16, 8, layout.topObject);
  frame.readUnsigned(trailer + 24, 8, layout.offsetTable);
  if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.refSize < 1 || layout.refSize > 8)
    return malformed(QStringLiteral("bad trailer"));
  if (layout.objectCount == 0 || layout.offsetTable < kHeaderSize || layout.offsetTable > trailer)
    return malformed(QStringLiteral("bad trailer"));
  if (layout.objectCount > (trailer - layout.offsetTable) / quint64(layout.offsetSize))
    return malformed(QStringLiteral("offset table larger than the file"));
  return Checker(frame, layout, limits).run();
}

}  // namespace platform::archive
