#pragma once

#include <cstddef>

namespace platform::capture {

// Decides when a pool of frame buffers gives back one it made for a burst. A pool grows while its
// consumer holds every buffer (a late conversion at the start); once the burst is over the extra
// buffers lie idle but stay resident. Told at each take how many buffers lay free beside the one
// taken, this answers true once that many takes in a row left at least one free: the pool then lets
// one free buffer go. Used on the pool's own thread only.
class SpareRelease {
 public:
  // A second of frames at 60 frames a second.
  static constexpr int kDefaultQuietTakes = 60;

  explicit SpareRelease(int quietTakes = kDefaultQuietTakes) : m_quietTakes(quietTakes) {}

  bool shouldRelease(size_t freeBesideTaken) {
    if (freeBesideTaken == 0) {
      m_quietRun = 0;
      return false;
    }
    if (++m_quietRun < m_quietTakes) {
      return false;
    }
    m_quietRun = 0;
    return true;
  }

  void reset() { m_quietRun = 0; }

 private:
  int m_quietTakes;
  int m_quietRun = 0;
};

}  // namespace platform::capture
