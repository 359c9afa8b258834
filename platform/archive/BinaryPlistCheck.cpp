#include "platform/archive/BinaryPlistCheck.h"

#include "platform/archive/BinaryPlistFrame.h"

#include <optional>
#include <vector>

namespace platform::archive {

namespace {

ArchiveError malformed(const QString& why) {
  return {ArchiveErrorCode::NotAPropertyList,
          QStringLiteral("Not a valid binary property list: %1").arg(why)};
}

struct Container {
  quint64 place = 0;     // where it lies in the file
  quint64 firstRef = 0;  // position of the first reference
  quint64 refCount = 0;  // references to follow (keys, then values, for a dictionary)
  quint64 keyCount = 0;  // of those, the keys
};

class Checker {
 public:
  Checker(const bplist::Frame& frame, const bplist::Layout& layout, const BinaryPlistLimits& limits)
      : m_frame(frame),
        m_layout(layout),
        m_limits(limits),
        m_active(layout.offsetTable, false),
        m_done(layout.offsetTable, false) {}

  ArchiveResult<void> run() {
    struct Step {
      quint64 object;
      Container container;
      quint64 next = 0;  // index of the next reference to visit
    };
    std::vector<Step> stack;

    auto enter = [&](quint64 object) -> std::optional<ArchiveError> {
      Container container;
      if (auto error = containerAt(object, container)) return error;
      if (m_active[container.place])
        return malformed(QStringLiteral("containers refer to each other in a loop"));
      if (int(stack.size()) >= m_limits.maxDepth)
        return ArchiveError{ArchiveErrorCode::TooLarge,
                            QStringLiteral("The property list is nested too deeply")};
      m_active[container.place] = true;
      stack.push_back({object, container});
      return std::nullopt;
    };

    if (m_layout.topObject >= m_layout.objectCount)
      return malformed(QStringLiteral("top object out of range"));
    if (isContainer(m_layout.topObject)) {
      if (auto error = enter(m_layout.topObject)) return *error;
    } else if (auto error = checkLeaf(m_layout.topObject)) {
      return *error;
    }
    while (!stack.empty()) {
      Step& step = stack.back();
      if (step.next == step.container.refCount) {
        m_active[step.container.place] = false;
        m_done[step.container.place] = true;
        stack.pop_back();
        continue;
      }
      quint64 child = 0;
      m_frame.readUnsigned(step.container.firstRef + step.next * quint64(m_layout.refSize), m_layout.refSize,
                           child);
      const bool isKey = step.next < step.container.keyCount;
      ++step.next;
      if (child >= m_layout.objectCount) return malformed(QStringLiteral("reference out of range"));
      if (isKey && !isString(child)) return malformed(QStringLiteral("a dictionary key is not a string"));
      // Each place in the file is checked once, however many numbers the offset table gives it.
      const std::optional<quint64> place = m_frame.offsetOf(m_layout, child);
      if (place && m_done[*place]) continue;
      if (isContainer(child)) {
        if (auto error = enter(child)) return *error;  // `step` is not used after this
      } else {
        if (auto error = checkLeaf(child)) return *error;
        m_done[*place] = true;  // a leaf that passed has a place
      }
    }
    return {};
  }

 private:
  std::optional<bplist::ObjectHeader> header(quint64 object) const {
    const std::optional<quint64> offset = m_frame.offsetOf(m_layout, object);
    if (!offset) return std::nullopt;
    return m_frame.headerAt(*offset, m_layout.offsetTable);
  }

  bool isContainer(quint64 object) const {
    const auto found = header(object);
    return found && (found->kind == bplist::kArray || found->kind == bplist::kSet ||
                     found->kind == bplist::kDictionary);
  }

  bool isString(quint64 object) const {
    const auto found = header(object);
    return found && (found->kind == bplist::kAsciiString || found->kind == bplist::kUtf16String);
  }

