#include "platform/media/encode/SampleMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::media {
namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSampleAlignment = 64;
// Blocks kept for reuse once their samples are gone: a ring frees them about as fast as new ones fill.
constexpr size_t kMaxSpareBlocks = 2;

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
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

struct SampleMemory::Spares {
  std::mutex mutex;
  std::vector<std::unique_ptr<Block>> blocks;
};

SampleMemory::SampleMemory(size_t blockSize)
    : m_blockSize(alignUp(std::max(blockSize, kHugePage), kHugePage)), m_spares(std::make_shared<Spares>()) {}

SampleMemory::~SampleMemory() = default;

QByteArray SampleMemory::copy(const uint8_t* data, size_t size, std::shared_ptr<const void>* storage) {
  storage->reset();
  if (size == 0 || size > m_blockSize / 4) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  }
  if (!m_block || m_used + size > m_block->size) {
    m_block = takeBlock();
    m_used = 0;
    if (!m_block) {
      return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
  }
  uint8_t* target = m_block->data + m_used;
  std::memcpy(target, data, size);
  m_used = alignUp(m_used + size, kSampleAlignment);
  *storage = m_block;
  return QByteArray::fromRawData(reinterpret_cast<const char*>(target), static_cast<qsizetype>(size));
}

std::shared_ptr<SampleMemory::Block> SampleMemory::takeBlock() {
  std::unique_ptr<Block> block;
  {
    std::lock_guard lock(m_spares->mutex);
    if (!m_spares->blocks.empty()) {
      block = std::move(m_spares->blocks.back());
      m_spares->blocks.pop_back();
    }
  }
  if (!block) {
    block = std::make_unique<Block>(m_blockSize);
    if (!block->data) {
      return nullptr;
    }
  }
  // Back to the spares with its last sample, while this memory lives and has room for it.
  std::weak_ptr<Spares> spares = m_spares;
  return std::shared_ptr<Block>(block.release(), [spares](Block* released) {
    std::unique_ptr<Block> owned(released);
    if (auto alive = spares.lock()) {
      std::lock_guard lock(alive->mutex);
      if (alive->blocks.size() < kMaxSpareBlocks) {
        alive->blocks.push_back(std::move(owned));
      }
    }
  });
}

}  // namespace platform::media
