#pragma once

#include <QtGlobal>

// How an edited clip plays its trimmed range. The raw values are the archive's; a value read from an
// archive that names none of these is kept as it is, and each user handles it as before (the player
// does not play it, the export plays it as Ping-Pong, the captions layer is left out).
enum class VQLoopType : qint64 {
  Normal = 0,
  Reverse = 1,
  PingPong = 2,
};
