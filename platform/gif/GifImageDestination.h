#pragma once

#include "platform/core/Result.h"

#include <QImage>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace platform::gif {

struct GifFileProperties {
  int loopCount = 0;  // 0 repeats forever; n > 0 plays n + 1 times in most decoders
};

struct GifFrameProperties {
  enum class ColorModel { RGB };
  double delayTime = 0.1;  // seconds; written in hundredths, rounded so the total does not drift
  ColorModel colorModel = ColorModel::RGB;
};

struct GifOptions {
  // Worker threads quantising frames; 0 picks from the machine (at most 4).
  int threads = 0;
  // Leaves unchanged pixels transparent and crops each frame to the rectangle that changed.
  bool optimizeFrames = true;
  // Largest per-channel difference (0-255) from what is shown that still counts as unchanged.
  // Measured on desktop, interface and camera-like footage: 5 instead of 3 saves a quarter of the bytes
  // of grainy or gradient-heavy clips at a similarity still above the usual GIF encoders'. It is 2 lower
  // where the picture around a pixel is smooth, where a change shows, and 4 higher in fine detail, which
  // hides one (see GifFrameDiffer).
  int unchangedTolerance = 5;
  // Largest per-channel difference that still counts as unchanged where the change is mostly of hue (the
  // luma-weighted mean over the channels moved by less than 4 levels) and none of the pixel's four
  // neighbours changed otherwise beyond the tolerance (at a moving edge all are drawn). Slowly drifting
  // gradients otherwise cost a scatter of single pixels in every frame. Measured against 5 everywhere: 8
  // cuts interface footage's bytes by 13-17 % and the other footage's by 2-4 %, at a similarity (luma)
  // within 0.0007 and 0.7 dB less colour PSNR on interface footage; 12 left blotches visible on gradients.
  // 10 against 8 (palettes trimmed to a power of two in both): interface footage 3-5 % fewer bytes at
  // 0.0003-0.0005 less similarity and 0.2 dB less colour PSNR, desktop footage 0.5-1 % fewer at
  // 0.0001-0.0002 less, camera-like footage 0.4 % fewer at 0.0002 less; 11 already mottles the gradient.
  int hueTolerance = 10;
  // Dithering strength in [0, 1]. Half strength keeps gradients free of bands; full strength costs
  // bytes and similarity. Frames whose drawn pixels lie scattered, and frames that draw most of the canvas
  // (the picture moves everywhere), are not dithered (see GifQuantizer).
  float dithering = 0.5f;
  // Quantiser speed 1 (best) to 10 (fastest). 4 finds markedly better palettes for grainy footage than
  // 6, for about 40 % more time.
  int speed = 4;
  // The quantiser's quality ceiling (0-100): a frame that looks that good with fewer colours gets fewer,
  // which compresses better. 90 saves 13-23 % on interface and camera-like footage at a similarity above
  // gifski's q90; the few pixels that then come out far off are drawn again in the next frame.
  int maximumQuality = 90;
  // Remaps each changed rectangle over what the canvas shows there, so that a drawn pixel whose colour
  // the canvas already shows closely enough is left see-through instead of drawn.
  bool remapOverCanvas = false;
  // How far (levels, luma-weighted) the compressor may move a drawn pixel's colour so that it continues
  // a string it has seen; 0 keeps every pixel in the quantiser's colour. Only frames whose changes come in
  // areas are traded (they, and the first picture, get a quality ceiling 5 higher), and the pixels moved
  // are drawn again in the next frame. Measured against gifski q90 on desktop footage: 10 cuts bytes from
  // 0.94-0.98x to 0.77-0.79x at a similarity 0.0002-0.0005 above its own (12: 0.75-0.77x, at 0.0001
  // below to 0.0003 above); interface and camera-like footage, whose changes lie scattered, are not
  // traded.
  int lossiness = 10;
};

// An animated GIF written to a file, frame by frame. Frames are quantised in parallel (each to a palette
// of its own, dithered) and written in the order they were added. The file appears at `path`, replacing
// any file there, only when finalize succeeds; until then, and after a failure, whatever was at `path`
// stays as it was. The new file's mode follows the umask like any new file.
//
// addImage may be called from any one producer thread at a time; it returns once the frame is queued and
// may wait while too many frames are pending, so do not call it on the interface thread. The newest image
// is kept (a shallow QImage copy) until the next addImage or finalize. finalize waits for the queued
// frames and must be called once, after the last addImage.
class GifImageDestination {
 public:
  GifImageDestination(const QString& path, std::size_t expectedCount, const GifOptions& options = {});
  ~GifImageDestination();  // without finalize: the work is dropped and `path` is not touched
  GifImageDestination(const GifImageDestination&) = delete;
  GifImageDestination& operator=(const GifImageDestination&) = delete;

  // Before the first frame.
  void setProperties(const GifFileProperties& properties);

  // Frames after the first are scaled to the first one's size. Returns false for a null image (which is
  // left out) and once the GIF has failed.
  bool addImage(const QImage& image, const GifFrameProperties& properties);

  // Writes everything out and gives the number of frames written. Fails when no frame was added, on a
  // write error, or when a frame could not be quantised.
  platform::Result<std::size_t> finalize();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::gif
