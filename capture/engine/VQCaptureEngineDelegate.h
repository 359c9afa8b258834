#pragma once

#include <QString>

class VQCaptureEngine;

// Told of the engine's progress, always on the main thread. Every operation is optional.
class VQCaptureEngineDelegate {
 public:
  virtual ~VQCaptureEngineDelegate() = default;
  // The capture of a new rectangle has started.
  virtual void captureEngineDidStartCapturing(VQCaptureEngine* engine) { (void)engine; }
  // A stop has finished: the capture ended and its frames were written (or there were none). Also sent
  // when a capture could not start, so the caller never waits for a start that will not come.
  virtual void captureEngineDidStopCapturing(VQCaptureEngine* engine) { (void)engine; }
  // A movie write has ended (after a stop or a capture-last request), whether or not it succeeded.
  virtual void captureEngineDidOutputCapture(VQCaptureEngine* engine) { (void)engine; }
  // A recording could not be written (before captureEngineDidOutputCapture of that write); `reason`
  // says why in the system's words ("No space left on device").
  virtual void captureEngineDidFailToWriteRecording(VQCaptureEngine* engine, const QString& reason) {
    (void)engine;
    (void)reason;
  }
};
