#include "capture/engine/VQCaptureEngine.h"

#include "app/core/VQFileManager.h"
#include "app/core/VQUtilities.h"
#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "capture/engine/CaptureEngineLogging.h"
#include "capture/engine/DisplayUtilities.h"
#include "capture/engine/VQRecordingWriter.h"
#include "platform/dispatch/Dispatch.h"

#include <QFile>

#include <cmath>

using platform::capture::Display;
using platform::capture::ScreenCaptureSession;
using platform::capture::ScreenInput;
using platform::dispatch::Priority;
using platform::media::EncodedSample;
using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

namespace {

// Rounds half away from zero in single precision, then drops the lowest bit: 641 → 640, 300.5 → 300.
int evenSize(double size) {
  const long rounded = std::lround(static_cast<float>(size));
  return static_cast<int>(rounded - (rounded & 1));
}

}  // namespace

VQCaptureEngine::VQCaptureEngine() : VQCaptureEngine(platform::capture::makeScreenBackend()) {}

VQCaptureEngine::VQCaptureEngine(std::shared_ptr<platform::capture::ScreenBackend> backend)
    : m_backend(std::move(backend)) {
  m_circularBuffer = std::make_shared<VQCircularBuffer>(kCircularBufferCapacity);
  m_screenCaptureSession = std::make_unique<ScreenCaptureSession>(m_backend);
  setupScreenCaptureInputs();
  m_outputQueue = platform::dispatch::makeSerialQueue(QStringLiteral("screenCaptureOutputQueue"));
  m_screenCaptureSession->setSampleHandler([this](std::shared_ptr<const PixelBuffer> frame,
                                                  MediaTime time) { handleFrame(std::move(frame), time); },
                                           m_outputQueue);
  if (!m_backend->unavailableReason().isEmpty()) {
    qCWarning(lcCaptureEngine) << m_backend->unavailableReason();
  }
}

VQCaptureEngine::~VQCaptureEngine() {
  *m_alive = false;
  {
    std::unique_lock lock(m_pendingMutex);
    m_pendingDone.wait(lock, [this] { return m_pending == 0; });
  }
  m_screenCaptureSession->stopRunning();
  std::shared_ptr<VQH264Encoder> last;
  {
    std::lock_guard lock(m_mutex);
    last = std::move(m_encoder);
  }
  // Destroyed outside the lock: its thread may be writing into the ring, which takes the lock.
  last.reset();
}

void VQCaptureEngine::runInBackground(std::function<void()> block) {
  {
    std::lock_guard lock(m_pendingMutex);
    ++m_pending;
  }
  platform::dispatch::globalQueue(Priority::High).async([this, block = std::move(block)] {
    block();
    std::lock_guard lock(m_pendingMutex);
    if (--m_pending == 0) {
      m_pendingDone.notify_all();
    }
  });
}

void VQCaptureEngine::tellDelegateOfWriteFailure(const QString& reason) {
  std::weak_ptr<bool> alive = m_alive;
  platform::dispatch::mainQueue().async([this, alive, reason] {
    const auto token = alive.lock();
    if (token && *token && m_delegate) {
      m_delegate->captureEngineDidFailToWriteRecording(this, reason);
    }
  });
}

void VQCaptureEngine::tellDelegate(DelegateEvent event) {
  std::weak_ptr<bool> alive = m_alive;
  platform::dispatch::mainQueue().async([this, alive, event] {
    const auto token = alive.lock();
    if (!token || !*token || !m_delegate) {
      return;
    }
    switch (event) {
      case DelegateEvent::DidStart:
        m_delegate->captureEngineDidStartCapturing(this);
        break;
      case DelegateEvent::DidStop:
        m_delegate->captureEngineDidStopCapturing(this);
        break;
      case DelegateEvent::DidOutput:
        m_delegate->captureEngineDidOutputCapture(this);
        break;
    }
  });
}

std::shared_ptr<VQCircularBuffer> VQCaptureEngine::circularBuffer() const {
  std::lock_guard lock(m_mutex);
  return m_circularBuffer;
}

void VQCaptureEngine::resetCircularBuffer() {
  auto ring = std::make_shared<VQCircularBuffer>(kCircularBufferCapacity);
  std::lock_guard lock(m_mutex);
  m_circularBuffer = std::move(ring);
}

std::shared_ptr<VQH264Encoder> VQCaptureEngine::encoder() const {
  std::lock_guard lock(m_mutex);
  return m_encoder;
}

std::shared_ptr<ScreenInput> VQCaptureEngine::activeInput() const {
  std::lock_guard lock(m_mutex);
  return m_activeInput;
}

