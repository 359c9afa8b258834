#pragma once

// The overlay layers of a recording: the captions layer (one caption layer per caption, in list
// order, placed on the movie's picture), the watermark layer, and the export form of the captions
// layer whose animation times count from the output clip's first frame (mirrored for Reverse, forward
// and mirrored for Ping-Pong). Every call builds new layers; the caller owns them.
//
// Layer trees are built and changed on one thread; once handed over they are only rendered.

#include "export/VQGIFGeneratorOptions.h"

#include <QSizeF>
#include <QUrl>

#include <memory>

class VQRecording;
namespace platform::layers {
class Layer;
}

class VQRecordingOverlays {
 public:
  // Root of the movie's pixel size with each caption's layer, zPosition its index, centred on the
  // caption's centre; the trimmed range always comes from the recording's edit parameters. Times
  // count from the start of the recording's movie (what a preview synchronised with the player needs).
  static std::shared_ptr<platform::layers::Layer> generateCaptionsLayer(const VQRecording& recording,
                                                                        bool highlightSelected = false);

  // Root of the movie's pixel size holding the user's watermark image fitted into the picture (kept
  // proportions, centred), or nothing when no watermark is set or its image cannot be read. Reads the
  // current user settings: main thread only.
  static std::shared_ptr<platform::layers::Layer> generateWatermarkLayer(const VQRecording& recording);
  // The same for a given watermark file (an empty URL: none); safe on any thread.
  static std::shared_ptr<platform::layers::Layer> generateWatermarkLayer(const QSizeF& dimensions,
                                                                         const QUrl& watermarkURL);

  // The captions layer with times on the output clip's timeline for the recording's loop type; null
  // for a loop type other than Normal, Reverse and Ping-Pong. In Ping-Pong a None caption that
  // reaches the trim end is shown from its forward start through the turn-around to its mirrored end.
  static std::shared_ptr<platform::layers::Layer> generateNormalizedCaptionsLayer(
      const VQRecording& recording);

  // Moves each caption's animations from the movie's timeline onto an output starting at
  // `trimmedStartTime` seconds and lasting `trimmedDuration` seconds.
  static void normalizeCaptionsLayer(platform::layers::Layer& layer, double trimmedStartTime,
                                     double trimmedDuration);
  // Mirrors each caption's stretch on [0, trimmedDuration]: it comes in where it went out.
  static void reverseCaptionsLayer(platform::layers::Layer& layer, double trimmedDuration);

  // The export options a save of the edited clip hands the export engine: edited size, loop type,
  // trimmed range, the export form of the captions, the watermark and the edited frame rate.
  // Main thread only (reads the user settings).
  static VQGIFGeneratorOptions makeExportOptions(const VQRecording& recording);
};
