#include "platform/capture/X11ScreenStream.h"

#include "platform/capture/CaptureLogging.h"
#include "platform/capture/PointerOverlay.h"
#include "platform/capture/SpareRelease.h"
#include "platform/capture/ThreadLatency.h"
#include "platform/capture/XcbHandles.h"

#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <libyuv/scale_argb.h>

#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::capture {
namespace {

using Clock = std::chrono::steady_clock;

// A System V shared-memory segment attached to us and to the X server. The X server lets go of it at
// detachFromServer(); our mapping lasts until the object is gone, so a frame still being read
// elsewhere stays valid after the stream has stopped.
class ShmSegment {
 public:
  ~ShmSegment() {
    detachFromServer();
    if (m_address) {
      shmdt(m_address);
    }
  }

  bool attach(xcb_connection_t* connection, size_t size) {
    m_connection = connection;
    m_id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (m_id < 0) {
      return false;
    }
    void* address = shmat(m_id, nullptr, 0);
    // Marked for removal at once: the segment goes away with the last detach, also after a crash.
    shmctl(m_id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
      m_id = -1;
      return false;
    }
    m_address = static_cast<uint8_t*>(address);
    m_segment = xcb_generate_id(connection);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_shm_attach_checked(connection, m_segment, static_cast<uint32_t>(m_id), 0)));
    if (error) {
      shmdt(m_address);
      m_address = nullptr;
      return false;
    }
    m_attached = true;
    return true;
  }

  // Call before the connection closes.
  void detachFromServer() {
    if (m_attached) {
      xcb_shm_detach(m_connection, m_segment);
      xcb_flush(m_connection);
      m_attached = false;
    }
  }

  xcb_shm_seg_t segment() const { return m_segment; }
  uint8_t* data() const { return m_address; }

  // Set while a frame grabbed into the segment is held by its consumer.
  std::atomic<bool> inUse{false};

 private:
  xcb_connection_t* m_connection = nullptr;
  int m_id = -1;
  uint8_t* m_address = nullptr;
  xcb_shm_seg_t m_segment = 0;
  bool m_attached = false;
};

// Segments grabbed into in turn. A frame of 1920x1080 takes 8 MB, and the converter is done with one within
// a millisecond or two of a frame's time, so one segment is made at the start and kept: a grab that finds
// it still held waits a little for the converter (kMaxWaitForSegment of a frame's time) instead of taking
// more memory. Only when the converter is later than that is another made, up to kMaxSegments, and such a
// one goes again once a second of grabs in a row has left a segment idle, so a burst (a late conversion,
// the start-up) does not leave its slack resident for the rest of the recording.
constexpr size_t kKeptSegments = 1;
constexpr double kMaxWaitForSegment = 0.5;
constexpr size_t kMaxSegments = 4;
// Scaled pictures are handed on like segments, but a grab never waits for one, so two are kept.
constexpr size_t kKeptScaledPictures = 2;

// A frame brought to the size in points, handed on like a segment.
struct ScaledPicture {
  std::vector<uint8_t> pixels;
  std::atomic<bool> inUse{false};
};

// What a pool does before it lets an idle item go: the X server forgets a segment on the grab's own
// connection, so it never writes into memory that is gone.
void prepareToLetGo(ShmSegment& segment) { segment.detachFromServer(); }
void prepareToLetGo(ScaledPicture&) {}

