#include "platform/layers/Animation.h"

#include "platform/layers/MediaTiming.h"

namespace platform::layers {

std::shared_ptr<Animation> Animation::clone() const {
  return std::shared_ptr<Animation>(new Animation(*this));
}

double Animation::effectiveDuration() const {
  return m_duration > 0.0 ? m_duration : kDefaultAnimationDuration;
}

std::optional<double> Animation::localTime(double t, bool inGroup) const {
  const double duration = effectiveDuration();
  double local = t - m_beginTime;
  // The active interval is [begin, begin + duration): at its end the animation has ended.
  if (local < 0.0) {
    if (m_fillMode != FillMode::Backwards && m_fillMode != FillMode::Both) {
      return std::nullopt;
    }
    local = 0.0;
  } else if (local >= duration) {
    if ((m_removedOnCompletion && !inGroup) ||
        (m_fillMode != FillMode::Forwards && m_fillMode != FillMode::Both)) {
      return std::nullopt;
    }
    local = duration;
  }
  if (m_timingFunction) {
    local = duration * m_timingFunction->evaluate(local / duration);
  }
  return local;
}

void Animation::apply(double, const PresentationValues&, PresentationValues&, bool) const {}

}  // namespace platform::layers
