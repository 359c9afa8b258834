#include "platform/gif/GifChangeAnalysis.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace platform::gif {

namespace {

// A picture moves as a whole when at least this share of its pixels (percent) changed by kMovedLevels or
// more. Measured on 1280x720 footage scaled to 480-1280 wide: a zoom and pan over photographs with light
// grain 70-99 %, camera-like footage 76-93 %; desktop and interface footage, where a pointer, a scrolled
// column and a drifting panel move over still windows, 39-51 % (the H.264 recording's own noise counts).
constexpr int kMovedShare = 60;
constexpr int kMovedLevels = 2;

// Smooth tiles of a picture that moves as a whole (see markDriftingSmoothTiles). There the picture's
// changes are small and spread evenly: drawn pixel by pixel, the ones that pass the tolerance leave a
// patchwork of old and new (noise on a smooth area, which shows and costs similarity) and are dear to
// compress one by one; a whole tile left as it was is off by a slight even shift, which hardly shows.
// Measured against gifski q90 on a zoom and pan over photographs at 480 and 640 wide (with the tolerance
// of GifFrameDiffer and the trade of GifQuantizer for such pictures): 0.84x its bytes at 0.0027 and 0.0074
// less SSIM without the rules for such pictures, 0.83x / 0.82x at 0.0006 more / 0.0018 less with them (a mean
// of 2 levels and a pixel of 10, the fine-detail tolerance 4 higher). Tiles of 16: a tenth more bytes; 60 %
// smooth: 0.02-0.03x more bytes at about the same SSIM; 8 levels and a mean of 1.5: 0.01-0.02x more bytes for
// 0.0012 more SSIM.
// Drawing tiles a little more readily buys similarity cheaply, and the fine-detail tolerance of such a
// picture (GifFrameDiffer) then gives back the bytes. At 1280 wide on the photographs, against a mean of 2
// levels and a pixel of 10: a mean of 1.8 0.7 % more bytes for 0.0011 more SSIM; a pixel of 11 0.07 % fewer
// for 0.00014 less; 75 % smooth 0.7 % more for 0.0007 more, 85 % 0.2 % fewer for 0.0006 less. With a mean of
// 1.9 and a pixel of 9 (and that tolerance 7 higher instead of 4), against gifski q90 on the photographs:
// 0.81x, 0.81x and 0.85x its bytes at 480, 640 and 1280 wide, at 0.0003, 0.0025 and 0.0028 less SSIM;
// camera-like footage 0.81-0.84x at 0.0042 and 0.0037 more and 0.0013 less.
constexpr int kTile = 8;
constexpr int kSmoothTileShare = 80;  // percent of the tile's pixels smooth
constexpr int kTileChange = 9;        // a pixel changed by more than this draws the tile
constexpr int kTileMeanTenths = 19;   // a channel's mean change over the tile, in tenths of a level

std::size_t at(int x, int y, int w) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

// Grain: how far each pixel's change stands out from the mean change over its 3x3 neighbourhood (cut at
// the picture's edges), in quarter levels; the median over the picture. A pan or a zoom changes neighbours
// alike; grain changes each pixel on its own.
int measureGrain(const QImage& rgba, const std::vector<std::uint8_t>& shown) {
  const int w = rgba.width();
  const int h = rgba.height();
  const std::size_t count = at(0, h, w);
  // Each channel's change (none where the pixel is due anyway), then its sums over three columns.
  std::array<std::vector<std::int16_t>, 3> change;
  std::array<std::vector<std::int16_t>, 3> across;
  for (std::size_t c = 0; c < 3; ++c) {
    change[c].assign(count, 0);
    across[c].assign(count, 0);
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = rgba.constScanLine(y);
    const std::uint8_t* canvas = shown.data() + at(0, y, w) * 4;
    for (int x = 0; x < w; ++x) {
      if (canvas[x * 4 + 3] == 0) {
        continue;
      }
      for (std::size_t c = 0; c < 3; ++c) {
        change[c][at(x, y, w)] =
            static_cast<std::int16_t>(in[x * 4 + static_cast<int>(c)] - canvas[x * 4 + static_cast<int>(c)]);
      }
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y) {
      const std::int16_t* row = change[c].data() + at(0, y, w);
      std::int16_t* sums = across[c].data() + at(0, y, w);
      for (int x = 0; x < w; ++x) {
        sums[x] = static_cast<std::int16_t>((x > 0 ? row[x - 1] : 0) + row[x] + (x + 1 < w ? row[x + 1] : 0));
      }
    }
  }
  std::array<std::size_t, 256> histogram{};
  for (int y = 0; y < h; ++y) {
    const int rows = (y > 0 ? 1 : 0) + 1 + (y + 1 < h ? 1 : 0);
    for (int x = 0; x < w; ++x) {
      const int pixels = rows * ((x > 0 ? 1 : 0) + 1 + (x + 1 < w ? 1 : 0));
      const std::size_t p = at(x, y, w);
      int standsOut = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const int sum = (y > 0 ? across[c][p - static_cast<std::size_t>(w)] : 0) + across[c][p] +
                        (y + 1 < h ? across[c][p + static_cast<std::size_t>(w)] : 0);
        standsOut = std::max(standsOut, std::abs(change[c][p] * pixels - sum) * 4 / pixels);
      }
      ++histogram[static_cast<std::size_t>(std::min(standsOut, 255))];
    }
  }
  std::size_t seen = 0;
  int median = 0;
  for (; median < 255; ++median) {
    seen += histogram[static_cast<std::size_t>(median)];
    if (seen * 2 >= count) {
      break;
    }
  }
  return median;
}

}  // namespace

