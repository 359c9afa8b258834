#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.app.preferences" (one per layer; enable with
// QT_LOGGING_RULES="korva.app.preferences.debug=true" and the like).
inline const QLoggingCategory& lcPreferences() {
  static const QLoggingCategory category("korva.app.preferences");
  return category;
}
