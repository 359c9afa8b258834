#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace platform::gif {

// How a picture differs from what the canvas shows, over the whole picture: whether it moves as a whole
// (a pan, a zoom, a cross-fade: nearly every pixel changes a little) and how much grain it carries (changes
// of single pixels, independent of their neighbours'). One frame's worth; made on the differ's thread.
class GifChangeAnalysis {
 public:
  // `rgba` is the picture (RGBA8888), `shown` the source colours the canvas shows (RGBA, alpha 0 where a
  // pixel is due to be drawn again), both of the same size.
  GifChangeAnalysis(const QImage& rgba, const std::vector<std::uint8_t>& shown);

  // The largest change over the three channels at each pixel, row by row; 255 where a pixel is due.
  const std::vector<std::uint8_t>& changes() const { return m_changes; }
  // At least 60 % of the pixels changed by 2 levels or more.
  bool movesAsAWhole() const { return m_movesAsAWhole; }
  // The grain of a picture that moves as a whole (0 for others): the median over the pixels of how far a
  // pixel's change stands out from the mean change around it (3x3, the channel that stands out most), in
  // quarter levels.
  int grainQuarterLevels() const { return m_grain; }

 private:
  std::vector<std::uint8_t> m_changes;
  bool m_movesAsAWhole = false;
  int m_grain = 0;
};

// In a picture that moves as a whole, the smooth parts are drawn by areas: each 8x8 tile of the canvas
// whose pixels are mostly smooth (`tolerances` below `usualTolerance`) is drawn whole or not at all: whole
// where a pixel is due, changed by more than 9 levels, or a channel's mean change over the tile is more
// than 1.9 levels. `marks` (1: draw) are set accordingly in those tiles and left alone elsewhere.
void markDriftingSmoothTiles(const GifChangeAnalysis& analysis, const QImage& rgba,
                             const std::vector<std::uint8_t>& shown,
                             const std::vector<std::uint8_t>& tolerances, int usualTolerance,
                             std::vector<std::uint8_t>& marks);

}  // namespace platform::gif
