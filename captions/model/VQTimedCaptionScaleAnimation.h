#pragma once

#include "captions/model/VQTimedCaptionAnimation.h"

// Grows the caption from nothing (easing in) and shrinks it away.
class VQTimedCaptionScaleAnimation : public VQTimedCaptionAnimation {
 public:
  static constexpr const char* kArchiveClassName = "_TtC13KORVA_CAPTURE28VQTimedCaptionScaleAnimation";
  static constexpr double kDefaultDuration = 0.1;

  VQTimedCaptionScaleAnimation();

  std::shared_ptr<platform::layers::Animation> getInAnimation() const override;
  std::shared_ptr<platform::layers::Animation> getOutAnimation() const override;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
};