QList<Display> VQCaptureEngine::screens() const {
  std::lock_guard lock(m_mutex);
  return m_screens;
}

void VQCaptureEngine::setupScreenCaptureInputs() {
  const QList<Display> displays = m_backend->displays();
  QMap<uint32_t, std::shared_ptr<ScreenInput>> inputs;
  for (const Display& display : displays) {
    auto input = std::make_shared<ScreenInput>(DisplayUtilities::displayID(display));
    input->setCropRect(QRect(QPoint(0, 0), display.frame.size()));
    input->setMinFrameDuration(MediaTime(1, 60));
    input->setScaleFactor(display.scaleFactor);
    input->setCapturesCursor(false);
    input->setCapturesMouseClicks(false);
    inputs.insert(display.id, input);
  }
  std::lock_guard lock(m_mutex);
  m_screens = displays;
  m_screenCaptureInputs = std::move(inputs);
}

std::shared_ptr<ScreenInput> VQCaptureEngine::getScreenCaptureInputForScreen(uint32_t displayID) {
  {
    std::lock_guard lock(m_mutex);
    if (auto input = m_screenCaptureInputs.value(displayID)) {
      return input;
    }
  }
  // A display attached after the inputs were made.
  setupScreenCaptureInputs();
  std::lock_guard lock(m_mutex);
  return m_screenCaptureInputs.value(displayID);
}

QRect VQCaptureEngine::cropRectForFrame(const QRectF& frame, const QRect& screenFrame) {
  const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
  const double sx = screenFrame.x(), sy = screenFrame.y(), sw = screenFrame.width(),
               sh = screenFrame.height();
  double width = w;
  if (x + w > sx + sw) {
    width = sx + sw - x;
  }
  if (sx > x) {
    width -= sx - x;
  }
  double height = h;
  if (y + h > sy + sh) {
    height = sy + sh - y;
  }
  if (sy > y) {
    height -= sy - y;
  }
  const int originX = static_cast<int>(std::lround(std::max(x, sx) - sx));
  const int originY = static_cast<int>(std::lround(std::max(y, sy) - sy));
  return QRect(originX, originY, std::max(0, evenSize(width)), std::max(0, evenSize(height)));
}

int VQCaptureEngine::averageBitRateForSize(int width, int height) {
  const float pixels = static_cast<float>(width) * static_cast<float>(height);
  const float perFrame = pixels * 11.4f;
  const double perSecond = static_cast<double>(perFrame) * 60.0;
  return static_cast<int>(std::trunc(std::min(perSecond, static_cast<double>(kMaxAverageBitRate))));
}

void VQCaptureEngine::startCapturingFrame(const QRectF& frame, const QVariantMap& options) {
  m_isCapturing = true;
  resetCircularBuffer();

  // The display under the rectangle's centre; a display attached since the last look is found too.
  std::optional<Display> screen = DisplayUtilities::screenForFrame(screens(), frame);
  if (!screen) {
    setupScreenCaptureInputs();
    screen = DisplayUtilities::screenForFrame(screens(), frame);
  }
  std::shared_ptr<ScreenInput> input = screen ? getScreenCaptureInputForScreen(screen->id) : nullptr;
  const QRect crop = screen ? cropRectForFrame(frame, screen->frame) : QRect();
  if (!input || crop.width() < 2 || crop.height() < 2) {
    qCWarning(lcCaptureEngine) << "No display lies under the area to record" << frame
                               << "; nothing is recorded.";
    m_isCapturing = false;
    tellDelegate(DelegateEvent::DidStop);
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    m_activeInput = input;
  }
  if (options.contains(kCaptureCursor)) {
    input->setCapturesCursor(options.value(kCaptureCursor).toBool());
  }
  if (options.contains(kCaptureMouseClicks)) {
    input->setCapturesMouseClicks(options.value(kCaptureMouseClicks).toBool());
  }
  input->setCropRect(crop);
  m_screenCaptureSession->addInput(input);

  QVariantMap encoderOptions;
  encoderOptions.insert(VQH264Encoder::kMaxKeyFrameInterval, 1);
  encoderOptions.insert(VQH264Encoder::kPixelBufferAttributes,
                        QVariantMap{{VQH264Encoder::kPixelFormatType, static_cast<int>(PixelFormat::Nv12)}});
  encoderOptions.insert(VQH264Encoder::kAverageBitRate, averageBitRateForSize(crop.width(), crop.height()));
  auto encoder = std::make_shared<VQH264Encoder>(crop.width(), crop.height(), encoderOptions);
  encoder->setDelegate(this);
  std::shared_ptr<VQH264Encoder> previous;
  {
    std::lock_guard lock(m_mutex);
    previous = std::move(m_encoder);
    m_encoder = std::move(encoder);
  }
  if (previous) {
    previous->setDelegate(nullptr);
  }

  runInBackground([this, input, previous = std::move(previous)]() mutable {
    previous.reset();  // its frames were completed at the last stop; let it go off the main thread
    const platform::Result<void> started = m_screenCaptureSession->startRunning();
    if (started.ok()) {
      tellDelegate(DelegateEvent::DidStart);
      return;
    }
    qCWarning(lcCaptureEngine) << "The capture could not start:" << started.error().message;
    m_isCapturing = false;
    m_screenCaptureSession->removeInput(input);
    tellDelegate(DelegateEvent::DidStop);
  });
}

