#pragma once

#include <QRect>

#include <cstdint>

namespace platform::capture {

// One screen the backend can record. Ids start at 1; 0 means "no display".
struct Display {
  uint32_t id = 0;
  QRect frame;               // in the desktop's coordinates, top-left origin, pixels
  double scaleFactor = 1.0;  // pixels per point
};

} // namespace platform::capture
