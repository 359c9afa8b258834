#include "platform/media/player/PlaybackWorker.h"

#include "platform/media/player/PlayerLogging.h"

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <QDebug>
#include <QThread>

#include <algorithm>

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

void PlaybackWorker::dropOlderThan(quint64 generation) {
  while (!m_queue.empty() && m_queue.front().generation < generation) m_queue.pop_front();
}

bool PlaybackWorker::front(quint64 generation, MediaTime* time, MediaTime* endTime) {
  std::lock_guard lock(m_mutex);
  dropOlderThan(generation);
  if (m_queue.empty() || m_queue.front().generation != generation) return false;
  *time = m_queue.front().time;
  *endTime = m_queue.front().endTime;
  return true;
}

bool PlaybackWorker::pop(quint64 generation, ReadyFrame* frame) {
  {
    std::lock_guard lock(m_mutex);
    dropOlderThan(generation);
    if (m_queue.empty() || m_queue.front().generation != generation) return false;
    *frame = std::move(m_queue.front());
    m_queue.pop_front();
  }
  m_wake.notify_all();
  return true;
}

bool PlaybackWorker::popNewest(ReadyFrame* frame) {
  {
    std::lock_guard lock(m_mutex);
    if (m_queue.empty()) return false;
    *frame = std::move(m_queue.back());
    m_queue.clear();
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
    if (job.mode == PlaybackRequest::Mode::Forward || job.mode == PlaybackRequest::Mode::Backward) {
      m_finishedGeneration = job.generation;
      lock.unlock();
      if (!m_notified.exchange(true)) m_framesReady();
      lock.lock();
    }
  }
}

bool PlaybackWorker::finished(quint64 generation) {
  std::lock_guard lock(m_mutex);
  dropOlderThan(generation);
  return m_finishedGeneration == generation && m_queue.empty();
}

bool PlaybackWorker::cancelled() {
  std::lock_guard lock(m_mutex);
  return m_quit || m_hasRequest;
}

void PlaybackWorker::execute(const PlaybackRequest& job) {
  if (job.mode == PlaybackRequest::Mode::Idle || !job.asset) return;
  if (job.asset != m_openAsset) {
    m_openAsset = job.asset;
    // Recordings carry several slices per frame: slice threads decode one frame on several cores at once,
    // which shortens a seek; frame threads would lengthen it.
    VideoDecoder::Options options;
    options.threadCount = std::clamp(QThread::idealThreadCount(), 1, 4);
    const Result<void> opened = m_decoder.open(*job.asset, options);
    m_openFailed = !opened.ok();
    if (m_openFailed)
      qCWarning(lcMediaPlayer).noquote()
          << "cannot play" << job.asset->path() << ":" << opened.error().message;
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
  if (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P)
    return scalePlanar(frame, size);
  return scaleOther(frame, size);
}

QImage PlaybackWorker::scalePlanar(const AVFrame& frame, QSize size) {
  // libyuv's bilinear scaler and converter take about half the time of libswscale's for the 4:2:0 frames
  // of recordings, and leave the other core free.
  const libyuv::YuvConstants* matrix = &libyuv::kYuvI601Constants;
  if (frame.format == AV_PIX_FMT_YUVJ420P || frame.color_range == AVCOL_RANGE_JPEG) {
    matrix = &libyuv::kYuvJPEGConstants;
  } else if (frame.colorspace == AVCOL_SPC_BT709) {
    matrix = &libyuv::kYuvH709Constants;
  }
  const uint8_t* planes[3] = {frame.data[0], frame.data[1], frame.data[2]};
  int strides[3] = {frame.linesize[0], frame.linesize[1], frame.linesize[2]};
  if (size != QSize(frame.width, frame.height)) {
    const int chromaWidth = (size.width() + 1) / 2;
    const int chromaHeight = (size.height() + 1) / 2;
    const size_t luma = size_t(size.width()) * size_t(size.height());
    const size_t chroma = size_t(chromaWidth) * size_t(chromaHeight);
    m_scaled.resize(luma + 2 * chroma);
    uint8_t* y = m_scaled.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + chroma;
    if (libyuv::I420Scale(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1], frame.data[2],
                          frame.linesize[2], frame.width, frame.height, y, size.width(), u, chromaWidth, v,
                          chromaWidth, size.width(), size.height(), libyuv::kFilterBilinear) != 0) {
      return {};
    }
    planes[0] = y;
    planes[1] = u;
    planes[2] = v;
    strides[0] = size.width();
    strides[1] = strides[2] = chromaWidth;
  }
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return {};
  if (libyuv::I420ToARGBMatrix(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                               image.bits(), int(image.bytesPerLine()), matrix, size.width(),
                               size.height()) != 0) {
    return {};
  }
  return image;
}

QImage PlaybackWorker::scaleOther(const AVFrame& frame, QSize size) {
  const ScalerKey key{frame.width, frame.height, frame.format, frame.colorspace, frame.color_range, size};
  if (!m_scaler || !(key == m_scalerKey)) {
    sws_freeContext(m_scaler);
    m_scaler = sws_alloc_context();
    if (!m_scaler) return {};
    av_opt_set_int(m_scaler, "srcw", frame.width, 0);
    av_opt_set_int(m_scaler, "srch", frame.height, 0);
    av_opt_set_int(m_scaler, "src_format", frame.format, 0);
    av_opt_set_int(m_scaler, "dstw", size.width(), 0);
    av_opt_set_int(m_scaler, "dsth", size.height(), 0);
    av_opt_set_int(m_scaler, "dst_format", AV_PIX_FMT_RGB32, 0);
    av_opt_set_int(m_scaler, "sws_flags", SWS_BILINEAR, 0);
    if (sws_init_context(m_scaler, nullptr, nullptr) < 0) {
      sws_freeContext(m_scaler);
      m_scaler = nullptr;
      return {};
    }
    const int* coefficients =
        sws_getCoefficients(frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace);
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(m_scaler, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    m_scalerKey = key;
  }
  // The converter's vector code may write a little past the end of a row: it draws into rows with room to
  // spare, and the picture shows them at the requested width without a copy.
  const int stride = ((size.width() + 63) / 64 * 64 + 64) * 4;
  const size_t bytes = size_t(stride) * size_t(size.height() + 2);
  auto* memory = static_cast<uchar*>(av_malloc(bytes));
  if (!memory) return {};
  AvFramePtr target = makeFrame();
  target->width = size.width();
  target->height = size.height();
  target->format = AV_PIX_FMT_RGB32;
  target->data[0] = memory;
  target->linesize[0] = stride;
  target->buf[0] = av_buffer_create(
      memory, bytes, [](void*, uint8_t*) {}, nullptr, 0);
  if (!target->buf[0] || sws_scale_frame(m_scaler, target.get(), &frame) < 0) {
    av_free(memory);
    return {};
  }
  target.reset();
  return QImage(
      memory, size.width(), size.height(), stride, QImage::Format_RGB32, [](void* data) { av_free(data); },
      memory);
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
    // A still picture overtaken by a newer request is still handed over: while seeks come faster than
    // pictures can be made (a slider dragged), the screen then follows them instead of waiting for the last.
    const bool stillOvertaken = job.mode == PlaybackRequest::Mode::Still && m_queue.size() < kQueueCapacity;
    if (m_quit || (m_hasRequest && !stillOvertaken)) return false;
    m_queue.push_back(std::move(ready));
  }
  if (!m_notified.exchange(true)) m_framesReady();
  return true;
}

}  // namespace platform::media
