#pragma once

#include "platform/layers/Animation.h"

#include <memory>
#include <vector>

namespace platform::layers {

// Plays its animations on its own clock: a child's begin time counts from the group's begin. The group
// bounds its children: outside the group's active interval (and its fill) none of them has an effect,
// even one whose own interval runs longer; a filled group holds its children at the clamped group time.
class AnimationGroup : public Animation {
 public:
  AnimationGroup() = default;

  std::shared_ptr<Animation> clone() const override;

  const std::vector<std::shared_ptr<Animation>>& animations() const { return m_animations; }
  // The group keeps copies.
  void setAnimations(const std::vector<std::shared_ptr<Animation>>& animations);

  void apply(double t, const PresentationValues& model, PresentationValues& values,
             bool inGroup = false) const override;

 private:
  std::vector<std::shared_ptr<Animation>> m_animations;
};

}  // namespace platform::layers