void VQCaptureEngine::stopCapturing() {
  runInBackground([this] {
    m_screenCaptureSession->stopRunning();
    m_isCapturing = false;
    // Frames still inside the encoder belong to this capture: wait for them to reach the ring.
    if (auto current = encoder()) {
      current->completeFrames();
    }
    m_screenCaptureSession->removeInput(activeInput());
    outputCaptureResetBuffer(true, [this] { tellDelegate(DelegateEvent::DidStop); });
  });
}

void VQCaptureEngine::handleFrame(std::shared_ptr<const PixelBuffer> frame, MediaTime time) {
  if (!m_isCapturing) {
    return;
  }
  if (auto current = encoder()) {
    current->encodeFrameWithPixelBuffer(std::move(frame), time);
  }
}

void VQCaptureEngine::encoderDidOutputSampleBuffer(VQH264Encoder*, const EncodedSample& sample) {
  circularBuffer()->writeWithNewElement(sample);
}

quint64 VQCaptureEngine::droppedFrameCount() const {
  const DroppedFrames dropped = droppedFramesByStage();
  return dropped.screen.total() + dropped.encoderFull;
}

VQCaptureEngine::DroppedFrames VQCaptureEngine::droppedFramesByStage() const {
  DroppedFrames dropped;
  dropped.screen = m_screenCaptureSession->droppedFramesByStage();
  if (auto current = encoder(); current && current->encoderSession()) {
    dropped.encoderFull = current->encoderSession()->droppedFrameCount();
  }
  return dropped;
}

void VQCaptureEngine::outputCaptureResetBuffer(bool reset, std::function<void()> completion) {
  std::shared_ptr<VQCircularBuffer> ring = circularBuffer();
  if (ring->count() < 1) {
    if (completion) {
      completion();
    }
    return;
  }
  runInBackground([this, ring = std::move(ring), reset, completion = std::move(completion)]() mutable {
    writeRecording(std::move(ring), reset, completion);
  });
}

void VQCaptureEngine::writeRecording(std::shared_ptr<VQCircularBuffer> ring, bool reset,
                                     std::function<void()> completion) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  VQFileManager& files = VQFileManager::getCurrentInstance();
  const QUrl url = files.makeDocumentFileWithName(QStringLiteral("%1.mp4").arg(VQUtilities::makeGUID()));
  auto recording = std::make_shared<VQRecording>();
  if (!url.isEmpty()) {
    // The archive names the movie from the start: a run that ends once the movie is in place but
    // before the recording is set up from it keeps the recording.
    recording->reserveMovieURL(url);
    store.noteMovieBeingWritten(url);
  }
  store.addRecording(recording);
  ++m_inProcessingCount;

  std::vector<EncodedSample> samples = VQRecordingWriter::samplesToWrite(ring->readAsNSArray());
  QString error;
  bool written = false;
  if (url.isEmpty()) {
    // Nothing is written anywhere else: the reason names the folder that could not be made.
    error = files.documentDirectoryProblem();
  } else {
    const platform::Result<void> result = VQRecordingWriter::writeMovieInPlace(url.toLocalFile(), samples);
    written = result.ok();
    if (!written) {
      error = result.error().message;
    }
  }
  // The frames are in the movie now. At a stop the ring goes before the movie is read back, so the
  // decoder's pictures are never held beside a full ring's frames.
  samples.clear();
  ring.reset();
  if (reset) {
    resetCircularBuffer();
  }
  if (written) {
    recording->setupWithURL(url);
  } else {
    // No half-made entry stays behind: the loading recording leaves the library, the partial file is gone.
    qCWarning(lcCaptureEngine).noquote() << "The recording could not be written:" << error;
    tellDelegateOfWriteFailure(error);
  }
  // A recording deleted while its movie was being written loses the movie here.
  store.finishRecording(recording, url, written);

  --m_inProcessingCount;
  if (completion) {
    completion();
  }
  tellDelegate(DelegateEvent::DidOutput);
}
