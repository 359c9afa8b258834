#pragma once

namespace platform::layers {

// Begin time that stands for the first instant of a media timeline. Animation begin times are seconds on
// the timeline the tree is rendered against (a movie's or an exported clip's); callers write "seconds +
// kBeginTimeAtZero" so that a begin time of zero is visibly meant. It is small enough to vanish when added
// to any real number of seconds.
inline constexpr double kBeginTimeAtZero = 1e-100;

// Duration an animation takes when its duration is left at zero.
inline constexpr double kDefaultAnimationDuration = 0.25;

}  // namespace platform::layers
