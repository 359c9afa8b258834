#include "platform/media/encode/PixelBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace platform::media {
namespace {
constexpr size_t kAlignment = 64;
// SIMD converters read and write whole blocks; room past the last row keeps them inside the buffer.
constexpr size_t kTailPadding = 256;
// Buffers this large (an NV12 frame of 1280x720 takes 1.4 MB) get a mapping of their own, so one let go gives
// its memory back to the system at once. From the heap, a freed frame-sized block is often kept for reuse and
// stays resident. Its pages are faulted in with the mapping, in one call rather than one by one as the first
// frame is written.
constexpr size_t kOwnMappingBytes = size_t{1} << 20;

size_t alignUp(size_t value) { return (value + kAlignment - 1) / kAlignment * kAlignment; }
}  // namespace

void PixelBuffer::FreeDeleter::operator()(uint8_t* data) const {
  if (mappedBytes > 0) {
    munmap(data, mappedBytes);
  } else {
    std::free(data);
  }
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(PixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  if (format == PixelFormat::Nv12 && (width % 2 != 0 || height % 2 != 0)) {
    return nullptr;
  }
  std::shared_ptr<PixelBuffer> buffer(new PixelBuffer());
  buffer->m_format = format;
  buffer->m_width = width;
  buffer->m_height = height;
  size_t total = 0;
  if (format == PixelFormat::Bgra32) {
    buffer->m_strides[0] = static_cast<int>(alignUp(static_cast<size_t>(width) * 4));
    total = static_cast<size_t>(buffer->m_strides[0]) * static_cast<size_t>(height);
  } else {
    const int stride = static_cast<int>(alignUp(static_cast<size_t>(width)));
    buffer->m_strides[0] = stride;
    buffer->m_strides[1] = stride;
    buffer->m_offsets[1] = static_cast<size_t>(stride) * static_cast<size_t>(height);
    total = buffer->m_offsets[1] + static_cast<size_t>(stride) * static_cast<size_t>(height / 2);
  }
  const size_t bytes = alignUp(total + kTailPadding);
  if (bytes >= kOwnMappingBytes) {
    void* mapped =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) {
      return nullptr;
    }
    buffer->m_data = std::unique_ptr<uint8_t, FreeDeleter>(static_cast<uint8_t*>(mapped), FreeDeleter{bytes});
  } else {
    buffer->m_data.reset(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, bytes)));
    if (!buffer->m_data) {
      return nullptr;
    }
  }
  return buffer;
}

int PixelBuffer::planeHeight(int plane) const {
  return (m_format == PixelFormat::Nv12 && plane == 1) ? m_height / 2 : m_height;
}

}  // namespace platform::media
