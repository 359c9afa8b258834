#pragma once

#include "platform/gif/GifFrame.h"

#include <QImage>
#include <QSize>

namespace platform::gif {

// Turns whole pictures into the part of each that must be drawn: the rectangle where the picture
// differs from what the canvas shows, with unchanged pixels left transparent. It remembers the source
// colour last drawn at each pixel, so slow drifts below the tolerance cannot pile up unseen.
// Works on frames in display order (one thread).
class GifFrameDiffer {
public:
  GifFrameDiffer(QSize canvas, bool optimize, int tolerance);

  // `image` must have the canvas size.
  GifRgbaFrame next(const QImage& image, int delayHundredths);

private:
  QSize m_canvas;
  bool m_optimize;
  int m_tolerance;
  std::vector<std::uint8_t> m_shown; // RGBA of the canvas as drawn so far (source colours)
  bool m_first = true;
};

} // namespace platform::gif