GifChangeAnalysis::GifChangeAnalysis(const QImage& rgba, const std::vector<std::uint8_t>& shown) {
  const int w = rgba.width();
  const int h = rgba.height();
  const std::size_t count = at(0, h, w);
  m_changes.assign(count, 0);
  std::size_t moved = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = rgba.constScanLine(y);
    const std::uint8_t* canvas = shown.data() + at(0, y, w) * 4;
    std::uint8_t* changes = m_changes.data() + at(0, y, w);
    for (int x = 0; x < w; ++x) {
      const int i = x * 4;
      const int largest = canvas[i + 3] == 0
                              ? 255
                              : std::max({std::abs(in[i] - canvas[i]), std::abs(in[i + 1] - canvas[i + 1]),
                                          std::abs(in[i + 2] - canvas[i + 2])});
      changes[x] = static_cast<std::uint8_t>(largest);
      moved += largest >= kMovedLevels ? 1 : 0;
    }
  }
  m_movesAsAWhole = count > 0 && moved * 100 >= static_cast<std::size_t>(kMovedShare) * count;
  if (m_movesAsAWhole) {
    m_grain = measureGrain(rgba, shown);
  }
}

void markDriftingSmoothTiles(const GifChangeAnalysis& analysis, const QImage& rgba,
                             const std::vector<std::uint8_t>& shown,
                             const std::vector<std::uint8_t>& tolerances, int usualTolerance,
                             std::vector<std::uint8_t>& marks) {
  const int w = rgba.width();
  const int h = rgba.height();
  const std::vector<std::uint8_t>& changes = analysis.changes();
  for (int top = 0; top < h; top += kTile) {
    const int bottom = std::min(h, top + kTile);
    for (int left = 0; left < w; left += kTile) {
      const int right = std::min(w, left + kTile);
      const int pixels = (bottom - top) * (right - left);
      int smooth = 0;
      int largest = 0;
      std::array<int, 3> sums{};
      for (int y = top; y < bottom; ++y) {
        const std::uint8_t* in = rgba.constScanLine(y);
        const std::uint8_t* canvas = shown.data() + at(0, y, w) * 4;
        for (int x = left; x < right; ++x) {
          const std::size_t p = at(x, y, w);
          smooth += tolerances[p] < usualTolerance ? 1 : 0;
          largest = std::max<int>(largest, changes[p]);
          for (std::size_t c = 0; c < 3; ++c) {
            sums[c] += in[x * 4 + static_cast<int>(c)] - canvas[x * 4 + static_cast<int>(c)];
          }
        }
      }
      if (smooth * 100 < kSmoothTileShare * pixels) {
        continue;
      }
      const bool draw = largest > kTileChange || std::any_of(sums.begin(), sums.end(), [pixels](int sum) {
                          return std::abs(sum) * 10 > kTileMeanTenths * pixels;
                        });
      for (int y = top; y < bottom; ++y) {
        std::fill(marks.begin() + static_cast<std::ptrdiff_t>(at(left, y, w)),
                  marks.begin() + static_cast<std::ptrdiff_t>(at(right, y, w)), draw ? 1 : 0);
      }
    }
  }
}

}  // namespace platform::gif
