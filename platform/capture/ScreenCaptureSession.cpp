#include "platform/capture/ScreenCaptureSession.h"

#include "platform/capture/SpareRelease.h"
#include "platform/capture/ThreadLatency.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/media/encode/PixelConverter.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::capture {
namespace {
// Enough for the frames an encoder holds (one in work, three waiting), the two at the output and the
// one being converted. Buffers are made as they are first needed.
constexpr size_t kPoolSize = 7;
// An encoder is done with a frame well within a frame's time, so one buffer is all a steady recording
// uses (3 MB at 1920x1080). The start-up and a late encoder make more; those go again once a second of
// conversions has left one idle.
constexpr size_t kKeptBuffers = 1;
// Frames at the output: the one being handled and one waiting behind it. A waiting frame lets the
// output's thread start a frame's time late without losing a frame (on a busy machine it often
// does), and the output still never queues up behind a slow consumer.
constexpr int kMaxFramesAtOutput = 2;

// Converts the frames a stream lets us hold on a thread of its own, so grabbing the next frame and
// converting this one overlap; hands each on in order. A few frames may wait, so a conversion that
// starts late on a busy machine still catches up; past that, frames are turned away.
class FrameConverter {
 public:
  using Convert = std::function<std::shared_ptr<const media::PixelBuffer>(const media::ImageView&)>;
  using Deliver = std::function<void(std::shared_ptr<const media::PixelBuffer>, media::MediaTime)>;
  static constexpr size_t kMaxWaiting = 2;

  FrameConverter(Convert convert, Deliver deliver)
      : m_convert(std::move(convert)), m_deliver(std::move(deliver)), m_thread([this] { run(); }) {}

  ~FrameConverter() { finish(); }

  // Converts and hands on the frames still waiting, then ends the thread; later frames are turned away.
  void finish() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }

  // False when kMaxWaiting frames are waiting already.
  bool submit(media::ImageView frame, media::MediaTime time) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping || m_waiting.size() >= kMaxWaiting) {
        return false;
      }
      m_waiting.push_back(Waiting{std::move(frame), time});
    }
    m_wake.notify_one();
    return true;
  }

 private:
  struct Waiting {
    media::ImageView frame;
    media::MediaTime time;
  };

  void run() {
    pthread_setname_np(pthread_self(), "korva-convert");
    // Each frame's conversion is a short burst that should start as soon as the frame is there.
    requestShortTimeSlice();
    for (;;) {
      Waiting next;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty()) {
          return;
        }
        next = std::move(m_waiting.front());
        m_waiting.pop_front();
      }
      std::shared_ptr<const media::PixelBuffer> converted = m_convert(next.frame);
      next.frame = {};  // the stream may take a new frame into that memory now
      m_deliver(std::move(converted), next.time);
    }
  }

  Convert m_convert;
  Deliver m_deliver;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<Waiting> m_waiting;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace

struct ScreenCaptureSession::Private {
  std::shared_ptr<ScreenBackend> backend;
  mutable std::mutex mutex;  // guards the fields below
  SampleHandler handler;
  std::shared_ptr<dispatch::Queue> queue;
  std::shared_ptr<ScreenInput> input;
  std::unique_ptr<ScreenStream> stream;
  uint64_t missedBeforeStop = 0;  // what the last stream missed, kept once it is gone

  std::shared_ptr<FrameConverter> frameConverter;  // the running stream's

  // Taken by whichever thread converts: the converter's, or the stream's for frames that are valid
  // during the stream's call only.
  std::mutex convertMutex;
  media::PixelConverter converter;
  std::vector<std::shared_ptr<media::PixelBuffer>> pool;
  SpareRelease spareBuffers;

  std::atomic<int> framesAtOutput{0};
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> notConverted{0};
  std::atomic<uint64_t> outputBusyDrops{0};

