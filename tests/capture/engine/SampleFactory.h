#pragma once

#include "platform/media/encode/EncodedSample.h"

#include <vector>

namespace korva::test {

// `count` real encoded 64x48 key frames at `fps`, the first at `startSeconds`, sharing one format.
// Frame i shows colour i % 4 (red, green, blue, white) so a decoded movie tells which were written.
std::vector<platform::media::EncodedSample> makeEncodedSamples(int count, double fps,
                                                               double startSeconds = 100.0);

}  // namespace korva::test
