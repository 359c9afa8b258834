#pragma once

#include <QLoggingCategory>

namespace platform::capture {

// The log category of this layer, "korva.platform.capture" (one per layer; enable with
// QT_LOGGING_RULES="korva.platform.capture.debug=true" and the like).
inline const QLoggingCategory& lcCapture() {
  static const QLoggingCategory category("korva.platform.capture");
  return category;
}

}  // namespace platform::capture
