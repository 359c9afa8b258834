#pragma once

#include <QtGlobal>

// Kind of a caption's entry and exit animation. Raw values are part of the archive format.
enum CaptionAnimationType : qint64 {
  CaptionAnimationTypeNone = 0,
  CaptionAnimationTypeFade = 1,
  CaptionAnimationTypeScale = 2,
  CaptionAnimationTypeMove = 3,
  CaptionAnimationTypeDrop = 4,
};
