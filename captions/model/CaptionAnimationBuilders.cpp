#include "captions/model/CaptionAnimationBuilders.h"

#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/MediaTiming.h"
#include "platform/layers/TimingFunction.h"

using platform::layers::Animation;
using platform::layers::AnimationGroup;
using platform::layers::BasicAnimation;
using platform::layers::FillMode;
using platform::layers::TimingFunction;

namespace captions {

namespace {

constexpr double kSlideFadeDuration = 0.1;
constexpr double kSlideDuration = 0.2;

std::shared_ptr<BasicAnimation> basic(const QString& keyPath, double from, double to, double duration,
                                      double beginTime, FillMode fill) {
  auto animation = BasicAnimation::withKeyPath(keyPath);
  animation->setFromValue(from);
  animation->setToValue(to);
  animation->setDuration(duration);
  animation->setBeginTime(beginTime);
  animation->setFillMode(fill);
  animation->setRemovedOnCompletion(false);
  return animation;
}

}  // namespace

std::shared_ptr<Animation> fadeIn(double duration, double beginTime) {
  return basic(QStringLiteral("opacity"), 0, 1, duration, beginTime, FillMode::Backwards);
}

std::shared_ptr<Animation> fadeOut(double duration, double beginTime) {
  return basic(QStringLiteral("opacity"), 1, 0, duration, beginTime, FillMode::Forwards);
}

std::shared_ptr<Animation> scaleIn(double duration, double beginTime) {
  auto animation = basic(QStringLiteral("transform.scale"), 0, 1, duration, beginTime, FillMode::Backwards);
  animation->setTimingFunction(TimingFunction(TimingFunction::Name::EaseIn));
  return animation;
}

std::shared_ptr<Animation> scaleOut(double duration, double beginTime) {
  return basic(QStringLiteral("transform.scale"), 1, 0, duration, beginTime, FillMode::Forwards);
}

std::shared_ptr<Animation> slideIn(const QString& keyPath, double from, double to, double duration,
                                   double beginTime) {
  const double atZero = platform::layers::kBeginTimeAtZero;
  auto fade = basic(QStringLiteral("opacity"), 0, 1, kSlideFadeDuration, atZero, FillMode::Backwards);
  auto slide = basic(keyPath, from, to, kSlideDuration, atZero, FillMode::Backwards);
  slide->setTimingFunction(TimingFunction(TimingFunction::Name::EaseOut));
  auto group = std::make_shared<AnimationGroup>();
  group->setAnimations({fade, slide});
  group->setDuration(duration);
  group->setFillMode(FillMode::Backwards);
  group->setBeginTime(beginTime);
  group->setRemovedOnCompletion(false);
  return group;
}

}  // namespace captions
