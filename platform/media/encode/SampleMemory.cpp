#include "platform/media/encode/SampleMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::media {
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSampleAlignment = 64;

size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}  // namespace

struct SampleMemory::Block {
  uint8_t* data = nullptr;
  size_t size = 0;

  // Null data when the memory cannot be had.
  explicit Block(size_t bytes) {
    // Mapped with room to start on a huge-page boundary, the slack given back.
    const size_t mapped = bytes + kHugePage;
    void* address = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
      return;
    }
    auto* start = static_cast<uint8_t*>(address);
    auto* aligned = reinterpret_cast<uint8_t*>(alignUp(reinterpret_cast<uintptr_t>(start), kHugePage));
    if (aligned > start) {
      munmap(start, static_cast<size_t>(aligned - start));
    }
    const size_t tail = mapped - static_cast<size_t>(aligned - start) - bytes;
    if (tail > 0) {
      munmap(aligned + bytes, tail);
    }
    // Only a hint: without huge pages the block is ordinary memory.
    madvise(aligned, bytes, MADV_HUGEPAGE);
    data = aligned;
    size = bytes;
  }
  ~Block() {
    if (data) {
      munmap(data, size);
    }
  }
  // Gives back the pages past the first `used` bytes once no sample will be put there: with huge
  // pages a block's last page is faulted in whole, and the end a frame did not fit into would stay
  // resident beside the ring's frames as long as the block lives.
  void trim(size_t used) {
    const size_t kept = alignUp(used, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    if (data && kept < size && munmap(data + kept, size - kept) == 0) {
      size = kept;
    }
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

SampleMemory::SampleMemory(size_t blockSize)
    : m_blockSize(alignUp(std::max(blockSize, kHugePage), kHugePage)) {}

SampleMemory::~SampleMemory() = default;

QByteArray SampleMemory::copy(const uint8_t* data, size_t size, std::shared_ptr<const void>* storage) {
  storage->reset();
  if (size == 0 || size > m_blockSize / 4) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  }
  if (!m_block || m_used + size > m_block->size) {
    if (m_block) {
      m_block->trim(m_used);
    }
    m_block = std::make_shared<Block>(m_blockSize);
    m_used = 0;
    if (!m_block->data) {
      m_block.reset();
      return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
  }
  uint8_t* target = m_block->data + m_used;
  std::memcpy(target, data, size);
  m_used = alignUp(m_used + size, kSampleAlignment);
  *storage = m_block;
  return QByteArray::fromRawData(reinterpret_cast<const char*>(target), static_cast<qsizetype>(size));
}

}  // namespace platform::media