// One of `pool` that no consumer holds, marked as held; when all are held, a new one from `make` (null
// when it cannot be made) while the pool has fewer than kMaxSegments; else null. When `spare` says a pool
// larger than `kept` has had room to spare for long enough, one idle item goes. Only the grab
// thread takes items; consumers only give them back, so an item seen idle here stays idle.
template <typename T, typename Make>
std::shared_ptr<T> takeFree(std::vector<std::shared_ptr<T>>& pool, size_t kept, SpareRelease& spare,
                            Make make) {
  std::shared_ptr<T> taken;
  size_t idleBeside = 0;
  for (const auto& candidate : pool) {
    bool expected = false;
    if (!taken && candidate->inUse.compare_exchange_strong(expected, true)) {
      taken = candidate;
    } else if (taken && !candidate->inUse.load()) {
      ++idleBeside;
    }
  }
  if (taken) {
    if (pool.size() > kept && spare.shouldRelease(idleBeside)) {
      const auto idle = std::find_if(pool.rbegin(), pool.rend(), [&](const std::shared_ptr<T>& item) {
        return item != taken && !item->inUse.load();
      });
      if (idle != pool.rend()) {
        prepareToLetGo(**idle);
        pool.erase(std::next(idle).base());
      }
    }
    return taken;
  }
  spare.reset();
  if (pool.size() >= kMaxSegments) {
    return nullptr;
  }
  std::shared_ptr<T> made = make();
  if (made) {
    made->inUse = true;
    pool.push_back(made);
  }
  return made;
}

// Tells the grab thread that a consumer gave an item back.
struct ReleaseSignal {
  std::mutex mutex;
  std::condition_variable released;
};

// Keeps `item` held until the last copy of the result is gone.
template <typename T>
std::shared_ptr<const void> holdUntilReleased(const std::shared_ptr<T>& item, const void* data,
                                              std::shared_ptr<ReleaseSignal> signal = nullptr) {
  return std::shared_ptr<const void>(data, [item, signal](const void*) {
    if (!signal) {
      item->inUse = false;
      return;
    }
    {
      // Set under the lock, so a grab thread that has just seen it held cannot miss the wake-up.
      std::lock_guard lock(signal->mutex);
      item->inUse = false;
    }
    signal->released.notify_all();
  });
}

struct Click {
  QPoint position;  // root coordinates
  Clock::time_point time;
};

}  // namespace

struct X11ScreenStream::Private {
  QString displayName;
  int screenNumber = 0;
  QRect pixelFrame;
  double scaleFactor = 1.0;
  // The size frames are handed on at (the crop in points); the grab (settings.crop) is in pixels.
  QSize outputSize;
  std::vector<std::shared_ptr<ScaledPicture>> scaledPictures;  // grown on the grab thread
  SpareRelease spareScaledPictures;

  StreamSettings settings;
  FrameHandler handler;
  XcbConnectionPtr connection;
  xcb_window_t root = 0;
  size_t segmentBytes = 0;
  std::vector<std::shared_ptr<ShmSegment>> segments;  // grown and shrunk on the grab thread
  SpareRelease spareSegments;
  std::shared_ptr<ReleaseSignal> segmentReleased = std::make_shared<ReleaseSignal>();
  bool useShm = false;
  bool cursorAvailable = false;
  uint8_t inputOpcode = 0;
  std::deque<Click> clicks;

  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::atomic<uint64_t> missed{0};

  bool open(QString* error);
  std::shared_ptr<ShmSegment> makeSegment();
  std::shared_ptr<ScaledPicture> makeScaledPicture();
  void run();
  // A frame of the crop; false with `busy` set when every segment is still held by the consumer.
  bool grab(media::ImageView* frame, bool* busy, xcb_xfixes_get_cursor_image_cookie_t* cursorCookie);
  // Waits until the consumer has given back a segment, or `until`.
  void waitForIdleSegment(Clock::time_point until);
  void collectClicks();
  void drawPointer(QImage& frame, xcb_xfixes_get_cursor_image_cookie_t* cursorCookie);
  void releaseSegments();
};

