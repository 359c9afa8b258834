#pragma once

#include <QLoggingCategory>

namespace platform::media {

// The log category of this layer, "korva.platform.media.player" (one per layer; enable with
// QT_LOGGING_RULES="korva.platform.media.player.debug=true" and the like).
inline const QLoggingCategory& lcMediaPlayer() {
  static const QLoggingCategory category("korva.platform.media.player");
  return category;
}

}  // namespace platform::media
