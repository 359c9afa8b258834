#pragma once

#include "capture/engine/VQCaptureEngineDelegate.h"
#include "capture/engine/VQCircularBuffer.h"
#include "capture/engine/VQH264Encoder.h"
#include "platform/capture/Display.h"
#include "platform/capture/ScreenBackend.h"
#include "platform/capture/ScreenCaptureSession.h"
#include "platform/capture/ScreenInput.h"

#include <QMap>
#include <QRect>
#include <QRectF>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Records one rectangle of one display: frames are compressed to H.264 key frames and the newest
// 1800 kept in a ring, from which a recording movie is written without re-encoding when the capture
// stops or when the user asks for the buffered seconds.
//
// Threads: requests come from the main thread; the session starts and stops and movies are written
// on the global high-priority queue; frames arrive on "screenCaptureOutputQueue" and encoded frames
// on the encoder's thread; delegate calls go to the main queue.
class VQCaptureEngine : public VQH264EncoderDelegate {
 public:
  static constexpr qint64 kCircularBufferCapacity = 1800;
  static constexpr int kMaxAverageBitRate = 60000000;
  // Option keys of startCapturingFrame (bool values; an absent key leaves the input's setting).
  static constexpr const char* kCaptureCursor = "captureCursor";
  static constexpr const char* kCaptureMouseClicks = "captureMouseClicks";

  // Uses the screen backend of this session (see platform::capture::makeScreenBackend).
  VQCaptureEngine();
  explicit VQCaptureEngine(std::shared_ptr<platform::capture::ScreenBackend> backend);
  // Waits for starts, stops and movie writes under way.
  ~VQCaptureEngine() override;
  VQCaptureEngine(const VQCaptureEngine&) = delete;
  VQCaptureEngine& operator=(const VQCaptureEngine&) = delete;

  bool isCapturing() const { return m_isCapturing.load(); }
  quint64 inProcessingCount() const { return m_inProcessingCount.load(); }
  bool isProcessing() const { return inProcessingCount() != 0; }

  // Main thread only. The delegate must outlive the engine or be cleared first.
  VQCaptureEngineDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptureEngineDelegate* delegate) { m_delegate = delegate; }

  // `frame` in desktop coordinates (top-left origin). Main thread.
  void startCapturingFrame(const QRectF& frame, const QVariantMap& options);
  // Stops the capture, writes the buffered frames and empties the ring; returns at once.
  void stopCapturing();
  // Writes the buffered frames into a new recording; returns at once. `completion` (may be empty)
  // runs when the write has ended, or at once on this thread when the ring is empty.
  void outputCaptureResetBuffer(bool reset, std::function<void()> completion);

  std::shared_ptr<VQCircularBuffer> circularBuffer() const;
  void resetCircularBuffer();

  void setupScreenCaptureInputs();
  std::shared_ptr<platform::capture::ScreenInput> getScreenCaptureInputForScreen(uint32_t displayID);
  std::shared_ptr<platform::capture::ScreenInput> activeInput() const;
  QList<platform::capture::Display> screens() const;

  // Frames the capture could not keep up with (screen input and encoder), since the last start.
  quint64 droppedFrameCount() const;
  // The same by stage: the screen input's stages, and frames the encoder had no room for.
  struct DroppedFrames {
    platform::capture::ScreenCaptureSession::DroppedFrames screen;
    quint64 encoderFull = 0;
  };
  DroppedFrames droppedFramesByStage() const;

  // The part of `frame` on `screenFrame`, relative to the screen, with an even width and height.
  static QRect cropRectForFrame(const QRectF& frame, const QRect& screenFrame);
  // 11.4 bits per pixel at 60 frames per second, at most kMaxAverageBitRate.
  static int averageBitRateForSize(int width, int height);

  void encoderDidOutputSampleBuffer(VQH264Encoder* encoder,
                                    const platform::media::EncodedSample& sample) override;

 private:
  void handleFrame(std::shared_ptr<const platform::media::PixelBuffer> frame,
                   platform::media::MediaTime time);
  void writeRecording(std::shared_ptr<VQCircularBuffer> ring, bool reset, std::function<void()> completion);
  std::shared_ptr<VQH264Encoder> encoder() const;
  // Runs `block` on the global high-priority queue, counted so the destructor can wait for it.
  void runInBackground(std::function<void()> block);
  enum class DelegateEvent { DidStart, DidStop, DidOutput };
  // Tells the delegate on the main queue, unless the engine is gone by then.
  void tellDelegate(DelegateEvent event);
  void tellDelegateOfWriteFailure(const QString& reason);

  std::atomic<bool> m_isCapturing{false};
  std::atomic<quint64> m_inProcessingCount{0};
  VQCaptureEngineDelegate* m_delegate = nullptr;

  std::shared_ptr<platform::capture::ScreenBackend> m_backend;
  std::shared_ptr<platform::dispatch::Queue> m_outputQueue;
  std::unique_ptr<platform::capture::ScreenCaptureSession> m_screenCaptureSession;

  mutable std::mutex m_mutex;  // guards the members below
  QMap<uint32_t, std::shared_ptr<platform::capture::ScreenInput>> m_screenCaptureInputs;
  QList<platform::capture::Display> m_screens;
  std::shared_ptr<platform::capture::ScreenInput> m_activeInput;
  std::shared_ptr<VQCircularBuffer> m_circularBuffer;
  std::shared_ptr<VQH264Encoder> m_encoder;

  std::mutex m_pendingMutex;
  std::condition_variable m_pendingDone;
  int m_pending = 0;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // read on the main thread only
};
