#include "captions/model/VQTimedCaptionScaleAnimation.h"

#include "captions/model/CaptionAnimationBuilders.h"
#include "platform/layers/Animation.h"

VQTimedCaptionScaleAnimation::VQTimedCaptionScaleAnimation()
    : VQTimedCaptionAnimation(kDefaultDuration, CaptionAnimationTypeScale) {}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionScaleAnimation::getInAnimation() const {
  return captions::scaleIn(duration(), beginTime());
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionScaleAnimation::getOutAnimation() const {
  return captions::scaleOut(duration(), beginTime());
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaptionScaleAnimation::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  return decode(coder, std::make_shared<VQTimedCaptionScaleAnimation>());
}
