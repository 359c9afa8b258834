#include "captions/model/VQTimedCaptionNoAnimation.h"

#include "captions/model/CaptionAnimationBuilders.h"
#include "platform/layers/Animation.h"

VQTimedCaptionNoAnimation::VQTimedCaptionNoAnimation()
    : VQTimedCaptionAnimation(kDefaultDuration, CaptionAnimationTypeNone) {}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionNoAnimation::getInAnimation() const {
  return captions::fadeIn(duration(), beginTime());
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionNoAnimation::getOutAnimation() const {
  return captions::fadeOut(duration(), beginTime());
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaptionNoAnimation::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  return decode(coder, std::make_shared<VQTimedCaptionNoAnimation>());
}
