#pragma once

#include "platform/core/Result.h"
#include "platform/gif/GifFrame.h"

#include <QString>

namespace platform::gif {

// Reduces a frame to a palette of its own (at most 256 colours, one of them transparent where the frame
// has see-through pixels), dithered. Holds no state between frames: one per worker thread.
class GifQuantizer {
 public:
  // `maximumQuality` (0-100) below 100 lets a frame use fewer colours when they already look that good.
  // `lossiness` above 0 lets the compressor draw a pixel in a near colour that compresses better (see
  // compressIndices).
  GifQuantizer(float dithering, int speed, int maximumQuality = 100, int lossiness = 0);

  // The indexed frame, or why its colours could not be reduced. With `reuse`, the frame is first mapped
  // onto those colours alone (a fraction of the work of finding colours); that is kept when it comes out
  // about as close as the colours did for their own frame, else the frame gets colours of its own. `made`,
  // when given, receives the colours used.
  platform::Result<GifIndexedFrame> quantize(const GifRgbaFrame& frame, const GifPalette* reuse = nullptr,
                                             GifPalette* made = nullptr) const;

 private:
  float m_dithering;
  int m_speed;
  int m_maximumQuality;
  int m_lossiness;
};

// A colour table holds a power of two of entries, and codes start one bit wider with each doubling: a
// frame whose palette lies just above a power of two drops its least needed colours down to it (the
// see-through entry stays), their pixels going to the nearest remaining colour, which moves to the mean of
// the pixels then drawn in it, when that raises the mean squared error over the drawn pixels by at most a
// tenth. `frame` holds the indices of `source`'s pixels. quantize does this to every frame.
void trimPaletteToPowerOfTwo(GifIndexedFrame& frame, const GifRgbaFrame& source);

// Makes the quantiser's parallel loops run on the calling thread alone; we run frames side by side
// instead. Call once on each thread that quantises.
void useOneQuantizerThread();

}  // namespace platform::gif
