#include "platform/gif/GifLzw.h"

#include <algorithm>

namespace platform::gif {

namespace {

// Codes go up to 4095; the table is cleared before the last one is given out, as every decoder expects.
constexpr int kCodeLimit = 4095;
constexpr int kMaxCodeBits = 12;

// The tables a lossless frame is compressed with (the code each is cleared at), the smallest result kept.
// Pixels scattered over see-through ones (grain, a slow drift) make few strings worth keeping: their codes
// come out a bit shorter from a table cleared at 11 or 10 bits.
constexpr int kTableLimits[] = {kCodeLimit, 2047, 1023};

// Codes packed low bit first into sub-blocks of at most 255 bytes, each led by its length.
class BitPacker {
 public:
  explicit BitPacker(std::vector<std::uint8_t>& out) : m_out(out) {}

  void put(int code, int bits) {
    m_bits |= static_cast<std::uint32_t>(code) << m_count;
    m_count += bits;
    while (m_count >= 8) {
      byte(static_cast<std::uint8_t>(m_bits & 0xff));
      m_bits >>= 8;
      m_count -= 8;
    }
  }

  void flush() {
    if (m_count > 0) {
      byte(static_cast<std::uint8_t>(m_bits & 0xff));
    }
    m_bits = 0;
    m_count = 0;
  }

 private:
  void byte(std::uint8_t value) {
    if (m_blockLength == 255 || m_blockStart == kNone) {
      m_blockStart = m_out.size();
      m_out.push_back(0);
      m_blockLength = 0;
    }
    m_out.push_back(value);
    m_out[m_blockStart] = static_cast<std::uint8_t>(++m_blockLength);
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::uint8_t>& m_out;
  std::uint32_t m_bits = 0;
  int m_count = 0;
  std::size_t m_blockStart = kNone;
  int m_blockLength = 0;
};

// The strings seen so far: each code is a shorter code (its prefix) and one more index. Children of a
// code are found through a hash for exact matches and through a list when near colours may stand in.
class Dictionary {
 public:
  explicit Dictionary(int firstFree) : m_firstFree(firstFree) { clear(); }

  void clear() {
    m_next = m_firstFree;
    std::fill(m_firstChild.begin(), m_firstChild.end(), std::int16_t{-1});
    std::fill(m_keys.begin(), m_keys.end(), -1);
  }

  int next() const { return m_next; }

  int find(int prefix, int index) const {
    const int key = prefix << 8 | index;
    for (std::size_t slot = hash(key);; slot = (slot + 1) & kHashMask) {
      if (m_keys[slot] == key) {
        return m_values[slot];
      }
      if (m_keys[slot] < 0) {
        return -1;
      }
    }
  }

