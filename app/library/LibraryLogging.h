#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.app.library" (one per layer; enable with
// QT_LOGGING_RULES="korva.app.library.debug=true" and the like).
inline const QLoggingCategory& lcLibrary() {
  static const QLoggingCategory category("korva.app.library");
  return category;
}
