#include "platform/gif/GifImageDestination.h"

#include "platform/gif/GifFileWriter.h"
#include "platform/gif/GifFrameDiffer.h"
#include "platform/gif/GifQuantizer.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::gif {

namespace {

// Frame n is cut out once frames up to n - kReportLag are quantised, with their reports applied. Measured
// against reports applied as they came (two workers): the same bytes and similarity within the runs'
// spread on desktop, interface and camera-like footage; a longer lag draws the owed pixels later, a
// shorter one leaves the workers idle.
constexpr std::size_t kReportLag = 4;

}  // namespace

// Frames pass through three stages: the differ on the producer's thread (it needs frames in order),
// the quantiser on a pool of workers (frames side by side), and the file writer, run by whichever
// worker finishes the frame that is next in line.
class GifImageDestination::Impl {
 public:
  Impl(const QString& path, const GifOptions& options) : m_options(options), m_writer(path) {
    int threads = options.threads;
    if (threads <= 0) {
      threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    }
    m_maxPending = static_cast<std::size_t>(threads) * 2 + 1;
    for (int i = 0; i < threads; ++i) {
      m_workers.emplace_back([this] { work(); });
    }
  }

  ~Impl() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_published.notify_all();
    for (auto& worker : m_workers) {
      worker.join();
    }
  }

  void setProperties(const GifFileProperties& properties) {
    std::lock_guard lock(m_mutex);
    if (!m_differ) {
      m_file = properties;
    }
  }

  bool addImage(const QImage& image, const GifFrameProperties& properties) {
    if (image.isNull() || m_finalized) {
      return false;
    }
    if (!m_differ) {
      m_canvas = image.size();
      m_differ.emplace(m_canvas, m_options.optimizeFrames, m_options.unchangedTolerance,
                       m_options.remapOverCanvas, m_options.hueTolerance);
      GifFileProperties file;
      {
        std::lock_guard lock(m_mutex);
        file = m_file;
      }
      std::lock_guard writeLock(m_writeMutex);
      if (!m_writer.begin(m_canvas, std::clamp(file.loopCount, 0, 65535))) {
        std::lock_guard lock(m_mutex);
        fail(m_writer.error());
      }
    }
    {
      std::lock_guard lock(m_mutex);
      if (m_failed) {
        return false;
      }
    }
    const QImage sized = image.size() == m_canvas
                             ? image
                             : image.scaled(m_canvas, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Delays are whole hundredths in the file; round the running total so the clip keeps its length.
    m_elapsed += std::max(0.0, properties.delayTime);
    const long long end = std::llround(m_elapsed * 100.0);
    const int delay = static_cast<int>(std::clamp(end - m_writtenHundredths, 0LL, 65535LL));
    m_writtenHundredths += delay;
    // The newest picture is held back until the next one comes: the last one is worked out only once
    // every frame before it is, see finalize.
    if (m_held) {
      submit(m_held->image, m_held->delay, false);
    }
    m_held = Held{sized, delay};
    return true;
  }

  platform::Result<std::size_t> finalize() {
    if (m_finalized) {
      return Error{QStringLiteral("The GIF was already finished")};
    }
    m_finalized = true;
    if (m_held) {
      // Pixels a frame drew in a wrong colour are drawn again by a later one, but only once a worker has
      // compressed the frame (see kReportLag). The last frame is therefore cut out once all the others are
      // done, so it draws every pixel still owed, and it is drawn without trading colours for bytes: the
      // picture the clip ends on is right everywhere.
      {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_written == m_submitted || m_failed; });
      }
      submit(m_held->image, m_held->delay, true);
      m_held.reset();
    }
    {
      std::unique_lock lock(m_mutex);
      m_done.wait(lock, [this] { return m_written == m_submitted || m_failed; });
    }
    std::lock_guard writeLock(m_writeMutex);
    std::lock_guard lock(m_mutex);
    if (m_submitted == 0 && !m_failed) {
      return Error{QStringLiteral("The GIF has no frames")};
    }
    if (!m_writer.error().isEmpty() || !m_error.isEmpty() || !m_writer.commit()) {
      return Error{!m_error.isEmpty() ? m_error : m_writer.error()};
    }
    return m_written;
  }

 private:
  struct Job {
    std::size_t index = 0;
    GifRgbaFrame frame;
    bool publishesPalette = false;             // the first frame of its picture: others may reuse its colours
    std::optional<std::size_t> samePictureAs;  // an earlier frame of the same picture
  };

  // Cuts out what `picture` changes and queues it for the workers; waits while too many frames are pending.
  void submit(const QImage& picture, int delay, bool last) {
    // The workers' reports (pixels to draw again, colours the canvas kept) are applied at a fixed lag, in
    // frame order, whatever the number of workers and however fast each is: the same frames make the same
    // file. The last frame applies every report.
    const std::size_t index = m_submitted;
    const std::size_t reportsBefore = last ? index : (index >= kReportLag ? index - kReportLag + 1 : 0);
    std::map<std::size_t, Reports> due;
    {
      std::unique_lock lock(m_mutex);
      m_reported.wait(lock, [&] { return m_reportedBefore >= reportsBefore || m_failed; });
      due.insert(std::make_move_iterator(m_reports.begin()),
                 std::make_move_iterator(m_reports.lower_bound(reportsBefore)));
      m_reports.erase(m_reports.begin(), m_reports.lower_bound(reportsBefore));
    }
    for (auto& [frameIndex, reports] : due) {
      m_differ->keptLater(frameIndex, reports.kept);
      m_differ->redrawLater(reports.misdrawn);
    }
    GifRgbaFrame frame = m_differ->next(picture, delay);
    if (last) {
      frame.lasting = true;  // what the clip ends on stays on show
    }
    // A picture shown before (a Ping-Pong's way back) may reuse the colours found for it then.
    Job job;
    job.index = index;
    job.frame = std::move(frame);
    const bool drawsSomething = job.frame.rect.width() * job.frame.rect.height() > 1;
    if (drawsSomething) {
      const auto [it, isNew] = m_firstWithPicture.try_emplace(pictureHash(picture), job.index);
      if (isNew) {
        job.publishesPalette = true;
      } else if (!last) {
        job.samePictureAs = it->second;
      }
    }

    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_queue.size() + m_busy < m_maxPending || m_failed; });
    ++m_submitted;
    m_queue.push_back(std::move(job));
    lock.unlock();
    m_wake.notify_one();
  }

  static std::uint64_t pictureHash(const QImage& image) {
    std::uint64_t hash = 0x9e3779b97f4a7c15ULL ^ static_cast<std::uint64_t>(image.width()) << 32 ^
                         static_cast<std::uint64_t>(image.height()) ^
                         static_cast<std::uint64_t>(image.format());
    const auto rowBytes =
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.depth() / 8);
    for (int y = 0; y < image.height(); ++y) {
      const uchar* row = image.constScanLine(y);
      std::size_t i = 0;
      for (; i + 8 <= rowBytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + i, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccdULL;
        hash ^= hash >> 32;
      }
      for (; i < rowBytes; ++i) {
        hash = (hash ^ row[i]) * 0xc4ceb9fe1a85ec53ULL;
      }
    }
    return hash;
  }

  void work() {
    useOneQuantizerThread();
    const GifQuantizer quantizer(m_options.dithering, m_options.speed, m_options.maximumQuality,
                                 m_options.lossiness);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        if (m_stopping) {
          return;
        }
        job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
      }
      // The earlier frame of the same picture was taken before this one: wait for its colours.
      std::shared_ptr<const GifPalette> reuse;
      if (job.samePictureAs) {
        std::unique_lock lock(m_mutex);
        m_published.wait(lock,
                         [&] { return m_palettes.count(*job.samePictureAs) > 0 || m_failed || m_stopping; });
        const auto it = m_palettes.find(*job.samePictureAs);
        if (it != m_palettes.end()) {
          reuse = it->second;
        }
      }
      auto made = job.publishesPalette ? std::make_shared<GifPalette>() : nullptr;
      platform::Result<GifIndexedFrame> indexed = quantizer.quantize(job.frame, reuse.get(), made.get());
      job.frame = {};
      if (job.publishesPalette) {
        {
          std::lock_guard lock(m_mutex);
          m_palettes.emplace(job.index, indexed ? std::move(made) : std::make_shared<GifPalette>());
        }
        m_published.notify_all();
      }
      Reports reports;
      if (indexed) {
        reports.misdrawn = std::move(indexed->misdrawn);
        reports.kept = std::move(indexed->kept);
        indexed->misdrawn = {};
        indexed->kept = {};
      }
      {
        std::lock_guard lock(m_mutex);
        m_reports.emplace(job.index, std::move(reports));
        while (m_reports.count(m_reportedBefore) > 0) {
          ++m_reportedBefore;
        }
        --m_busy;
        if (!indexed) {
          fail(indexed.error().message);
        } else {
          m_ready.emplace(job.index, std::move(*indexed));
        }
      }
      m_room.notify_all();
      m_reported.notify_all();
      writeReadyFrames();
    }
  }

  // Writes every frame that is next in line. One writer at a time; the others move on.
  void writeReadyFrames() {
    std::unique_lock writeLock(m_writeMutex, std::try_to_lock);
    while (writeLock.owns_lock()) {
      for (;;) {
        GifIndexedFrame frame;
        {
          std::lock_guard lock(m_mutex);
          auto it = m_ready.find(m_written);
          if (it == m_ready.end() || m_failed) {
            break;
          }
          frame = std::move(it->second);
          m_ready.erase(it);
        }
        const bool ok = m_writer.writeFrame(frame);
        {
          std::lock_guard lock(m_mutex);
          if (!ok) {
            fail(m_writer.error());
          } else {
            ++m_written;
          }
        }
        m_done.notify_all();
      }
      writeLock.unlock();
      // A frame may have become ready while we were letting go: look once more.
      std::lock_guard lock(m_mutex);
      if (m_failed || m_ready.find(m_written) == m_ready.end()) {
        break;
      }
      writeLock = std::unique_lock(m_writeMutex, std::try_to_lock);
    }
    m_done.notify_all();
  }

  // With m_mutex held.
  void fail(const QString& error) {
    if (!m_failed) {
      m_failed = true;
      m_error = error;
    }
    m_done.notify_all();
    m_room.notify_all();
    m_published.notify_all();
    m_reported.notify_all();
  }

  const GifOptions m_options;
  GifFileWriter m_writer;  // guarded by m_writeMutex
  std::mutex m_writeMutex;

  // Producer side (one thread at a time).
  std::optional<GifFrameDiffer> m_differ;
  QSize m_canvas;
  std::unordered_map<std::uint64_t, std::size_t> m_firstWithPicture;  // picture hash -> frame index
  struct Held {
    QImage image;  // at the canvas size
    int delay = 0;
  };
  std::optional<Held> m_held;  // the newest picture, not yet cut out
  double m_elapsed = 0.0;
  long long m_writtenHundredths = 0;
  bool m_finalized = false;

  std::mutex m_mutex;
  std::condition_variable m_wake;       // work for the workers
  std::condition_variable m_room;       // room in the queue for the producer
  std::condition_variable m_done;       // frames written
  std::condition_variable m_published;  // colours of a picture's first frame published
  std::condition_variable m_reported;   // a frame's reports are in
  struct Reports {
    std::vector<QPoint> misdrawn;
    std::vector<std::pair<QPoint, std::array<std::uint8_t, 4>>> kept;
  };
  std::map<std::size_t, Reports> m_reports;  // by frame index, until the differ takes them
  std::size_t m_reportedBefore = 0;          // every frame before this one has reported
  std::map<std::size_t, std::shared_ptr<const GifPalette>> m_palettes;  // by frame index
  GifFileProperties m_file;
  std::deque<Job> m_queue;
  std::map<std::size_t, GifIndexedFrame> m_ready;
  std::size_t m_submitted = 0;
  std::size_t m_written = 0;
  std::size_t m_busy = 0;
  std::size_t m_maxPending = 3;
  bool m_stopping = false;
  bool m_failed = false;
  QString m_error;
  std::vector<std::thread> m_workers;
};

GifImageDestination::GifImageDestination(const QString& path, std::size_t expectedCount,
                                         const GifOptions& options)
    : m_impl(std::make_unique<Impl>(path, options)) {
  (void)expectedCount;  // frames are counted as they come; the file needs no count up front
}

GifImageDestination::~GifImageDestination() = default;

void GifImageDestination::setProperties(const GifFileProperties& properties) {
  m_impl->setProperties(properties);
}

bool GifImageDestination::addImage(const QImage& image, const GifFrameProperties& properties) {
  return m_impl->addImage(image, properties);
}

platform::Result<std::size_t> GifImageDestination::finalize() { return m_impl->finalize(); }

}  // namespace platform::gif
