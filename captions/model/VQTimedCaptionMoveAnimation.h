#pragma once

#include "captions/model/VQTimedCaptionAnimation.h"

// Fades the caption in while it slides in sideways; fades it out.
class VQTimedCaptionMoveAnimation : public VQTimedCaptionAnimation {
 public:
  static constexpr const char* kArchiveClassName = "_TtC13KORVA_CAPTURE27VQTimedCaptionMoveAnimation";
  static constexpr double kDefaultDuration = 0.1;
  // The slide on translation.x: from 35 right of its place towards 35 left of it.
  static constexpr double kSlideFrom = 35.0;
  static constexpr double kSlideTo = -35.0;

  VQTimedCaptionMoveAnimation();

  std::shared_ptr<platform::layers::Animation> getInAnimation() const override;
  std::shared_ptr<platform::layers::Animation> getOutAnimation() const override;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
};
