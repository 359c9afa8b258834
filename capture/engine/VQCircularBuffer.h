#pragma once

#include "platform/media/encode/EncodedSample.h"

#include <QtGlobal>

#include <mutex>
#include <vector>

// A fixed-size ring of encoded frames: the newest `capacity` are kept, oldest first.
// Each operation holds one lock for its whole length, so a snapshot taken while the encoder
// writes is always a consistent run of whole frames. Frames share their data; nothing is copied.
class VQCircularBuffer {
 public:
  using Element = platform::media::EncodedSample;

  // A capacity below 1 is a caller's error and is taken as 1.
  explicit VQCircularBuffer(qint64 capacity);

  void writeWithNewElement(const Element& element);
  qint64 count() const;
  qint64 capacity() const { return m_capacity; }
  std::vector<Element> readAll() const;
  // The writer's snapshot: a copy of readAll() that later writes leave alone.
  std::vector<Element> readAsNSArray() const;

 private:
  std::vector<Element> readAllLocked() const;

  mutable std::mutex m_mutex;
  std::vector<Element> m_buffer;
  const qint64 m_capacity;
  qint64 m_writeIndex = 0;
};