bool X11ScreenStream::Private::open(QString* error) {
  int preferred = 0;
  connection = connectToDisplay(displayName, &preferred, error);
  if (!connection) {
    return false;
  }
  xcb_connection_t* c = connection.get();
  xcb_screen_t* screen = screenAt(c, screenNumber);
  if (!screen) {
    *error = QStringLiteral("The display to record is no longer attached.");
    return false;
  }
  if (screen->root_depth != 24 && screen->root_depth != 32) {
    *error = QStringLiteral("Screens of colour depth %1 cannot be recorded.").arg(screen->root_depth);
    return false;
  }
  root = screen->root;
  const QRect bounds(0, 0, screen->width_in_pixels, screen->height_in_pixels);
  settings.crop = settings.crop.intersected(bounds);
  if (settings.crop.width() < 2 || settings.crop.height() < 2) {
    *error = QStringLiteral("The area to record does not lie on the display.");
    return false;
  }
  outputSize = settings.crop.size();
  if (scaleFactor != 1.0) {
    outputSize = QSize(std::max(2, static_cast<int>(std::lround(settings.crop.width() / scaleFactor))),
                       std::max(2, static_cast<int>(std::lround(settings.crop.height() / scaleFactor))));
  }
  scaledPictures.clear();

  XcbReply<xcb_shm_query_version_reply_t> shmVersion(
      xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  // A page more than the picture: converters read whole blocks past the last row's end.
  segmentBytes =
      static_cast<size_t>(settings.crop.width()) * static_cast<size_t>(settings.crop.height()) * 4 + 4096;
  useShm = shmVersion != nullptr;
  spareSegments.reset();
  spareScaledPictures.reset();
  for (size_t i = 0; useShm && i < kKeptSegments; ++i) {
    std::shared_ptr<ShmSegment> segment = makeSegment();
    useShm = segment != nullptr;
    if (segment) {
      segments.push_back(std::move(segment));
    }
  }
  if (!useShm) {
    releaseSegments();
    qCInfo(lcCapture) << "Shared memory is not available; frames are copied through the X connection.";
  }

  if (settings.capturesCursor) {
    XcbReply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    cursorAvailable = version != nullptr;
    if (!cursorAvailable) {
      qCWarning(lcCapture) << "The X server cannot report the pointer image; frames are recorded without it.";
    }
  }
  if (settings.capturesMouseClicks) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    XcbReply<xcb_input_xi_query_version_reply_t> version(
        extension && extension->present
            ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), nullptr)
            : nullptr);
    if (version && version->major_version >= 2) {
      inputOpcode = extension->major_opcode;
      struct {
        xcb_input_event_mask_t header;
        uint32_t bits;
      } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
      xcb_input_xi_select_events(c, root, 1, &mask.header);
    } else {
      qCWarning(lcCapture) << "The X server reports no pointer buttons; clicks are recorded without rings.";
    }
  }
  xcb_flush(c);
  return true;
}

std::shared_ptr<ShmSegment> X11ScreenStream::Private::makeSegment() {
  auto segment = std::make_shared<ShmSegment>();
  if (!segment->attach(connection.get(), segmentBytes)) {
    return nullptr;
  }
  return segment;
}

std::shared_ptr<ScaledPicture> X11ScreenStream::Private::makeScaledPicture() {
  auto picture = std::make_shared<ScaledPicture>();
  // A page more than the picture, as for the segments.
  const size_t bytes =
      static_cast<size_t>(outputSize.width()) * static_cast<size_t>(outputSize.height()) * 4 + 4096;
  picture->pixels.assign(bytes, 0);
  return picture;
}

bool X11ScreenStream::Private::grab(media::ImageView* frame, bool* busy,
                                    xcb_xfixes_get_cursor_image_cookie_t* cursorCookie) {
  xcb_connection_t* c = connection.get();
  const QRect& crop = settings.crop;
  *busy = false;
  frame->stride = crop.width() * 4;
  frame->width = crop.width();
  frame->height = crop.height();
  frame->format = media::PixelFormat::Bgra32;
  if (useShm) {
    std::shared_ptr<ShmSegment> segment =
        takeFree(segments, kKeptSegments, spareSegments, [this] { return makeSegment(); });
    if (!segment) {
      *busy = true;
      return false;
    }
    // The segment goes back to the pool with the last copy of the owner.
    std::shared_ptr<const void> owner = holdUntilReleased(segment, segment->data(), segmentReleased);
    const auto request =
        xcb_shm_get_image(c, root, static_cast<int16_t>(crop.x()), static_cast<int16_t>(crop.y()),
                          static_cast<uint16_t>(crop.width()), static_cast<uint16_t>(crop.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->segment(), 0);
    // Asked for in the same round trip as the picture, so it matches the picture's moment.
    if (cursorAvailable) {
      *cursorCookie = xcb_xfixes_get_cursor_image(c);
    }
    XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, request, nullptr));
    if (!reply) {
      return false;
    }
    frame->data = segment->data();
    frame->owner = std::move(owner);
    return true;
  }
  const auto request = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(crop.x()),
                                     static_cast<int16_t>(crop.y()), static_cast<uint16_t>(crop.width()),
                                     static_cast<uint16_t>(crop.height()), ~0u);
  if (cursorAvailable) {
    *cursorCookie = xcb_xfixes_get_cursor_image(c);
  }
  std::shared_ptr<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, request, nullptr), XcbFreeDeleter());
  if (!reply || xcb_get_image_data_length(reply.get()) < frame->stride * crop.height()) {
    return false;
  }
  frame->data = xcb_get_image_data(reply.get());
  frame->owner = std::move(reply);
  return true;
}

