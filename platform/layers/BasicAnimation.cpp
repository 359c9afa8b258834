#include "platform/layers/BasicAnimation.h"

#include "platform/layers/PresentationValues.h"

namespace platform::layers {

namespace {

using Field = double PresentationValues::*;

// The field a key path addresses ("transform.scale" addresses scaleX and, by the caller, scaleY), or
// nothing for a key path we do not animate.
Field fieldFor(const QString& keyPath) {
  if (keyPath == QLatin1String("opacity")) {
    return &PresentationValues::opacity;
  }
  if (keyPath == QLatin1String("transform.scale") || keyPath == QLatin1String("transform.scale.x")) {
    return &PresentationValues::scaleX;
  }
  if (keyPath == QLatin1String("transform.scale.y")) {
    return &PresentationValues::scaleY;
  }
  if (keyPath == QLatin1String("transform.translation.x")) {
    return &PresentationValues::translationX;
  }
  if (keyPath == QLatin1String("transform.translation.y")) {
    return &PresentationValues::translationY;
  }
  if (keyPath == QLatin1String("transform.rotation") || keyPath == QLatin1String("transform.rotation.z")) {
    return &PresentationValues::rotation;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<Animation> BasicAnimation::clone() const { return std::make_shared<BasicAnimation>(*this); }

void BasicAnimation::apply(double t, const PresentationValues& model, PresentationValues& values,
                           bool inGroup) const {
  const Field field = fieldFor(m_keyPath);
  if (!field) {
    return;
  }
  const std::optional<double> local = localTime(t, inGroup);
  if (!local) {
    return;
  }
  const double progress = *local / effectiveDuration();
  const double from = m_fromValue.value_or(values.*field);
  const double to = m_toValue.value_or(model.*field);
  const double value = from + (to - from) * progress;
  values.*field = value;
  if (m_keyPath == QLatin1String("transform.scale")) {
    values.scaleY = value;
  }
  if (field != &PresentationValues::opacity) {
    values.transformAnimated = true;
  }
}

}  // namespace platform::layers
