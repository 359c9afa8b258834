#pragma once

#include <QPainterPath>

#include <optional>

// Turns an outline into the closed path that shape layers draw.
struct QuartzUtilities {
  // A copy of the path whose last subpath is closed (a path that already ends closed gets no
  // second close); empty for a path without elements.
  static std::optional<QPainterPath> createQuartzPath(const QPainterPath& path);
};
