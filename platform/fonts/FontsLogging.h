#pragma once

#include <QLoggingCategory>

namespace platform::fonts {

// The log category of this layer, "korva.platform.fonts" (one per layer; enable with
// QT_LOGGING_RULES="korva.platform.fonts.debug=true" and the like).
inline const QLoggingCategory& lcFonts() {
  static const QLoggingCategory category("korva.platform.fonts");
  return category;
}

}  // namespace platform::fonts
