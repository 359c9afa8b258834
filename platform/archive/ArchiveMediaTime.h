#pragma once

#include <QtGlobal>

namespace platform::archive {

// The raw fields of a media time as the archive stores them. The media layer converts its own time
// type to and from this, so the archive does not depend on the media layer.
//
// Stored as a dictionary object with the number entries "value", "timescale", "flags" and "epoch".
// The flag bits are those of the stored format: 1 valid, 2 has been rounded, 4 positive infinity,
// 8 negative infinity, 16 indefinite. A missing key reads as all zeros, which is an invalid time.
struct ArchiveMediaTime {
  static constexpr quint32 kFlagValid = 1;
  static constexpr quint32 kFlagHasBeenRounded = 2;
  static constexpr quint32 kFlagPositiveInfinity = 4;
  static constexpr quint32 kFlagNegativeInfinity = 8;
  static constexpr quint32 kFlagIndefinite = 16;

  qint64 value = 0;
  qint32 timescale = 0;
  quint32 flags = 0;
  qint64 epoch = 0;

  friend bool operator==(const ArchiveMediaTime&, const ArchiveMediaTime&) = default;
};

}  // namespace platform::archive
