#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.app.shell" (one per layer; enable with
// QT_LOGGING_RULES="korva.app.shell.debug=true" and the like).
inline const QLoggingCategory& lcShell() {
  static const QLoggingCategory category("korva.app.shell");
  return category;
}
