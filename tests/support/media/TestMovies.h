#pragma once

// Small H.264 / MPEG-4 movies made by the tests themselves, with content and times a test can check.
//
// Every frame is one solid colour that encodes its index (testFrameColor); a decoded picture, even a
// scaled one, reads back to its index with testFrameIndex (sample the middle of the picture; captions
// or watermarks drawn near the edges do not disturb it). 216 colours are distinct; indices wrap after that.
//
//   korva::test::TestMovieOptions o;
//   o.width = 320; o.height = 240; o.frameCount = 30; o.fps = 30;
//   QString error;
//   ASSERT_TRUE(korva::test::makeTestMovie(dir + "/clip.mp4", o, &error)) << error.toStdString();
//
// Variable frame rate: fill `frameTimes` (presentation times in `timescale` units, increasing) and
// optionally `lastFrameDuration`; the movie's duration is then last time + last duration.

#include "platform/media/core/MediaTime.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

#include <memory>

namespace platform::media {
class Asset;
class VideoDecoder;
}  // namespace platform::media

namespace korva::test {

struct TestMovieOptions {
  int width = 64;  // even numbers (4:2:0 chroma)
  int height = 48;
  int frameCount = 10;              // ignored when frameTimes is given
  double fps = 10.0;                // constant rate when frameTimes is empty
  int timescale = 600;              // time base of the video track
  std::vector<int64_t> frameTimes;  // per-frame presentation times in timescale units
  int64_t lastFrameDuration = 0;    // 0: the previous interval (or 1/fps)
  bool allKeyFrames = true;  // like the capture engine's recordings; false: a key frame every 12 frames
  int bFrames = 0;           // B-frames between references (the capture engine's recordings have none)
  bool videoTrack = true;    // false: one second of silent audio and no video track
  bool audioTrack = false;   // add one second of silent audio beside the video
  int rotationDegrees = 0;   // display rotation stored with the video track (counter-clockwise)
};

// Writes the movie; returns false and sets `error` when it cannot.
bool makeTestMovie(const QString& path, const TestMovieOptions& options, QString* error = nullptr);

// Writes the movie as `name` in the test's scratch folder and returns its path; a failure fails the test.
QString makeScratchMovie(const QString& name, const TestMovieOptions& options);
// The same movie, opened.
std::shared_ptr<const platform::media::Asset> openScratchMovie(const QString& name,
                                                               const TestMovieOptions& options);

// The colour of frame `index`.
QColor testFrameColor(int index);

// The index whose colour the middle of `image` shows, or -1 when it matches none closely enough.
int testFrameIndex(const QImage& image);

// The exact presentation times (in options.timescale units) the movie made from `options` holds.
std::vector<int64_t> testFrameTimes(const TestMovieOptions& options);

// One decoded picture of a movie's video track.
struct DecodedFrame {
  platform::media::MediaTime time;  // presentation time, in the track's own timescale
  QImage image;                     // RGB32, scaled down to fit `maximumSize` when one is given
  bool keyFrame = false;
};

// Every frame of the last video track of the movie at `path`, in presentation order; empty when the
// file cannot be read (then `error` says why). For checking movies the program wrote.
std::vector<DecodedFrame> readMovieFrames(const QString& path, QSize maximumSize = QSize(),
                                          QString* error = nullptr);

// Every frame an opened decoder has left, in presentation order, as readMovieFrames gives them.
std::vector<DecodedFrame> decodeRemainingFrames(platform::media::VideoDecoder& decoder,
                                                QSize maximumSize = QSize());

}  // namespace korva::test
