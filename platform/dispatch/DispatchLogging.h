#pragma once

#include <QLoggingCategory>

namespace platform::dispatch {

// The log category of this layer, "korva.platform.dispatch" (one per layer; enable with
// QT_LOGGING_RULES="korva.platform.dispatch.debug=true" and the like).
inline const QLoggingCategory& lcDispatch() {
  static const QLoggingCategory category("korva.platform.dispatch");
  return category;
}

}  // namespace platform::dispatch
