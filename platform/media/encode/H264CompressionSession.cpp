#include "platform/media/encode/H264CompressionSession.h"

#include "platform/media/encode/SampleMemory.h"
#include "platform/media/encode/SmallPages.h"

extern "C" {
#include <x264.h>
}

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

namespace platform::media {
namespace {

struct EncoderDeleter {
  void operator()(x264_t* encoder) const { x264_encoder_close(encoder); }
};
using EncoderPtr = std::unique_ptr<x264_t, EncoderDeleter>;

// The nominal rate the encoder's rate control works at; capture times are kept as given.
constexpr int kNominalFrameRate = 60;
// Slice threads of one frame: one per 540 rows, at most 4. Each thread more costs CPU for handing out
// and collecting its slice (measured at 1920x1080: four threads a tenth more than two, two a little
// more than one); two at 1080 rows are what keeps 60 frames a second on two cores shared with busy
// processes.
int encoderThreadsForHeight(int height) { return std::clamp(height / 540, 1, 4); }

struct Job {
  std::shared_ptr<const PixelBuffer> frame;  // null: a request to complete frames
  MediaTime presentationTime;
  MediaTime duration;
  bool forceKeyFrame = false;
  std::shared_ptr<std::promise<void>> done;
};

struct Timing {
  MediaTime presentationTime;
  MediaTime duration;
};

}  // namespace

struct H264CompressionSession::Private {
  H264SessionSettings settings;
  OutputHandler handler;
  EncoderPtr encoder;
  std::shared_ptr<const VideoFormatDescription> format;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  bool stopping = false;
  std::thread thread;

  std::map<int64_t, Timing> timings;  // by the running frame number handed to x264
  int64_t nextFrameNumber = 0;
  std::atomic<uint64_t> encoded{0};
  std::atomic<uint64_t> dropped{0};
  SampleMemory sampleMemory;  // used on the session's thread only

  void run();
  void encode(const Job& job);
  void drainDelayedFrames();
  void deliver(x264_nal_t* nals, int nalCount, int frameSize, const x264_picture_t& output);
};

void H264CompressionSession::Private::run() {
  pthread_setname_np(pthread_self(), "korva-h264");
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (jobs.empty()) {
        break;  // stopping, and every queued frame is done
      }
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    if (job.frame) {
      encode(job);
    } else {
      drainDelayedFrames();
      job.done->set_value();
    }
  }
  drainDelayedFrames();
}

void H264CompressionSession::Private::encode(const Job& job) {
  const PixelBuffer& frame = *job.frame;
  if (frame.format() != PixelFormat::Nv12 || frame.width() != settings.width ||
      frame.height() != settings.height) {
    dropped.fetch_add(1);
    return;
  }
  x264_picture_t input;
  x264_picture_init(&input);
  input.img.i_csp = X264_CSP_NV12;
  input.img.i_plane = 2;
  for (int plane = 0; plane < 2; ++plane) {
    // x264 only reads the input picture.
    input.img.plane[plane] = const_cast<uint8_t*>(frame.plane(plane));
    input.img.i_stride[plane] = frame.stride(plane);
  }
  input.i_type = job.forceKeyFrame ? X264_TYPE_IDR : X264_TYPE_AUTO;
  input.i_pts = nextFrameNumber++;
  timings[input.i_pts] = Timing{job.presentationTime, job.duration};

  x264_picture_t output;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  const int frameSize = x264_encoder_encode(encoder.get(), &nals, &nalCount, &input, &output);
  if (frameSize < 0) {
    timings.erase(input.i_pts);
    dropped.fetch_add(1);
    return;
  }
  if (frameSize > 0) {
    deliver(nals, nalCount, frameSize, output);
  }
}

void H264CompressionSession::Private::drainDelayedFrames() {
  while (x264_encoder_delayed_frames(encoder.get()) > 0) {
    x264_picture_t output;
    x264_nal_t* nals = nullptr;
    int nalCount = 0;
    const int frameSize = x264_encoder_encode(encoder.get(), &nals, &nalCount, nullptr, &output);
    if (frameSize < 0) {
      break;
    }
    if (frameSize > 0) {
      deliver(nals, nalCount, frameSize, output);
    }
  }
  // Frames x264 gave up on never come back; forget their times.
  dropped.fetch_add(timings.size());
  timings.clear();
}

void H264CompressionSession::Private::deliver(x264_nal_t* nals, int nalCount, int frameSize,
                                              const x264_picture_t& output) {
  const auto timing = timings.find(output.i_pts);
  if (timing == timings.end() || nalCount < 1) {
    return;
  }
  EncodedSample sample;
  // x264 lays the NAL units of one frame out back to back.
  sample.data = sampleMemory.copy(nals[0].p_payload, static_cast<size_t>(frameSize), &sample.storage);
  sample.presentationTime = timing->second.presentationTime;
  sample.duration = timing->second.duration;
  sample.keyFrame = output.b_keyframe != 0;
  sample.format = format;
  timings.erase(timing);
  encoded.fetch_add(1);
  if (handler) {
    handler(sample);
  }
}

