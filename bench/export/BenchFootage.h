// The recordings the export benchmarks work on: four kinds of footage (a desktop, an interface of
// gradients and text, camera-like grain, a zoom and pan over photographs with a cross-fade and light
// grain), 1280x720 at 30 fps for 10 s, drawn frame by frame and written
// as a near-lossless MPEG-4 movie with every frame a key frame, as the capture writes recordings (or, to
// see what a movie of long key-frame intervals costs, with the encoder's own intervals and B-frames).
#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace korva::bench {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRate = 30;
constexpr int kFrames = 300;

struct Footage {
  const char* name;
  std::function<QImage(int)> draw;
  QString (*missing)();  // what the footage needs and this machine lacks (empty: nothing); may be null
};

// Desktop, interface, camera and photo, in that order.
extern const Footage kFootage[4];

// Why `footage` cannot be made here (a picture it is made from is not installed), or empty.
QString footageMissing(const Footage& footage);

// The file name of a footage's recording in a work folder.
QString fixtureName(const Footage& footage, bool longKeyFrameIntervals = false);

// Writes `footage` to `path` (beside it first, renamed when whole); false with the reason on stderr.
bool makeFixture(const QString& path, const Footage& footage, bool longKeyFrameIntervals = false);

}  // namespace korva::bench