  void add(int prefix, int index) {
    const int code = m_next++;
    const int key = prefix << 8 | index;
    std::size_t slot = hash(key);
    while (m_keys[slot] >= 0) {
      slot = (slot + 1) & kHashMask;
    }
    m_keys[slot] = key;
    m_values[slot] = static_cast<std::int16_t>(code);
    m_suffix[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(index);
    m_nextSibling[static_cast<std::size_t>(code)] = m_firstChild[static_cast<std::size_t>(prefix)];
    m_firstChild[static_cast<std::size_t>(prefix)] = static_cast<std::int16_t>(code);
  }

  int firstChild(int code) const { return m_firstChild[static_cast<std::size_t>(code)]; }
  int nextSibling(int code) const { return m_nextSibling[static_cast<std::size_t>(code)]; }
  int suffix(int code) const { return m_suffix[static_cast<std::size_t>(code)]; }

 private:
  static constexpr std::size_t kHashSize = 8192;
  static constexpr std::size_t kHashMask = kHashSize - 1;
  static std::size_t hash(int key) {
    return (static_cast<std::uint32_t>(key) * 2654435761u >> 19) & kHashMask;
  }

  int m_firstFree;
  int m_next = 0;
  std::array<std::int16_t, 4096> m_firstChild{};
  std::array<std::int16_t, 4096> m_nextSibling{};
  std::array<std::uint8_t, 4096> m_suffix{};
  std::array<int, kHashSize> m_keys{};
  std::array<std::int16_t, kHashSize> m_values{};
};

// Squared colour distance weighted towards what the eye (and luma) sees most: green, then red, then blue;
// ten times the mean over the channels.
int distance(const std::array<std::uint8_t, 3>& colour, const int target[3]) {
  const int dr = colour[0] - target[0];
  const int dg = colour[1] - target[1];
  const int db = colour[2] - target[2];
  return 3 * dr * dr + 6 * dg * dg + db * db;
}

}  // namespace

int gifCodeSize(std::size_t colours) {
  int bits = 1;
  while ((std::size_t{1} << bits) < colours) {
    ++bits;
  }
  return std::max(bits, 2);
}

std::vector<std::uint8_t> compressIndicesWithTable(std::vector<std::uint8_t>& indices, int width,
                                                   const std::vector<std::array<std::uint8_t, 3>>& palette,
                                                   int transparentIndex, int lossiness, int codeLimit) {
  codeLimit = std::clamp(codeLimit, 511, kCodeLimit);
  const int codeSize = gifCodeSize(palette.size());
  const int clearCode = 1 << codeSize;
  const int endCode = clearCode + 1;
  std::vector<std::uint8_t> out;
  out.reserve(indices.size() / 2 + 16);
  BitPacker packer(out);
  Dictionary dictionary(endCode + 1);
  int codeBits = codeSize + 1;
  const auto emitCode = [&](int code) {
    packer.put(code, codeBits);
    if (dictionary.next() >= (1 << codeBits) && codeBits < kMaxCodeBits) {
      ++codeBits;
    }
  };
  emitCode(clearCode);
  if (indices.empty()) {
    emitCode(endCode);
    packer.flush();
    return out;
  }
  const int colours = std::min(static_cast<int>(palette.size()), clearCode);
  const bool lossy = lossiness > 0 && width > 0;
  const int limit = 10 * lossiness * lossiness;
  const std::size_t stride = static_cast<std::size_t>(std::max(width, 1));
  const std::vector<std::uint8_t> given = lossy ? indices : std::vector<std::uint8_t>();
  const auto colourOf = [&](int index) -> const std::array<std::uint8_t, 3>& {
    return palette[static_cast<std::size_t>(index)];
  };
  // The colours given around a pixel (itself and its eight neighbours) span a box; a colour standing in
  // must lie in it, so a flat area stays flat and an edge moves by no more than the loss allowed, while
  // the pixels of a dithered area may trade places.
  const auto boxAround = [&](std::size_t p) {
    std::array<int, 6> box = {255, 255, 255, 0, 0, 0};
    const std::size_t x = p % stride;
    const std::size_t rowStarts[3] = {p >= stride ? p - x - stride : p - x, p - x,
                                      p + stride < given.size() ? p - x + stride : p - x};
    for (const std::size_t row : rowStarts) {
      const std::size_t last = std::min({row + x + 1, row + stride - 1, given.size() - 1});
      for (std::size_t q = x > 0 ? row + x - 1 : row; q <= last; ++q) {
        const int index = given[q];
        if (index == transparentIndex || index >= colours) {
          continue;
        }
        const auto& c = colourOf(index);
        for (std::size_t k = 0; k < 3; ++k) {
          box[k] = std::min<int>(box[k], c[k]);
          box[k + 3] = std::max<int>(box[k + 3], c[k]);
        }
      }
    }
    return box;
  };
  int carried[3] = {0, 0, 0};  // how far the colours drawn on this row fell off the given ones, decaying
  int current = std::min<int>(indices[0], colours - 1);
  for (std::size_t p = 1; p < indices.size(); ++p) {
    const int index = std::min<int>(indices[p], colours - 1);
    int next = dictionary.find(current, index);
    if (lossy) {
      if (p % stride == 0 || index == transparentIndex) {
        carried[0] = carried[1] = carried[2] = 0;
      }
    }
    if (lossy && index != transparentIndex) {
      const auto& want = colourOf(index);
      const int target[3] = {want[0] + carried[0], want[1] + carried[1], want[2] + carried[2]};
      const int plain[3] = {want[0], want[1], want[2]};
      int best = next;
      int bestDistance = next >= 0 ? distance(want, target) : limit + 1;
      bool boxed = false;
      std::array<int, 6> box{};
      for (int child = dictionary.firstChild(current); child >= 0; child = dictionary.nextSibling(child)) {
        const int other = dictionary.suffix(child);
        if (other == index || other == transparentIndex || other >= colours) {
          continue;
        }
        const auto& c = colourOf(other);
        const int d = distance(c, target);
        if (d > limit || d >= bestDistance || distance(c, plain) > limit) {
          continue;
        }
        if (!boxed) {
          box = boxAround(p);
          boxed = true;
        }
        if (c[0] < box[0] || c[1] < box[1] || c[2] < box[2] || c[0] > box[3] || c[1] > box[4] ||
            c[2] > box[5]) {
          continue;
        }
        bestDistance = d;
        best = child;
      }
      const int drawn = best >= 0 ? dictionary.suffix(best) : index;
      const auto& colour = colourOf(drawn);
      for (int c = 0; c < 3; ++c) {
        carried[c] = (target[c] - colour[c]) * 3 / 4;
      }
      if (best >= 0) {
        indices[p] = static_cast<std::uint8_t>(drawn);
        current = best;
        continue;
      }
    } else if (next >= 0) {
      current = next;
      continue;
    }
    emitCode(current);
    if (dictionary.next() >= codeLimit) {
      emitCode(clearCode);
      dictionary.clear();
      codeBits = codeSize + 1;
    } else {
      dictionary.add(current, index);
    }
    current = index;
  }
  emitCode(current);
  emitCode(endCode);
  packer.flush();
  return out;
}

std::vector<std::uint8_t> compressIndices(std::vector<std::uint8_t>& indices, int width,
                                          const std::vector<std::array<std::uint8_t, 3>>& palette,
                                          int transparentIndex, int lossiness) {
  if (lossiness > 0) {
    return compressIndicesWithTable(indices, width, palette, transparentIndex, lossiness, kCodeLimit);
  }
  std::vector<std::uint8_t> smallest;
  for (const int limit : kTableLimits) {
    std::vector<std::uint8_t> out =
        compressIndicesWithTable(indices, width, palette, transparentIndex, 0, limit);
    if (smallest.empty() || out.size() < smallest.size()) {
      smallest = std::move(out);
    }
  }
  return smallest;
}

}  // namespace platform::gif
