#include "platform/media/encode/SampleMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::media {
namespace {
constexpr size_t kSampleAlignment = 64;

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t alignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
}  // namespace

struct SampleMemory::Block {
  uint8_t* data = nullptr;
  size_t size = 0;

  // Null data when the memory cannot be had. The pages are faulted in with the mapping.
  explicit Block(size_t bytes) {
    void* address =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (address == MAP_FAILED) {
      return;
    }
    data = static_cast<uint8_t*>(address);
    size = bytes;
  }
  ~Block() {
    if (data) {
      munmap(data, size);
    }
  }
  // Gives back the pages past the first `used` bytes once no sample will be put there: the end a frame
  // did not fit into would stay resident beside the ring's frames as long as the block lives.
  void trim(size_t used) {
    const size_t kept = alignUp(used, pageSize());
    if (data && kept < size && munmap(data + kept, size - kept) == 0) {
      size = kept;
    }
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

SampleMemory::SampleMemory(size_t blockSize)
    : m_blockSize(alignUp(std::max<size_t>(blockSize, 1), pageSize())) {}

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
