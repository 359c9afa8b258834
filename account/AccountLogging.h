#pragma once

#include <QLoggingCategory>

// The log category of this layer, "korva.account" (one per layer; enable with
// QT_LOGGING_RULES="korva.account.debug=true" and the like).
inline const QLoggingCategory& lcAccount() {
  static const QLoggingCategory category("korva.account");
  return category;
}