void X11ScreenStream::Private::collectClicks() {
  xcb_connection_t* c = connection.get();
  while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
    XcbReply<xcb_generic_event_t> event(raw);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) {
      continue;
    }
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event.get());
    if (generic->extension != inputOpcode || generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS) {
      continue;
    }
    // Wheel "buttons" 4 to 7 are scrolling, not clicks.
    auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event.get());
    if (press->detail >= 4 && press->detail <= 7) {
      continue;
    }
    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
    if (pointer) {
      clicks.push_back(Click{QPoint(pointer->root_x, pointer->root_y), Clock::now()});
    }
  }
}

void X11ScreenStream::Private::drawPointer(QImage& frame,
                                           xcb_xfixes_get_cursor_image_cookie_t* cursorCookie) {
  const QPoint origin = settings.crop.topLeft();
  if (inputOpcode != 0) {
    collectClicks();
    const auto now = Clock::now();
    while (!clicks.empty() && std::chrono::duration<double>(now - clicks.front().time).count() >=
                                  PointerOverlay::kClickHighlightSeconds) {
      clicks.pop_front();
    }
    for (const Click& click : clicks) {
      PointerOverlay::drawClick(frame, click.position - origin,
                                std::chrono::duration<double>(now - click.time).count());
    }
  }
  if (cursorCookie->sequence != 0) {
    xcb_connection_t* c = connection.get();
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, *cursorCookie, nullptr));
    cursorCookie->sequence = 0;
    if (cursor && cursor->width > 0 && cursor->height > 0) {
      const QImage image(
          reinterpret_cast<const uchar*>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
          cursor->width, cursor->height, cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
      const QPoint topLeft(cursor->x - cursor->xhot, cursor->y - cursor->yhot);
      PointerOverlay::drawCursor(frame, image, topLeft - origin);
    }
  }
}

