#include "platform/media/player/PlaybackWorker.h"

#include "platform/media/core/FrameImage.h"

#include <QDebug>

#include <utility>

namespace platform::media {

PlaybackWorker::PlaybackWorker(std::function<void()> framesReady)
    : m_framesReady(std::move(framesReady)), m_thread([this] { run(); }) {}

PlaybackWorker::~PlaybackWorker() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_wake.notify_all();
  m_thread.join();
  sws_freeContext(m_scaler);
}

void PlaybackWorker::request(PlaybackRequest request) {
  {
    std::lock_guard lock(m_mutex);
    m_request = std::move(request);
    m_hasRequest = true;
    m_queue.clear();
  }
  m_wake.notify_all();
}

void PlaybackWorker::setOutputSize(const QSize& size) {
  std::lock_guard lock(m_mutex);
  m_outputSize = size;
}

void PlaybackWorker::acknowledge() { m_notified = false; }

bool PlaybackWorker::front(quint64 generation, MediaTime* time, MediaTime* endTime) {
  std::lock_guard lock(m_mutex);
  if (m_queue.empty() || m_queue.front().generation != generation) return false;
  *time = m_queue.front().time;
  *endTime = m_queue.front().endTime;
  return true;
}

bool PlaybackWorker::pop(quint64 generation, ReadyFrame* frame) {
  {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty() || m_queue.front().generation != generation) return false;
    *frame = std::move(m_queue.front());
    m_queue.pop_front();
  }
  m_wake.notify_all();
  return true;
}

void PlaybackWorker::run() {
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_quit || m_hasRequest; });
    if (m_quit) return;
    const PlaybackRequest job = m_request;
    m_hasRequest = false;
    lock.unlock();
    execute(job);
    lock.lock();
  }
}

bool PlaybackWorker::cancelled() {
  std::lock_guard lock(m_mutex);
  return m_quit || m_hasRequest;
}

void PlaybackWorker::execute(const PlaybackRequest& job) {
  if (job.mode == PlaybackRequest::Mode::Idle || !job.asset) return;
  if (job.asset != m_openAsset) {
    m_openAsset = job.asset;
    QString error;
    m_openFailed = !m_decoder.open(*job.asset, &error);
    if (m_openFailed) qWarning().noquote() << "player: cannot play" << job.asset->path() << ":" << error;
  }
  if (m_openFailed) return;
  switch (job.mode) {
    case PlaybackRequest::Mode::Still: {
      DecodedVideoFrame frame;
      if (m_decoder.decodeFrameAt(job.time, &frame, job.toleranceBefore)) deliver(job, frame);
      break;
    }
    case PlaybackRequest::Mode::Forward:
      playForward(job);
      break;
    case PlaybackRequest::Mode::Backward:
      playBackward(job);
      break;
    case PlaybackRequest::Mode::Idle:
      break;
  }
}

void PlaybackWorker::playForward(const PlaybackRequest& job) {
  DecodedVideoFrame frame;
  if (!m_decoder.decodeFrameAt(job.time, &frame) || !deliver(job, frame)) return;
  while (m_decoder.decodeNextBefore(job.rangeEnd, &frame)) {
    if (!deliver(job, frame)) return;
  }
}

void PlaybackWorker::playBackward(const PlaybackRequest& job) {
  // Each round decodes forward from the key frame before `upper` and hands the frames out last first.
  // Recordings are all key frames: a round is one seek and one decode.
  MediaTime upper = job.time;
  bool first = true;
  while (!cancelled()) {
    std::deque<DecodedVideoFrame> batch;
    if (!m_decoder.seekToKeyFrameBefore(upper)) return;
    DecodedVideoFrame frame;
    while (m_decoder.decodeNextBefore(upper, &frame)) {
      batch.push_back(std::move(frame));
      if (batch.size() > kBackwardBatch) batch.pop_front();
      if (cancelled()) return;
    }
    if (batch.empty()) {
      // Nothing starts before the time: show the first frame.
      if (first && m_decoder.decodeFrameAt(job.time, &frame)) deliver(job, frame);
      return;
    }
    first = false;
    const MediaTime earliest = batch.front().time;
    while (!batch.empty()) {
      const bool last = batch.back().time <= job.rangeStart;
      if (!deliver(job, batch.back())) return;
      batch.pop_back();
      if (last) return;
    }
    upper = earliest;
  }
}

QImage PlaybackWorker::scale(const AVFrame& frame) {
  QSize size;
  {
    std::lock_guard lock(m_mutex);
    size = m_outputSize;
  }
  if (size.isEmpty()) size = QSize(frame.width, frame.height);
  m_scaler = sws_getCachedContext(m_scaler, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                  size.width(), size.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
                                  nullptr);
  if (!m_scaler) return {};
  const int* coefficients =
      sws_getCoefficients(frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace);
  const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(m_scaler, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                           1 << 16);
  return scaleFrameToImage(m_scaler, frame, size);
}

bool PlaybackWorker::deliver(const PlaybackRequest& job, const DecodedVideoFrame& frame) {
  ReadyFrame ready;
  ready.generation = job.generation;
  ready.image = scale(*frame.frame);
  ready.time = frame.time;
  ready.endTime = frame.endTime();
  if (ready.image.isNull()) return !cancelled();
  {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_quit || m_hasRequest || m_queue.size() < kQueueCapacity; });
    if (m_quit || m_hasRequest) return false;
    m_queue.push_back(std::move(ready));
  }
  if (!m_notified.exchange(true)) m_framesReady();
  return true;
}

}  // namespace platform::media
