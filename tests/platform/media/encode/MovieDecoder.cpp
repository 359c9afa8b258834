#include "tests/platform/media/encode/MovieDecoder.h"

#include "platform/media/core/Asset.h"
#include "platform/media/core/VideoDecoder.h"
#include "tests/support/media/TestMovies.h"

#include <cstdlib>

namespace korva::test {

using platform::media::Asset;
using platform::media::AssetTrack;
using platform::media::MediaType;
using platform::media::VideoDecoder;
using platform::media::VideoSample;

DecodedMovie decodeMovie(const QString& path, bool keepImages) {
  DecodedMovie movie;
  const auto asset = Asset::openFile(path);
  if (!asset->isReadable()) {
    movie.error = "cannot open " + path;
    return movie;
  }
  const QList<AssetTrack> videoTracks = asset->tracksWithMediaType(MediaType::Video);
  movie.videoTrackCount = static_cast<int>(videoTracks.size());
  if (videoTracks.isEmpty()) {
    movie.error = "no video track";
    return movie;
  }
  const AssetTrack& track = videoTracks.first();
  movie.width = static_cast<int>(track.naturalSize.width());
  movie.height = static_cast<int>(track.naturalSize.height());
  movie.codecName = track.codecName;
  movie.durationSeconds = asset->duration().seconds();
  VideoDecoder decoder;
  QList<VideoSample> samples;
  if (!decoder.open(*asset, track).ok() || !decoder.readSamples(&samples)) {
    movie.error = "no decoder: " + decoder.errorString();
    return movie;
  }
  movie.packetCount = static_cast<int>(samples.size());
  for (const VideoSample& sample : samples) {
    movie.keyPacketCount += sample.keyFrame ? 1 : 0;
  }
  for (DecodedFrame& frame : decodeRemainingFrames(decoder)) {
    movie.frames.push_back({(frame.time - track.timeRange.start).seconds(), frame.keyFrame,
                            keepImages ? std::move(frame.image) : QImage()});
  }
  return movie;
}

QColor meanColor(const QImage& image, int x, int y, int radius) {
  long r = 0, g = 0, b = 0, n = 0;
  for (int yy = y - radius; yy <= y + radius; ++yy) {
    for (int xx = x - radius; xx <= x + radius; ++xx) {
      if (xx < 0 || yy < 0 || xx >= image.width() || yy >= image.height()) {
        continue;
      }
      const QRgb pixel = image.pixel(xx, yy);
      r += qRed(pixel);
      g += qGreen(pixel);
      b += qBlue(pixel);
      ++n;
    }
  }
  if (n == 0) {
    return {};
  }
  return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

bool colorsClose(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace korva::test