void X11ScreenStream::Private::run() {
  pthread_setname_np(pthread_self(), "korva-grab");
  // Frames are taken on time when the thread runs as soon as it is due, also on a busy machine.
  requestShortTimeSlice();
  const auto interval = std::chrono::nanoseconds(
      std::max<int64_t>(1, settings.minFrameDuration.convertScale(1000000000).value()));
  auto due = Clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (wake.wait_until(lock, due, [this] { return stopping; })) {
        break;
      }
    }
    if (useShm && outputSize == settings.crop.size()) {
      waitForIdleSegment(due + std::chrono::duration_cast<Clock::duration>(interval * kMaxWaitForSegment));
    }
    const media::MediaTime captureTime = captureClockNow();
    media::ImageView frame;
    bool busy = false;
    xcb_xfixes_get_cursor_image_cookie_t cursorCookie{0};
    const bool grabbed = grab(&frame, &busy, &cursorCookie);
    if (grabbed) {
      if (settings.capturesCursor || settings.capturesMouseClicks) {
        // The picture is ours until it is handed on.
        QImage image(const_cast<uint8_t*>(frame.data), frame.width, frame.height, frame.stride,
                     QImage::Format_RGB32);
        drawPointer(image, &cursorCookie);
      }
      if (settings.crop.size() == outputSize) {
        handler(frame, captureTime);
      } else if (std::shared_ptr<ScaledPicture> picture =
                     takeFree(scaledPictures, kKeptScaledPictures, spareScaledPictures,
                              [this] { return makeScaledPicture(); })) {
        // A scaled monitor: its pixels brought to the size in points.
        const int outputStride = outputSize.width() * 4;
        libyuv::ARGBScale(frame.data, frame.stride, frame.width, frame.height, picture->pixels.data(),
                          outputStride, outputSize.width(), outputSize.height(), libyuv::kFilterBox);
        frame = {};  // the segment is free for the next grab
        handler(
            media::ImageView{picture->pixels.data(), outputStride, outputSize.width(), outputSize.height(),
                             media::PixelFormat::Bgra32, holdUntilReleased(picture, picture->pixels.data())},
            captureTime);
      } else {
        missed.fetch_add(1);  // every scaled picture is still held
      }
    } else if (busy) {
      // The consumer still holds every earlier frame: this one is late before it is taken.
      missed.fetch_add(1);
    } else if (xcb_connection_has_error(connection.get())) {
      qCWarning(lcCapture) << "The X connection was lost; the recording stops taking frames.";
      break;
    }
    if (cursorCookie.sequence != 0) {
      xcb_discard_reply(connection.get(), cursorCookie.sequence);
    }
    due += interval;
    const auto now = Clock::now();
    if (due < now) {
      // Behind time: skip the frames that were missed instead of grabbing them in a burst.
      missed.fetch_add(static_cast<uint64_t>((now - due) / interval));
      due = now;
    }
  }
}

void X11ScreenStream::Private::waitForIdleSegment(Clock::time_point until) {
  auto idle = [this] {
    return std::any_of(segments.begin(), segments.end(),
                       [](const std::shared_ptr<ShmSegment>& segment) { return !segment->inUse.load(); });
  };
  // At most half a frame's time, so a stop is never held up for long.
  std::unique_lock lock(segmentReleased->mutex);
  segmentReleased->released.wait_until(lock, until, idle);
}

void X11ScreenStream::Private::releaseSegments() {
  // Frames still held elsewhere keep their segment mapped until they are let go.
  for (const auto& segment : segments) {
    segment->detachFromServer();
  }
  segments.clear();
  scaledPictures.clear();
}

X11ScreenStream::X11ScreenStream(QString displayName, int screenNumber, QRect pixelFrame, double scaleFactor)
    : d(std::make_unique<Private>()) {
  d->displayName = std::move(displayName);
  d->screenNumber = screenNumber;
  d->pixelFrame = pixelFrame;
  d->scaleFactor = scaleFactor > 0.0 ? scaleFactor : 1.0;
}

X11ScreenStream::~X11ScreenStream() { stop(); }

Result<void> X11ScreenStream::start(const StreamSettings& settings, FrameHandler handler) {
  if (d->thread.joinable()) {
    return Error{QStringLiteral("The stream is already running.")};
  }
  d->settings = settings;
  // Points of the monitor to pixels of the screen.
  const QRect points = settings.crop;
  const double scale = d->scaleFactor;
  d->settings.crop = QRect(d->pixelFrame.x() + static_cast<int>(std::lround(points.x() * scale)),
                           d->pixelFrame.y() + static_cast<int>(std::lround(points.y() * scale)),
                           static_cast<int>(std::lround(points.width() * scale)),
                           static_cast<int>(std::lround(points.height() * scale)));
  d->handler = std::move(handler);
  d->stopping = false;
  d->missed = 0;
  QString message;
  if (!d->open(&message)) {
    d->releaseSegments();
    d->connection.reset();
    return Error{message};
  }
  d->thread = std::thread([this] { d->run(); });
  return {};
}

void X11ScreenStream::stop() {
  {
    std::lock_guard lock(d->mutex);
    d->stopping = true;
  }
  d->wake.notify_all();
  if (d->thread.joinable()) {
    d->thread.join();
  }
  d->releaseSegments();
  d->connection.reset();
  d->clicks.clear();
}

uint64_t X11ScreenStream::missedFrameCount() const { return d->missed.load(); }

}  // namespace platform::capture
