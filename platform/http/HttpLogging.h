#pragma once

#include <QLoggingCategory>

namespace platform::http {

// The log category of this layer, "korva.platform.http" (one per layer; enable with
// QT_LOGGING_RULES="korva.platform.http.debug=true" and the like).
inline const QLoggingCategory& lcHttp() {
  static const QLoggingCategory category("korva.platform.http");
  return category;
}

}  // namespace platform::http
