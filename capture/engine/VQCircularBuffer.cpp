#include "capture/engine/VQCircularBuffer.h"

#include <algorithm>

VQCircularBuffer::VQCircularBuffer(qint64 capacity) : m_capacity(std::max<qint64>(1, capacity)) {
  m_buffer.resize(static_cast<size_t>(m_capacity));
}

void VQCircularBuffer::writeWithNewElement(const Element& element) {
  std::lock_guard lock(m_mutex);
  m_buffer[static_cast<size_t>(m_writeIndex % m_capacity)] = element;
  ++m_writeIndex;
}

qint64 VQCircularBuffer::count() const {
  std::lock_guard lock(m_mutex);
  return std::min(m_writeIndex, m_capacity);
}

std::vector<VQCircularBuffer::Element> VQCircularBuffer::readAll() const {
  std::lock_guard lock(m_mutex);
  return readAllLocked();
}

std::vector<VQCircularBuffer::Element> VQCircularBuffer::readAsNSArray() const {
  std::lock_guard lock(m_mutex);
  return readAllLocked();
}

std::vector<VQCircularBuffer::Element> VQCircularBuffer::readAllLocked() const {
  std::vector<Element> result;
  if (m_writeIndex <= m_capacity) {
    result.assign(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_writeIndex));
    return result;
  }
  result.reserve(static_cast<size_t>(m_capacity));
  const qint64 oldest = m_writeIndex % m_capacity;
  for (qint64 i = 0; i < m_capacity; ++i) {
    result.push_back(m_buffer[static_cast<size_t>((oldest + i) % m_capacity)]);
  }
  return result;
}
