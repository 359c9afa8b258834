#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::media {

// Keeps the bytes of encoded samples packed one after another in blocks of ordinary pages. A recording's
// ring grows by a frame's bytes 60 times a second; taken from malloc, each frame lands on fresh pages, and
// faulting those in one page at a time costs more than the copy itself, while a block's pages are all
// put in place by the kernel in one call when the block is made. Blocks are small (a few frames each), so
// what the ring holds beyond its frames stays small: the part of the oldest block whose samples are gone,
// and the part of the newest one not yet filled. When the last sample in a block goes, the block goes back
// to the system at once: a block kept for reuse would lie beside a full ring's blocks, and making a new
// one costs a fraction of a millisecond. copy() is called on one thread at a time; samples may be let go
// on any thread.
class SampleMemory {
 public:
  // Samples larger than a quarter of a block get an allocation of their own.
  static constexpr size_t kDefaultBlockSize = size_t{1} << 20;

  explicit SampleMemory(size_t blockSize = kDefaultBlockSize);
  ~SampleMemory();
  SampleMemory(const SampleMemory&) = delete;
  SampleMemory& operator=(const SampleMemory&) = delete;

  // A copy of `size` bytes. The returned array does not own them: they stay valid while a copy of
  // `*storage` lives (on return it holds the block, or is null when the array owns its bytes).
  QByteArray copy(const uint8_t* data, size_t size, std::shared_ptr<const void>* storage);

 private:
  struct Block;

  size_t m_blockSize;
  std::shared_ptr<Block> m_block;  // the one being filled
  size_t m_used = 0;
};

}  // namespace platform::media
