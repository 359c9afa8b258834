#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace korva::test {

struct MovieFrame {
  double seconds = 0;     // presentation time from the movie's start
  bool keyFrame = false;  // the decoder found a key (IDR) picture
  QImage image;           // RGB32; empty unless asked for
};

struct DecodedMovie {
  QString error;  // empty when the movie was read to its end
  QString codecName;
  int width = 0;
  int height = 0;
  int videoTrackCount = 0;
  int packetCount = 0;     // samples of the video track
  int keyPacketCount = 0;  // of which marked as sync samples
  double durationSeconds = 0;
  std::vector<MovieFrame> frames;
};

// Reads a movie and decodes every picture of its first video track.
DecodedMovie decodeMovie(const QString& path, bool keepImages = true);

// Mean colour of a square of `radius` pixels around (x, y).
QColor meanColor(const QImage& image, int x, int y, int radius = 4);

// True when every component differs by at most `tolerance`.
bool colorsClose(const QColor& a, const QColor& b, int tolerance = 24);

}  // namespace korva::test