Result<std::unique_ptr<H264CompressionSession>> H264CompressionSession::create(
    const H264SessionSettings& settings, OutputHandler handler) {
  if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 || settings.height % 2 != 0) {
    return Error{QStringLiteral("The picture size %1 x %2 is not a positive even size.")
                     .arg(settings.width)
                     .arg(settings.height)};
  }
  if (settings.inputPixelFormat && *settings.inputPixelFormat != PixelFormat::Nv12) {
    return Error{QStringLiteral("The encoder takes NV12 pictures only.")};
  }
  x264_param_t param;
  // Intra-only at the capture's bit rates: the fastest preset keeps 1280x720 at 60 frames a second
  // within one core; zero latency means no frame is held back for look-ahead.
  if (x264_param_default_preset(&param, "ultrafast", "zerolatency") < 0) {
    return Error{QStringLiteral("The encoder preset is not available.")};
  }
  param.i_width = settings.width;
  param.i_height = settings.height;
  param.i_csp = X264_CSP_NV12;
  param.i_fps_num = kNominalFrameRate;
  param.i_fps_den = 1;
  param.i_timebase_num = 1;
  param.i_timebase_den = kNominalFrameRate;
  param.b_vfr_input = 0;
  // Each frame is cut into slices that x264 encodes side by side: no frame waits for another, so the
  // latency stays one frame, and at 1920x1080 one thread alone cannot keep 60 frames a second on a busy
  // machine.
  param.i_threads = encoderThreadsForHeight(settings.height);
  param.b_sliced_threads = param.i_threads > 1 ? 1 : 0;
  // The rate control's look at each frame (a quarter-size picture) is done on the session's thread
  // before the slices start; spread over the slice threads it costs more than it takes.
  param.i_lookahead_threads = 1;
  param.b_repeat_headers = 0;
  param.b_annexb = 1;
  param.i_log_level = X264_LOG_ERROR;
  param.vui.b_fullrange = 0;
  param.vui.i_colorprim = 6;  // SMPTE 170M, the matrix the converter uses
  param.vui.i_transfer = 6;
  param.vui.i_colmatrix = 6;

  int keyInterval = 0;
  if (settings.maxKeyFrameInterval && *settings.maxKeyFrameInterval > 0) {
    keyInterval = *settings.maxKeyFrameInterval;
  }
  if (settings.maxKeyFrameIntervalDuration && *settings.maxKeyFrameIntervalDuration > 0) {
    const int byDuration =
        std::max(1, static_cast<int>(std::lround(*settings.maxKeyFrameIntervalDuration * kNominalFrameRate)));
    keyInterval = keyInterval > 0 ? std::min(keyInterval, byDuration) : byDuration;
  }
  if (keyInterval > 0) {
    param.i_keyint_max = keyInterval;
    param.i_keyint_min = std::min(param.i_keyint_min, keyInterval);
    if (keyInterval == 1) {
      param.i_bframe = 0;
      param.i_keyint_min = 1;
    }
  }
  if (settings.averageBitRate && *settings.averageBitRate > 0) {
    const int kilobits = std::max(1, *settings.averageBitRate / 1000);
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = kilobits;
    // Without a cap, single noisy frames can grow many times the average; two frames' worth bounds them,
    // so the memory of a full ring stays predictable.
    param.rc.i_vbv_max_bitrate = kilobits;
    param.rc.i_vbv_buffer_size = std::max(1, kilobits * 2 / kNominalFrameRate);
  }

  keepSmallPages();
  EncoderPtr encoder(x264_encoder_open(&param));
  if (!encoder) {
    return Error{QStringLiteral("The H.264 encoder could not be opened for %1 x %2.")
                     .arg(settings.width)
                     .arg(settings.height)};
  }
  auto format = std::make_shared<VideoFormatDescription>();
  format->width = settings.width;
  format->height = settings.height;
  x264_nal_t* headers = nullptr;
  int headerCount = 0;
  if (x264_encoder_headers(encoder.get(), &headers, &headerCount) < 0) {
    return Error{QStringLiteral("The H.264 encoder gave no parameter sets.")};
  }
  for (int i = 0; i < headerCount; ++i) {
    if (headers[i].i_type == NAL_SPS || headers[i].i_type == NAL_PPS) {
      format->codecConfiguration.append(reinterpret_cast<const char*>(headers[i].p_payload),
                                        headers[i].i_payload);
    }
  }

  auto d = std::make_unique<Private>();
  d->settings = settings;
  d->handler = std::move(handler);
  d->encoder = std::move(encoder);
  d->format = std::move(format);
  Private* raw = d.get();
  d->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<H264CompressionSession>(new H264CompressionSession(std::move(d)));
}

H264CompressionSession::H264CompressionSession(std::unique_ptr<Private> d) : d(std::move(d)) {}

H264CompressionSession::~H264CompressionSession() {
  {
    std::lock_guard lock(d->mutex);
    d->stopping = true;
  }
  d->wake.notify_all();
  if (d->thread.joinable()) {
    d->thread.join();
  }
}

void H264CompressionSession::encodeFrame(std::shared_ptr<const PixelBuffer> frame, MediaTime presentationTime,
                                         MediaTime duration, bool forceKeyFrame) {
  if (!frame) {
    return;
  }
  {
    std::lock_guard lock(d->mutex);
    if (d->stopping || static_cast<int>(d->jobs.size()) >= kMaxWaitingFrames) {
      d->dropped.fetch_add(1);
      return;
    }
    d->jobs.push_back(Job{std::move(frame), presentationTime, duration, forceKeyFrame, nullptr});
  }
  d->wake.notify_one();
}

void H264CompressionSession::completeFrames() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  {
    std::lock_guard lock(d->mutex);
    if (d->stopping) {
      return;
    }
    d->jobs.push_back(Job{nullptr, {}, {}, false, done});
  }
  d->wake.notify_one();
  finished.wait();
}

const H264SessionSettings& H264CompressionSession::settings() const { return d->settings; }
std::shared_ptr<const VideoFormatDescription> H264CompressionSession::formatDescription() const {
  return d->format;
}
uint64_t H264CompressionSession::encodedFrameCount() const { return d->encoded.load(); }
uint64_t H264CompressionSession::droppedFrameCount() const { return d->dropped.load(); }

}  // namespace platform::media
