#include "platform/capture/ScreenCaptureSession.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/media/encode/PixelConverter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace platform::capture {
namespace {
constexpr size_t kPoolSize = 4;
}

struct ScreenCaptureSession::Private {
  std::shared_ptr<ScreenBackend> backend;
  mutable std::mutex mutex;  // guards the fields below
  SampleHandler handler;
  std::shared_ptr<dispatch::Queue> queue;
  std::shared_ptr<ScreenInput> input;
  std::unique_ptr<ScreenStream> stream;
  uint64_t missedBeforeStop = 0;  // what the last stream missed, kept once it is gone

  // Used on the stream's thread only.
  media::PixelConverter converter;
  std::vector<std::shared_ptr<media::PixelBuffer>> pool;

  std::atomic<bool> outputBusy{false};
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> dropped{0};

  std::shared_ptr<media::PixelBuffer> takeBuffer(int width, int height) {
    for (const auto& buffer : pool) {
      // Only the pool holds it: the consumer is done with it.
      if (buffer.use_count() == 1 && buffer->width() == width && buffer->height() == height) {
        return buffer;
      }
    }
    auto buffer = media::PixelBuffer::create(media::PixelFormat::Nv12, width, height);
    if (buffer && pool.size() < kPoolSize) {
      pool.push_back(buffer);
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

bool ScreenCaptureSession::startRunning(QString* error) {
  auto fail = [error](const QString& text) {
    if (error) {
      *error = text;
    }
    return false;
  };
  std::lock_guard lock(d->mutex);
  if (d->stream) {
    return true;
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
  d->dropped = 0;
  d->missedBeforeStop = 0;
  d->outputBusy = false;

  // The stream's thread sees the session only through this weak link, so a late frame after the
  // session is gone does nothing.
  std::weak_ptr<Private> weak = d;
  std::shared_ptr<dispatch::Queue> queue = d->queue;
  SampleHandler handler = d->handler;
  auto onFrame = [weak, queue, handler](const media::ImageView& view, media::MediaTime time) {
    auto p = weak.lock();
    if (!p) {
      return;
    }
    if (p->outputBusy.exchange(true)) {
      p->dropped.fetch_add(1);
      return;
    }
    auto buffer = p->takeBuffer(view.width - view.width % 2, view.height - view.height % 2);
    media::ImageView even = view;
    even.width -= view.width % 2;
    even.height -= view.height % 2;
    if (!buffer || !p->converter.convert(even, *buffer)) {
      p->outputBusy = false;
      p->dropped.fetch_add(1);
      return;
    }
    std::shared_ptr<const media::PixelBuffer> frame = buffer;
    buffer.reset();
    queue->async([weak, handler, frame, time]() mutable {
      handler(std::move(frame), time);
      if (auto p = weak.lock()) {
        p->delivered.fetch_add(1);
        p->outputBusy = false;
      }
    });
  };
  QString message;
  if (!stream->start(settings, std::move(onFrame), &message)) {
    return fail(message);
  }
  d->stream = std::move(stream);
  return true;
}

void ScreenCaptureSession::stopRunning() {
  std::unique_ptr<ScreenStream> stream;
  std::shared_ptr<dispatch::Queue> queue;
  {
    std::lock_guard lock(d->mutex);
    stream = std::move(d->stream);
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
uint64_t ScreenCaptureSession::droppedFrameCount() const {
  std::lock_guard lock(d->mutex);
  return d->dropped.load() + (d->stream ? d->stream->missedFrameCount() : d->missedBeforeStop);
}

}  // namespace platform::capture
