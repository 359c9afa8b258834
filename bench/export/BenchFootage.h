// The recordings the export benchmarks work on: three kinds of footage (a desktop, an interface of
// gradients and text, camera-like grain), 1280x720 at 30 fps for 10 s, drawn frame by frame and written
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
};

// Desktop, interface and camera, in that order.
extern const Footage kFootage[3];

// The file name of a footage's recording in a work folder.
QString fixtureName(const Footage& footage, bool longKeyFrameIntervals = false);

// Writes `footage` to `path` (beside it first, renamed when whole); false with the reason on stderr.
bool makeFixture(const QString& path, const Footage& footage, bool longKeyFrameIntervals = false);

}  // namespace korva::bench
