#pragma once

#include "platform/capture/Display.h"
#include "platform/capture/ScreenStream.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform::capture {

// A source of screen pictures: an X11 server today; a screen-cast portal could be another.
class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  virtual QString name() const = 0;
  // Empty when the backend works; otherwise a sentence the user can act on.
  virtual QString unavailableReason() const = 0;
  virtual QList<Display> displays() = 0;
  // Null when there is no such display.
  virtual std::unique_ptr<ScreenStream> makeStream(uint32_t displayId) = 0;
};

// The backend for this session: KORVA_SCREEN_BACKEND ("x11" or "null") when set, otherwise X11 when
// a display is named in DISPLAY, otherwise a backend that records nothing and says why.
std::shared_ptr<ScreenBackend> makeScreenBackend();

}  // namespace platform::capture
