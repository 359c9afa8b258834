#include "captions/model/VQTimedCaptionDropAnimation.h"

#include "captions/model/CaptionAnimationBuilders.h"
#include "platform/layers/Animation.h"

VQTimedCaptionDropAnimation::VQTimedCaptionDropAnimation()
    : VQTimedCaptionAnimation(kDefaultDuration, CaptionAnimationTypeDrop) {}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionDropAnimation::getInAnimation() const {
  return captions::slideIn(QStringLiteral("transform.translation.y"), kSlideFrom, kSlideTo, duration(),
                           beginTime());
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionDropAnimation::getOutAnimation() const {
  return captions::fadeOut(duration(), beginTime());
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaptionDropAnimation::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  return decode(coder, std::make_shared<VQTimedCaptionDropAnimation>());
}
