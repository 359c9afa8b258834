#pragma once

#include <QRect>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::gif {

// One frame as it goes into the file: palette indices of a rectangle of the canvas.
struct GifIndexedFrame {
  QRect rect;                                        // where on the canvas
  std::vector<std::uint8_t> indices;                 // rect.width() * rect.height(), row by row
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to 256 colours
  int transparentIndex = -1;                         // -1: every pixel is drawn
  int delayHundredths = 0;
  // The indices LZW-compressed (the image data's sub-blocks); empty: the file writer compresses them.
  std::vector<std::uint8_t> compressed;
  // Canvas positions of drawn pixels whose colour came out far from the picture's (a palette made for
  // the rest of the frame had nothing close): they are drawn again in a later frame.
  std::vector<QPoint> misdrawn;
  // Canvas positions the frame was to draw but left showing the canvas (remapping over the canvas), with
  // the source colour the canvas keeps there (RGBA).
  std::vector<std::pair<QPoint, std::array<std::uint8_t, 4>>> kept;
};

// The colours a frame was reduced to (RGBA, alpha 0 for the see-through entry) and how close its drawn
// pixels came out with them (mean squared error over the three channels summed; -1 unknown), kept so
// that a later frame of the same picture can reuse them.
struct GifPalette {
  std::vector<std::array<std::uint8_t, 4>> colours;
  double meanSquaredError = -1.0;
};

// A frame cut out for quantising: RGBA8888 pixels of `rect`, alpha 0 where the canvas keeps what it
// shows, 255 elsewhere.
struct GifRgbaFrame {
  QRect rect;
  std::vector<std::uint8_t> rgba;
  bool hasTransparency = false;
  // A picture that stays on show: the first of a canvas that later frames only touch up, and the last,
  // which the clip ends on. Its colours are not traded for bytes.
  bool lasting = false;
  // The share of the whole canvas that the frame draws (0-1), where known.
  double canvasShare = 0.0;
  // The picture moves as a whole (a pan, a zoom, a cross-fade): its colours are not traded for bytes.
  bool movesAsAWhole = false;
  // The picture carries heavy grain, which hides palette error: it is reduced to fewer colours.
  bool grainy = false;
  int delayHundredths = 0;
  // RGBA8888 of the source colours the canvas shows under `rect` (remapping over the canvas); else empty.
  std::vector<std::uint8_t> background;
};

}  // namespace platform::gif