  // Whether `bytes` bytes from `start` lie before the offset table.
  bool fits(quint64 start, quint64 bytes) const {
    return start <= m_layout.offsetTable && bytes <= m_layout.offsetTable - start;
  }

  std::optional<ArchiveError> checkLeaf(quint64 object) const {
    if (!m_frame.offsetOf(m_layout, object)) return malformed(QStringLiteral("object offset out of range"));
    const auto found = header(object);
    if (!found) return malformed(QStringLiteral("truncated object"));
    const bplist::ObjectHeader& h = *found;
    bool valid = false;
    switch (h.kind) {
      case bplist::kSimple:
        valid = h.low == 0x8 || h.low == 0x9;
        break;
      case bplist::kInteger:
        valid = h.low <= 4 && fits(h.contents, quint64(1) << h.low);
        break;
      case bplist::kReal:
        valid = (h.low == 2 || h.low == 3) && fits(h.contents, quint64(1) << h.low);
        break;
      case bplist::kDate:
        valid = h.low == 3 && fits(h.contents, 8);
        break;
      case bplist::kData:
      case bplist::kAsciiString:
        valid = fits(h.contents, h.count);
        break;
      case bplist::kUtf16String:
        valid = h.count <= (m_layout.offsetTable - h.contents) / 2;
        break;
      case bplist::kUid:
        valid = h.low <= 7 && fits(h.contents, h.low + 1);
        break;
      default:
        return malformed(QStringLiteral("object of an unknown kind"));
    }
    if (!valid) return malformed(QStringLiteral("damaged object"));
    return std::nullopt;
  }

  std::optional<ArchiveError> containerAt(quint64 object, Container& container) const {
    const std::optional<quint64> place = m_frame.offsetOf(m_layout, object);
    if (!place) return malformed(QStringLiteral("object offset out of range"));
    const auto found = header(object);
    if (!found) return malformed(QStringLiteral("truncated container"));
    container.place = *place;
    const quint64 perEntry = found->kind == bplist::kDictionary ? 2 : 1;
    const quint64 room = found->contents <= m_layout.offsetTable ? m_layout.offsetTable - found->contents : 0;
    if (found->count > room / (perEntry * quint64(m_layout.refSize)))
      return malformed(QStringLiteral("container larger than the file"));
    container.firstRef = found->contents;
    container.refCount = found->count * perEntry;
    container.keyCount = found->kind == bplist::kDictionary ? found->count : 0;
    return std::nullopt;
  }

  const bplist::Frame& m_frame;
  const bplist::Layout& m_layout;
  const BinaryPlistLimits& m_limits;
  // By place in the file (offsets lie before the offset table): containers being checked, and
  // objects checked.
  std::vector<bool> m_active;
  std::vector<bool> m_done;
};

}  // namespace

ArchiveResult<void> checkBinaryPlist(const QByteArray& data, const BinaryPlistLimits& limits) {
  if (!data.startsWith("bplist00")) return malformed(QStringLiteral("missing header"));
  const bplist::Frame frame(data);
  const std::optional<bplist::Layout> found = frame.layout();
  if (!found) return malformed(QStringLiteral("missing header"));
  const bplist::Layout& layout = *found;
  const quint64 trailer = frame.size() - bplist::kTrailerSize;
  if (layout.offsetSize < 1 || layout.offsetSize > 8 || layout.refSize < 1 || layout.refSize > 8)
    return malformed(QStringLiteral("bad trailer"));
  if (layout.objectCount == 0 || layout.offsetTable < quint64(bplist::kHeaderSize) ||
      layout.offsetTable > trailer)
    return malformed(QStringLiteral("bad trailer"));
  if (layout.objectCount > (trailer - layout.offsetTable) / quint64(layout.offsetSize))
    return malformed(QStringLiteral("offset table larger than the file"));
  return Checker(frame, layout, limits).run();
}

}  // namespace platform::archive
