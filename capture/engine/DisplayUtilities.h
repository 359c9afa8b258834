#pragma once

#include "platform/capture/Display.h"

#include <QList>
#include <QRectF>

#include <cstdint>
#include <optional>

// Finds displays by id and by the rectangle lying over them. Coordinates are the desktop's,
// top-left origin, as the screen backend reports its displays.
struct DisplayUtilities {
  static uint32_t displayID(const platform::capture::Display& screen) { return screen.id; }
  static std::optional<platform::capture::Display> screenForDisplayID(
      const QList<platform::capture::Display>& screens, uint32_t displayID);
  // The first display under the rectangle's centre; 0 when there is none.
  static uint32_t displayIDForFrame(const QList<platform::capture::Display>& screens, const QRectF& frame);
  static std::optional<platform::capture::Display> screenForFrame(
      const QList<platform::capture::Display>& screens, const QRectF& frame);
};
