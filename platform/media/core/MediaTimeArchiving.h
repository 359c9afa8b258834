#pragma once

// Converts media times to and from the raw fields a keyed archive stores. The flag bits of both
// are the same, so the conversion is a plain copy; header-only, so the media layer does not link
// the archive.

#include "platform/archive/ArchiveMediaTime.h"
#include "platform/media/core/MediaTime.h"

namespace platform::media {

inline platform::archive::ArchiveMediaTime toArchiveMediaTime(const MediaTime& time) {
  return {time.value(), time.timescale(), time.flags(), time.epoch()};
}

inline MediaTime fromArchiveMediaTime(const platform::archive::ArchiveMediaTime& stored) {
  return MediaTime(stored.value, stored.timescale, stored.flags, stored.epoch);
}

static_assert(MediaTime::kValid == platform::archive::ArchiveMediaTime::kFlagValid);
static_assert(MediaTime::kHasBeenRounded == platform::archive::ArchiveMediaTime::kFlagHasBeenRounded);
static_assert(MediaTime::kPositiveInfinity == platform::archive::ArchiveMediaTime::kFlagPositiveInfinity);
static_assert(MediaTime::kNegativeInfinity == platform::archive::ArchiveMediaTime::kFlagNegativeInfinity);
static_assert(MediaTime::kIndefinite == platform::archive::ArchiveMediaTime::kFlagIndefinite);

}  // namespace platform::media
