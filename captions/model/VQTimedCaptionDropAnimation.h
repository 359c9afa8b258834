#pragma once

#include "captions/model/VQTimedCaptionAnimation.h"

// Fades the caption in while it drops into place from above; fades it out.
class VQTimedCaptionDropAnimation : public VQTimedCaptionAnimation {
 public:
  static constexpr const char* kArchiveClassName = "_TtC13KORVA_CAPTURE27VQTimedCaptionDropAnimation";
  static constexpr double kDefaultDuration = 0.1;
  // The slide on translation.y: from 35 above its place to 35 below (y points down), cut off where
  // the animation's duration ends.
  static constexpr double kSlideFrom = -35.0;
  static constexpr double kSlideTo = 35.0;

  VQTimedCaptionDropAnimation();

  std::shared_ptr<platform::layers::Animation> getInAnimation() const override;
  std::shared_ptr<platform::layers::Animation> getOutAnimation() const override;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
};
