#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gif {

// LZW codes packed low bit first into GIF data sub-blocks of at most 255 bytes, each led by its length.
class GifCodePacker {
 public:
  // No code of a GIF is wider than this.
  static constexpr int kMaxCodeBits = 12;

  explicit GifCodePacker(std::vector<std::uint8_t>& out) : m_out(out) {}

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

}  // namespace platform::gif
