#pragma once

#include "platform/gif/GifFrame.h"

#include <QImage>
#include <QPoint>
#include <QSize>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::gif {

// Turns whole pictures into the part of each that must be drawn: the rectangle where the picture
// differs from what the canvas shows, with unchanged pixels left transparent. It remembers the source
// colour last drawn at each pixel, so slow drifts below the tolerance cannot pile up unseen.
// Works on frames in display order (one thread).
class GifFrameDiffer {
 public:
  // A pixel whose change is mostly of hue (see GifOptions::hueTolerance) counts as unchanged unless
  // one of its four neighbours changed outright; `hueTolerance` at or below `tolerance` turns that off.
  GifFrameDiffer(QSize canvas, bool optimize, int tolerance, bool withBackground = false,
                 int hueTolerance = 0);

  // `image` must have the canvas size.
  GifRgbaFrame next(const QImage& image, int delayHundredths);

  // Marks canvas pixels that were drawn in a wrong colour: the next frame draws them again, changed or
  // not. Any thread.
  void redrawLater(const std::vector<QPoint>& positions);
  // Canvas pixels that kept their colour although frame `frame` was to draw them. Any thread.
  void keptLater(std::size_t frame,
                 const std::vector<std::pair<QPoint, std::array<std::uint8_t, 4>>>& pixels);

 private:
  QSize m_canvas;
  bool m_optimize;
  int m_tolerance;
  int m_hueTolerance;
  std::vector<std::uint8_t> m_shown;  // RGBA of the canvas as drawn so far (source colours); alpha 0: redraw
  std::vector<std::uint32_t> m_drawnBy;  // the frame that last drew each canvas pixel
  std::uint32_t m_frame = 0;             // the frame next gives out
  bool m_first = true;
  std::mutex m_redrawMutex;
  bool m_withBackground;
  std::vector<QPoint> m_redraw;  // guarded by m_redrawMutex
  std::vector<std::pair<std::uint32_t, std::vector<std::pair<QPoint, std::array<std::uint8_t, 4>>>>>
      m_kept;  // guarded by m_redrawMutex
};

}  // namespace platform::gif
