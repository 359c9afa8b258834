#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.capture.engine" (one per layer; enable with
// QT_LOGGING_RULES="korva.capture.engine.debug=true" and the like).
inline const QLoggingCategory& lcCaptureEngine() {
  static const QLoggingCategory category("korva.capture.engine");
  return category;
}
