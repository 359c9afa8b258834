#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// The luma of a picture, 8 bits per pixel.
struct LumaPlane {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;

  static LumaPlane from(const QImage& image);
};

// Mean structural similarity of two lumas of one size (8x8 windows, step 4), 0 to 1.
double meanSsim(const LumaPlane& a, const LumaPlane& b);
