#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class VQRecording;
namespace platform::dispatch {
class Queue;
}

// How large a recording's GIF would be. The measured estimate renders the edited clip as a real GIF
// into a temporary file and reports its length; the quick estimate is a product of the edited size,
// rate and duration, computed at once.
//
// One estimator serves the whole program. Trial renders run one at a time: requests start in order
// on a serial queue, each waits (at most 15 s) until the render before it has been measured, and a
// request that a newer one overtook meanwhile is dropped before it renders, without a callback.
class VQGIFFileSizeEstimator {
 public:
  using Completion = std::function<void(qint64 bytes)>;

  static constexpr double kSemaphoreTimeout = 15.0;  // seconds, counted from the start of each wait

  // The program's estimator, made on first use.
  static VQGIFFileSizeEstimator& defaultInstance();

  // A separate estimator with nothing pending; the program uses defaultInstance() only (tests make
  // their own so that no state passes from one test to the next). Destroying it waits until its
  // queued requests have started; renders under way finish on their own.
  VQGIFFileSizeEstimator();
  ~VQGIFFileSizeEstimator();
  VQGIFFileSizeEstimator(const VQGIFFileSizeEstimator&) = delete;
  VQGIFFileSizeEstimator& operator=(const VQGIFFileSizeEstimator&) = delete;

  // Returns at once. The completion gets the trial GIF's byte count, or -1 when the trial could not be
  // made or read; it runs on the global user-initiated queue, never on the main thread, and never for
  // a request that a newer one overtook. Call on the main thread (reads the watermark setting).
  void estimateFileSize(std::shared_ptr<VQRecording> recording, Completion completion);

  // Edited width x height x frame rate (single precision, in that order) x seconds of the edited
  // duration, truncated: one byte per pixel of every frame. Ping-Pong counts its doubled length.
  static quint64 quickEstimateFileSize(const VQRecording& recording);

  // True from a request until the most recent request has been measured.
  bool isCalculating() const;
  // The identifier of the most recent request (empty before the first).
  QString mostRecentJobID() const;

  // What the estimator shares with its requests (defined in the implementation).
  struct State;

 private:
  std::shared_ptr<State> m_state;
  std::shared_ptr<platform::dispatch::Queue> m_serialQueue;  // "VQGIFFileSizeEstimator.queue"
};
