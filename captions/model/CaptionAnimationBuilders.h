#pragma once

// The layer animations the caption animation kinds are made of. Every one is kept after it completes
// (its fill mode then decides what shows).

#include "platform/layers/Animation.h"

#include <QString>

#include <memory>

namespace captions {

// Opacity 0 to 1, holding 0 before it begins.
std::shared_ptr<platform::layers::Animation> fadeIn(double duration, double beginTime);
// Opacity 1 to 0, holding 0 after it ends.
std::shared_ptr<platform::layers::Animation> fadeOut(double duration, double beginTime);
// Scale 0 to 1 easing in, holding 0 before it begins.
std::shared_ptr<platform::layers::Animation> scaleIn(double duration, double beginTime);
// Scale 1 to 0, linear, holding 0 after it ends.
std::shared_ptr<platform::layers::Animation> scaleOut(double duration, double beginTime);
// A group of `duration` holding a 0.1 s fade in and a 0.2 s slide on `keyPath` from `from` to `to`
// easing out, both starting with the group. The group cuts the slide off at its own end.
std::shared_ptr<platform::layers::Animation> slideIn(const QString& keyPath, double from, double to,
                                                     double duration, double beginTime);

}  // namespace captions
