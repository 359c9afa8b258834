#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.app.core" (one per layer; enable with
// QT_LOGGING_RULES="korva.app.core.debug=true" and the like).
inline const QLoggingCategory& lcAppCore() {
  static const QLoggingCategory category("korva.app.core");
  return category;
}
