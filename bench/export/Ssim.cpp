/*
 * Converts a QImage to an 8-bit luma plane and scores two planes by averaging SSIM over
 * overlapping 8x8 windows; meanSsim reads only the planes' width, height and y.
 */
#include "bench/export/Ssim.h"

#include <cmath>

LumaPlane LumaPlane::from(const QImage& image) {
  // RGB32 lets every scan line be read as QRgb values whatever the source format was.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  LumaPlane plane;
  plane.width = rgb.width();
  plane.height = rgb.height();
  plane.y.resize(size_t(plane.width) * plane.height);
  for (int row = 0; row < rgb.height(); ++row) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(row));
    for (int x = 0; x < rgb.width(); ++x) {
      // The weights sum to 1, so white (255,255,255) gives 255 and every result fits uint8_t.
      plane.y[size_t(row) * plane.width + x] = static_cast<uint8_t>(
          std::lround(0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x])));
    }
  }
  return plane;
}

double meanSsim(const LumaPlane& a, const LumaPlane& b) {
  // Mismatched sizes or an empty plane score 0, the same as no similarity.
  if (a.width != b.width || a.height != b.height || a.y.empty()) {
    return 0.0;
  }
  // c1 = 6.5025 and c2 = 58.5225 keep the ratio finite when both windows are flat.
  constexpr double c1 = (0.01 * 255) * (0.01 * 255);
  constexpr double c2 = (0.03 * 255) * (0.03 * 255);
  constexpr int window = 8;
  double total = 0;
  int count = 0;
  // Windows overlap by half: a 16x16 plane starts windows at 0, 4 and 8 each way, 9 in all; a side
  // under 8 gives none, so count stays 0.
  for (int y0 = 0; y0 + window <= a.height; y0 += 4) {
    for (int x0 = 0; x0 + window <= a.width; x0 += 4) {
      double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
      for (int y = y0; y < y0 + window; ++y) {
        const uint8_t* pa = &a.y[size_t(y) * a.width + x0];
        const uint8_t* pb = &b.y[size_t(y) * b.width + x0];
        for (int x = 0; x < window; ++x) {
          sa += pa[x];
          sb += pb[x];
          saa += double(pa[x]) * pa[x];
          sbb += double(pb[x]) * pb[x];
          sab += double(pa[x]) * pb[x];
        }
      }
      const double n = window * window;
      const double ma = sa / n, mb = sb / n;
      // Variance and covariance come from the sums as E[a·b] − E[a]·E[b].
      const double va = saa / n - ma * ma, vb = sbb / n - mb * mb, cov = sab / n - ma * mb;
      total += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++count;
    }
  }
  return count ? total / count : 0.0;
}
