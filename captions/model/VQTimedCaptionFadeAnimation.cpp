#include "captions/model/VQTimedCaptionFadeAnimation.h"

#include "captions/model/CaptionAnimationBuilders.h"
#include "platform/layers/Animation.h"

VQTimedCaptionFadeAnimation::VQTimedCaptionFadeAnimation()
    : VQTimedCaptionAnimation(kDefaultDuration, CaptionAnimationTypeFade) {}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionFadeAnimation::getInAnimation() const {
  return captions::fadeIn(duration(), beginTime());
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionFadeAnimation::getOutAnimation() const {
  return captions::fadeOut(duration(), beginTime());
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaptionFadeAnimation::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  return decode(coder, std::make_shared<VQTimedCaptionFadeAnimation>());
}
