#pragma once

#include <QtGlobal>

// Size class of a caption. Raw values are part of the archive format.
enum CaptionSize : qint64 {
  CaptionSizeXL = 0,
  CaptionSizeLG = 1,
  CaptionSizeMD = 2,
  CaptionSizeSM = 3,
  CaptionSizeXS = 4,
};

// The font's point size is the movie's pixel height times the factor of the size class, so a caption
// keeps its size relative to the picture at any resolution.
inline constexpr double kCaptionSizeFactors[5] = {0.25, 0.20, 0.14, 0.10, 0.07};

inline constexpr bool isValidCaptionSize(qint64 size) {
  return size >= CaptionSizeXL && size <= CaptionSizeXS;
}

// The factor of a size class; a value outside the five classes (only a damaged archive holds one)
// draws at the default size, MD.
inline constexpr double captionSizeFactor(qint64 size) {
  return kCaptionSizeFactors[isValidCaptionSize(size) ? size : CaptionSizeMD];
}