  // A pooled buffer no consumer holds, or a new one. Only the converting thread takes buffers and
  // consumers only give them back, so a buffer seen idle here stays idle.
  std::shared_ptr<media::PixelBuffer> takeBuffer(int width, int height) {
    auto idle = [](const std::shared_ptr<media::PixelBuffer>& buffer) { return buffer.use_count() == 1; };
    // Buffers of another size are of an earlier recording's crop.
    std::erase_if(pool, [&](const std::shared_ptr<media::PixelBuffer>& buffer) {
      return idle(buffer) && (buffer->width() != width || buffer->height() != height);
    });
    const auto taken = std::find_if(pool.begin(), pool.end(), idle);
    if (taken != pool.end()) {
      std::shared_ptr<media::PixelBuffer> buffer = *taken;
      const auto idleBeside = static_cast<size_t>(std::count_if(pool.begin(), pool.end(), idle));
      if (pool.size() > kKeptBuffers && spareBuffers.shouldRelease(idleBeside)) {
        const auto spare = std::find_if(pool.rbegin(), pool.rend(), idle);
        if (spare != pool.rend()) {
          pool.erase(std::next(spare).base());
        }
      }
      return buffer;
    }
    spareBuffers.reset();
    auto buffer = media::PixelBuffer::create(media::PixelFormat::Nv12, width, height);
    if (buffer && pool.size() < kPoolSize) {
      pool.push_back(buffer);
    }
    return buffer;
  }

  // The frame in NV12 (an odd last row or column left out); null when it cannot be converted.
  std::shared_ptr<const media::PixelBuffer> convert(const media::ImageView& view) {
    std::lock_guard lock(convertMutex);
    auto buffer = takeBuffer(view.width - view.width % 2, view.height - view.height % 2);
    media::ImageView even = view;
    even.width -= view.width % 2;
    even.height -= view.height % 2;
    if (!buffer || !converter.convert(even, *buffer)) {
      return nullptr;
    }
    return buffer;
  }
};

ScreenCaptureSession::ScreenCaptureSession(std::shared_ptr<ScreenBackend> backend)
    : d(std::make_shared<Private>()) {
  d->backend = std::move(backend);
}

ScreenCaptureSession::~ScreenCaptureSession() { stopRunning(); }

std::shared_ptr<ScreenBackend> ScreenCaptureSession::backend() const { return d->backend; }

void ScreenCaptureSession::setSampleHandler(SampleHandler handler, std::shared_ptr<dispatch::Queue> queue) {
  std::lock_guard lock(d->mutex);
  d->handler = std::move(handler);
  d->queue = std::move(queue);
}

bool ScreenCaptureSession::addInput(std::shared_ptr<ScreenInput> input) {
  std::lock_guard lock(d->mutex);
  if (!input || d->input) {
    return false;
  }
  d->input = std::move(input);
  return true;
}

void ScreenCaptureSession::removeInput(const std::shared_ptr<ScreenInput>& input) {
  std::lock_guard lock(d->mutex);
  if (d->input == input) {
    d->input.reset();
  }
}

std::shared_ptr<ScreenInput> ScreenCaptureSession::input() const {
  std::lock_guard lock(d->mutex);
  return d->input;
}

