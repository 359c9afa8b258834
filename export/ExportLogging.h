#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.export" (one per layer; enable with
// QT_LOGGING_RULES="korva.export.debug=true" and the like).
inline const QLoggingCategory& lcExport() {
  static const QLoggingCategory category("korva.export");
  return category;
}
