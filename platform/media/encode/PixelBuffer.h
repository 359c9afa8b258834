#pragma once

#include <cstdint>
#include <memory>

namespace platform::media {

enum class PixelFormat {
  Bgra32,  // one plane, 4 bytes per pixel: blue, green, red, alpha (X11's 24/32-bit visual)
  Nv12,    // video-range 4:2:0: a luma plane and one interleaved Cb/Cr plane at half size
};

// An owned picture in one of the pixel formats above. Rows start 64-byte aligned.
// Shared read-only between the capture side and the encoder once filled in.
class PixelBuffer {
 public:
  // Null when the size is not positive or, for NV12, not even.
  static std::shared_ptr<PixelBuffer> create(PixelFormat format, int width, int height);

  PixelFormat format() const { return m_format; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  int planeCount() const { return m_format == PixelFormat::Nv12 ? 2 : 1; }
  int stride(int plane) const { return m_strides[plane]; }
  int planeHeight(int plane) const;
  uint8_t* plane(int plane) { return m_data.get() + m_offsets[plane]; }
  const uint8_t* plane(int plane) const { return m_data.get() + m_offsets[plane]; }

 private:
  // Gives the memory back the way it was taken: `mappedBytes` is 0 for heap memory.
  struct FreeDeleter {
    size_t mappedBytes;  // a value-initialised deleter has 0
    void operator()(uint8_t* data) const;
  };
  PixelBuffer() = default;

  PixelFormat m_format = PixelFormat::Bgra32;
  int m_width = 0;
  int m_height = 0;
  int m_strides[2] = {0, 0};
  size_t m_offsets[2] = {0, 0};
  std::unique_ptr<uint8_t, FreeDeleter> m_data;
};

}  // namespace platform::media
