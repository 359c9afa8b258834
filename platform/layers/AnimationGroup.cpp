#include "platform/layers/AnimationGroup.h"

namespace platform::layers {

std::shared_ptr<Animation> AnimationGroup::clone() const {
  auto copy = std::make_shared<AnimationGroup>(*this);
  copy->setAnimations(m_animations);
  return copy;
}

void AnimationGroup::setAnimations(const std::vector<std::shared_ptr<Animation>>& animations) {
  std::vector<std::shared_ptr<Animation>> copies;
  copies.reserve(animations.size());
  for (const auto& animation : animations) {
    if (animation) {
      copies.push_back(animation->clone());
    }
  }
  m_animations = std::move(copies);
}

void AnimationGroup::apply(double t, const PresentationValues& model, PresentationValues& values,
                           bool inGroup) const {
  const std::optional<double> local = localTime(t, inGroup);
  if (!local) {
    return;
  }
  for (const auto& animation : m_animations) {
    animation->apply(*local, model, values, true);
  }
}

}  // namespace platform::layers
