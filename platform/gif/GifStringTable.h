#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::gif {

// The strings an LZW coder has seen so far: each code is a shorter code (its prefix) and one more index.
// Children of a code are found through a hash for exact matches and through a list when near colours may
// stand in. Codes go up to 4095.
class GifStringTable {
 public:
  static constexpr int kCodes = 4096;

  explicit GifStringTable(int firstFree) : m_firstFree(firstFree) { clear(); }

  void clear() {
    m_next = m_firstFree;
    std::fill(m_firstChild.begin(), m_firstChild.end(), std::int16_t{-1});
    std::fill(m_keys.begin(), m_keys.end(), -1);
  }

  int next() const { return m_next; }
  bool full() const { return m_next >= kCodes; }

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
  std::array<std::int16_t, kCodes> m_firstChild{};
  std::array<std::int16_t, kCodes> m_nextSibling{};
  std::array<std::uint8_t, kCodes> m_suffix{};
  std::array<int, kHashSize> m_keys{};
  std::array<std::int16_t, kHashSize> m_values{};
};

}  // namespace platform::gif
