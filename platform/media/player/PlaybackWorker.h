#pragma once

// The player's decoding thread: decodes the frames a request asks for, scales each to the output
// size and queues it for the interface thread. A new request replaces the running one at once and
// empties the queue (a still picture being made is finished and queued all the same). The thread waits, using
// no CPU, when the queue is full or it has nothing to do. Only the player (platform code) includes this
// header.

#include "platform/media/core/Asset.h"
#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/MediaTime.h"
#include "platform/media/core/VideoDecoder.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::media {

struct PlaybackRequest {
  enum class Mode {
    Idle,      // stop decoding
    Still,     // the frame shown at `time` (within `toleranceBefore`)
    Forward,   // from the frame shown at `time` on, up to the last frame that starts before rangeEnd
    Backward,  // from the last frame that starts before `time` back to the frame shown at rangeStart
  };
  quint64 generation = 0;
  Mode mode = Mode::Idle;
  std::shared_ptr<const Asset> asset;
  MediaTime time;
  MediaTime toleranceBefore = MediaTime::zero();
  MediaTime rangeStart;
  MediaTime rangeEnd;
};

struct ReadyFrame {
  quint64 generation = 0;
  QImage image;
  MediaTime time;     // presentation time
  MediaTime endTime;  // when the next frame takes over
};

class PlaybackWorker {
 public:
  static constexpr size_t kQueueCapacity = 4;
  // Frames of one group of pictures held at once when going backwards; longer groups are decoded again
  // in parts.
  static constexpr size_t kBackwardBatch = 16;

  // `framesReady` is called on the worker thread when the queue gains a frame after the last
  // acknowledge(); it must only post a call to the interface thread.
  explicit PlaybackWorker(std::function<void()> framesReady);
  ~PlaybackWorker();
  PlaybackWorker(const PlaybackWorker&) = delete;
  PlaybackWorker& operator=(const PlaybackWorker&) = delete;

  void request(PlaybackRequest request);
  void setOutputSize(const QSize& size);

  // Re-arms framesReady; call before looking at the queue.
  void acknowledge();
  // The oldest queued frame of `generation` (without its picture), and taking it; frames of older
  // generations are dropped on the way.
  bool front(quint64 generation, MediaTime* time, MediaTime* endTime);
  bool pop(quint64 generation, ReadyFrame* frame);
  // Takes the newest queued frame of any generation and empties the queue.
  bool popNewest(ReadyFrame* frame);
  // True once the playing request of `generation` has handed over every frame it will make and all of them
  // have been taken. framesReady is called when a playing request finishes.
  bool finished(quint64 generation);

 private:
  void run();
  void execute(const PlaybackRequest& job);
  void playForward(const PlaybackRequest& job);
  void playBackward(const PlaybackRequest& job);
  bool deliver(const PlaybackRequest& job, const DecodedVideoFrame& frame);
  bool cancelled();
  void dropOlderThan(quint64 generation);  // with m_mutex held
  QImage scale(const AVFrame& frame);
  QImage scalePlanar(const AVFrame& frame, QSize size);
  QImage scaleOther(const AVFrame& frame, QSize size);

  std::function<void()> m_framesReady;
  std::atomic<bool> m_notified{false};

  std::mutex m_mutex;
  std::condition_variable m_wake;
  PlaybackRequest m_request;
  bool m_hasRequest = false;
  bool m_quit = false;
  QSize m_outputSize;
  std::deque<ReadyFrame> m_queue;
  quint64 m_finishedGeneration = 0;

  // Worker thread only.
  VideoDecoder m_decoder;
  std::shared_ptr<const Asset> m_openAsset;
  bool m_openFailed = false;
  struct ScalerKey {
    int width = 0;
    int height = 0;
    int format = -1;
    int colorspace = 0;
    int range = 0;
    QSize size;
    bool operator==(const ScalerKey&) const = default;
  };
  SwsContext* m_scaler = nullptr;  // for pixel formats other than planar 4:2:0
  std::vector<uint8_t> m_scaled;   // 4:2:0 planes at the output size
  ScalerKey m_scalerKey;

  std::thread m_thread;  // last: starts after everything above exists
};

}  // namespace platform::media
