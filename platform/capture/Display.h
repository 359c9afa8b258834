#pragma once

#include <QRect>

#include <cstdint>

namespace platform::capture {

// One screen the backend can record: a monitor of the desktop. Ids start at 1; 0 means "no display".
struct Display {
  uint32_t id = 0;
  // In the desktop's coordinates as the program's windows use them (points), top-left origin.
  QRect frame;
  double scaleFactor = 1.0;  // pixels per point
  // The same monitor in the screen's pixels; empty when points are pixels (a scale factor of 1 with
  // the same origin).
  QRect pixelFrame = QRect();
};

}  // namespace platform::capture
