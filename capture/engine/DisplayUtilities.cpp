#include "capture/engine/DisplayUtilities.h"

using platform::capture::Display;

std::optional<Display> DisplayUtilities::screenForDisplayID(const QList<Display>& screens,
                                                            uint32_t displayID) {
  for (const Display& screen : screens) {
    if (screen.id == displayID) {
      return screen;
    }
  }
  return std::nullopt;
}

uint32_t DisplayUtilities::displayIDForFrame(const QList<Display>& screens, const QRectF& frame) {
  const double x = frame.x() + frame.width() * 0.5;
  const double y = frame.y() + frame.height() * 0.5;
  for (const Display& screen : screens) {
    const QRect& r = screen.frame;
    // Left and top edges belong to a display, right and bottom edges to its neighbour.
    if (x >= r.x() && x < r.x() + r.width() && y >= r.y() && y < r.y() + r.height()) {
      return screen.id;
    }
  }
  return 0;
}

std::optional<Display> DisplayUtilities::screenForFrame(const QList<Display>& screens, const QRectF& frame) {
  return screenForDisplayID(screens, displayIDForFrame(screens, frame));
}
