#pragma once

#include "app/library/VQRecording.h"
#include "export/VQGIFGenerator.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace korva::test {

struct TestMovieOptions;

// A recording of a test movie made in the test's scratch folder.
std::shared_ptr<VQRecording> makeRecording(const QString& name, const TestMovieOptions& options);

// Runs one operation to its end and records what reached the caller.
struct Outcome {
  int completions = 0;
  std::optional<QString> error;  // the failure's message
  QList<float> progress;
  bool onMainThread = true;

  VQGIFGenerator::Progress progressCallback();
  VQGIFGenerator::Completion completionCallback();
  // Waits for the completion, then until the operation's background work is over, so a second
  // completion would have arrived by the time it returns.
  [[nodiscard]] bool wait();
};

struct DecodedMovie {
  QSize size;
  QList<int> indices;  // test-pattern index of each frame
  QList<double> times;
  QList<QImage> images;
  double duration = 0;
};
DecodedMovie decodeMovie(const QString& path, bool keepImages = false);

struct DecodedGIF {
  QSize size;
  QList<int> indices;
  QList<int> delaysMs;
  int loopCount = -2;
  bool ok = false;
};
DecodedGIF decodeGIF(const QString& path);

// The x264 settings string of an H.264 movie ("... rc=crf ... crf=16.0 ...").
QByteArray encoderSettings(const QString& path);

// Files left in the program's temporary folder.
QStringList leftoverTempFiles();

}  // namespace korva::test
