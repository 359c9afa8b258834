#include "captions/model/VQTimedCaptionMoveAnimation.h"

#include "captions/model/CaptionAnimationBuilders.h"
#include "platform/layers/Animation.h"

VQTimedCaptionMoveAnimation::VQTimedCaptionMoveAnimation()
    : VQTimedCaptionAnimation(kDefaultDuration, CaptionAnimationTypeMove) {}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionMoveAnimation::getInAnimation() const {
  return captions::slideIn(QStringLiteral("transform.translation.x"), kSlideFrom, kSlideTo, duration(),
                           beginTime());
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionMoveAnimation::getOutAnimation() const {
  return captions::fadeOut(duration(), beginTime());
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaptionMoveAnimation::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  return decode(coder, std::make_shared<VQTimedCaptionMoveAnimation>());
}