Result<void> ScreenCaptureSession::startRunning() {
  auto fail = [](const QString& text) { return Error{text}; };
  std::lock_guard lock(d->mutex);
  if (d->stream) {
    return {};
  }
  if (!d->input) {
    return fail(QStringLiteral("There is no screen to record."));
  }
  if (!d->queue || !d->handler) {
    return fail(QStringLiteral("There is nobody to take the frames."));
  }
  std::unique_ptr<ScreenStream> stream = d->backend ? d->backend->makeStream(d->input->displayId()) : nullptr;
  if (!stream) {
    const QString reason = d->backend ? d->backend->unavailableReason() : QString();
    return fail(reason.isEmpty() ? QStringLiteral("The display to record is not attached.") : reason);
  }
  StreamSettings settings;
  settings.crop = d->input->cropRect();
  settings.minFrameDuration = d->input->minFrameDuration();
  settings.capturesCursor = d->input->capturesCursor();
  settings.capturesMouseClicks = d->input->capturesMouseClicks();
  d->delivered = 0;
  d->notConverted = 0;
  d->outputBusyDrops = 0;
  d->missedBeforeStop = 0;
  d->framesAtOutput = 0;

  // The stream's thread sees the session only through this weak link, so a late frame after the
  // session is gone does nothing.
  std::weak_ptr<Private> weak = d;
  std::shared_ptr<dispatch::Queue> queue = d->queue;
  SampleHandler handler = d->handler;
  // The output: a frame that comes while one frame is in the handler and another waits for it is
  // dropped.
  auto deliver = [weak, queue, handler](std::shared_ptr<const media::PixelBuffer> frame,
                                        media::MediaTime time) {
    auto p = weak.lock();
    if (!p) {
      return;
    }
    if (!frame) {
      p->notConverted.fetch_add(1);
      return;
    }
    if (p->framesAtOutput.fetch_add(1) >= kMaxFramesAtOutput) {
      p->framesAtOutput.fetch_sub(1);
      p->outputBusyDrops.fetch_add(1);
      return;
    }
    queue->async([weak, handler, frame = std::move(frame), time]() mutable {
      // Handing a frame on is a short burst that must start within a frame's time, or the next
      // frame is dropped.
      requestShortTimeSlice();
      handler(std::move(frame), time);
      if (auto p = weak.lock()) {
        p->delivered.fetch_add(1);
        p->framesAtOutput.fetch_sub(1);
      }
    });
  };
  auto converter = std::make_shared<FrameConverter>(
      [weak](const media::ImageView& view) {
        auto p = weak.lock();
        return p ? p->convert(view) : nullptr;
      },
      deliver);
  auto onFrame = [weak, deliver, converter](const media::ImageView& view, media::MediaTime time) {
    auto p = weak.lock();
    if (!p) {
      return;
    }
    if (!view.owner) {
      // Valid during this call only: converted here.
      deliver(p->convert(view), time);
    } else if (!converter->submit(view, time)) {
      p->notConverted.fetch_add(1);
    }
  };
  if (Result<void> started = stream->start(settings, std::move(onFrame)); !started.ok()) {
    converter->finish();
    return started;
  }
  d->stream = std::move(stream);
  d->frameConverter = std::move(converter);
  return {};
}

void ScreenCaptureSession::stopRunning() {
  std::unique_ptr<ScreenStream> stream;
  std::shared_ptr<FrameConverter> converter;
  std::shared_ptr<dispatch::Queue> queue;
  {
    std::lock_guard lock(d->mutex);
    stream = std::move(d->stream);
    converter = std::move(d->frameConverter);
    queue = d->queue;
  }
  if (!stream) {
    return;
  }
  stream->stop();
  {
    std::lock_guard lock(d->mutex);
    d->missedBeforeStop = stream->missedFrameCount();
  }
  // No frame comes from the stream any more; the converter hands on the ones it still has.
  converter->finish();
  // The output queue is serial: once this block runs, every frame handed to it has been handled.
  auto drained = std::make_shared<dispatch::Semaphore>(0);
  queue->async([drained] { drained->signal(); });
  drained->wait();
}

bool ScreenCaptureSession::isRunning() const {
  std::lock_guard lock(d->mutex);
  return d->stream != nullptr;
}

uint64_t ScreenCaptureSession::deliveredFrameCount() const { return d->delivered.load(); }
uint64_t ScreenCaptureSession::droppedFrameCount() const { return droppedFramesByStage().total(); }

ScreenCaptureSession::DroppedFrames ScreenCaptureSession::droppedFramesByStage() const {
  std::lock_guard lock(d->mutex);
  return DroppedFrames{d->stream ? d->stream->missedFrameCount() : d->missedBeforeStop,
                       d->notConverted.load(), d->outputBusyDrops.load()};
}

}  // namespace platform::capture
