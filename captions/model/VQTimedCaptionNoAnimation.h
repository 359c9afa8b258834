#pragma once

#include "captions/model/VQTimedCaptionAnimation.h"

// A cut: an opacity change so short (0.0001 s) that the caption is simply shown from its start and
// hidden after its end.
class VQTimedCaptionNoAnimation : public VQTimedCaptionAnimation {
 public:
  static constexpr const char* kArchiveClassName = "_TtC13KORVA_CAPTURE25VQTimedCaptionNoAnimation";
  static constexpr double kDefaultDuration = 0.0001;

  VQTimedCaptionNoAnimation();

  std::shared_ptr<platform::layers::Animation> getInAnimation() const override;
  std::shared_ptr<platform::layers::Animation> getOutAnimation() const override;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
};
