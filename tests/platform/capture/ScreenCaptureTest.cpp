// The X11 screen input on the test's own Xvfb display: what it lists, what it grabs, its pace,
// and how it drops frames that a slow consumer cannot take.
#include "platform/capture/ScreenBackend.h"
#include "platform/capture/ScreenCaptureSession.h"
#include "platform/capture/X11ScreenBackend.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace platform::capture;
using korva::test::waitUntil;
using platform::media::MediaTime;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

namespace {

// A frameless window of one colour at a known place (Xvfb has no window manager to move it).
std::unique_ptr<QWidget> showSolidWindow(const QRect& geometry, const QColor& colour) {
  auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, colour);
  window->setPalette(palette);
  window->setGeometry(geometry);
  window->show();
  EXPECT_TRUE(waitUntil([&] { return korva::test::screenShows(geometry, {colour}); }))
      << "the window never showed on the screen";
  return window;
}

}  // namespace

TEST(X11ScreenBackend, ListsTheScreenAndIsChosenByDefault) {
  auto backend = makeScreenBackend();
  EXPECT_EQ(backend->name(), "x11");
  EXPECT_TRUE(backend->unavailableReason().isEmpty());
  const auto displays = backend->displays();
  ASSERT_EQ(displays.size(), 1);
  EXPECT_EQ(displays[0].id, 1u);
  EXPECT_EQ(displays[0].frame, QRect(0, 0, 1920, 1080));
  EXPECT_FALSE(backend->makeStream(2));

  X11ScreenBackend unreachable(QStringLiteral(":97"));
  EXPECT_FALSE(unreachable.unavailableReason().isEmpty());
  qputenv("KORVA_SCREEN_BACKEND", "null");
  EXPECT_EQ(makeScreenBackend()->name(), "null");
  EXPECT_FALSE(makeScreenBackend()->unavailableReason().isEmpty());
  qunsetenv("KORVA_SCREEN_BACKEND");
}

// The colour at the centre of a held BGRA frame.
QColor centreOf(const platform::media::ImageView& frame) {
  const uint8_t* pixel = frame.data + (frame.height / 2) * frame.stride + (frame.width / 2) * 4;
  return QColor(pixel[2], pixel[1], pixel[0]);
}

TEST(X11ScreenStream, FramesTheConsumerHoldsStayUntouchedAndHoldingThemAllPausesTheGrab) {
  const QRect area(100, 100, 64, 48);
  auto window = showSolidWindow(area, Qt::red);
  auto stream = makeScreenBackend()->makeStream(1);
  ASSERT_TRUE(stream);
  std::mutex mutex;
  std::vector<platform::media::ImageView> held;
  std::atomic<int> calls{0};
  std::atomic<bool> keep{true}, unowned{false}, sawBlue{false};
  StreamSettings settings;
  settings.crop = area;
  const platform::Result<void> started =
      stream->start(settings, [&](const platform::media::ImageView& frame, MediaTime) {
        unowned = unowned || !frame.owner;
        std::lock_guard lock(mutex);
        if (keep) {
          held.push_back(frame);
        } else {
          sawBlue = sawBlue || centreOf(frame) == QColor(Qt::blue);
        }
        ++calls;
      });
  ASSERT_TRUE(started.ok()) << started.error().message.toStdString();

  // Every frame kept: once all its memory is held the stream takes no frame, and counts the times it missed.
  ASSERT_TRUE(waitUntil([&] { return stream->missedFrameCount() >= 3; }));
  const int callsWhileHeld = calls;
  ASSERT_TRUE(waitUntil([&] { return stream->missedFrameCount() >= 6; }));
  EXPECT_EQ(calls, callsWhileHeld) << "no frame is grabbed into memory the consumer holds";
  EXPECT_FALSE(unowned);

  // The window turns blue; the first frame, still held, keeps its red while the others are let go.
  window->setPalette(QPalette(Qt::blue));
  platform::media::ImageView first;
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(held.empty());
    first = held.front();
    held.clear();
    keep = false;
  }
  ASSERT_TRUE(waitUntil([&] { return sawBlue.load(); })) << "the grab goes on once frames are let go";
  EXPECT_EQ(centreOf(first), QColor(Qt::red));
  stream->stop();
  // Still readable after the stream has stopped and let go of the X server.
  EXPECT_EQ(centreOf(first), QColor(Qt::red));
}

// Shared-memory segments of `bytes` (rounded up to whole pages) attached to this process.
int attachedSegmentsOfSize(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t mapped = (bytes + page - 1) / page * page;
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) {
    return -1;
  }
  int count = 0;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || !fields[5].startsWith("/SYSV")) {
      continue;
    }
    const QList<QByteArray> range = fields[0].split('-');
    if (range.size() == 2 &&
        range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16) == mapped) {
      ++count;
    }
  }
  return count;
}

TEST(X11ScreenStream, TakesMemoryForMoreFramesOnlyWhileTheConsumerHoldsThemAndGivesItBackAfter) {
  // A size no window's backing store has: the segments of this grab are the only ones of their size.
  const QRect area(0, 0, 250, 130);
  const size_t segmentBytes = 250 * 130 * 4 + 4096;
  auto stream = makeScreenBackend()->makeStream(1);
  ASSERT_TRUE(stream);
  std::mutex mutex;
  std::vector<platform::media::ImageView> held;
  std::atomic<int> calls{0};
  std::atomic<bool> keep{false};
  StreamSettings settings;
  settings.crop = area;
  ASSERT_TRUE(stream
                  ->start(settings,
                          [&](const platform::media::ImageView& frame, MediaTime) {
                            std::lock_guard lock(mutex);
                            if (keep) {
                              held.push_back(frame);
                            }
                            ++calls;
                          })
                  .ok());

  // Each frame let go within the call: one frame's memory, made at the start, is all there is.
  ASSERT_TRUE(waitUntil([&] { return calls >= 20; }));
  EXPECT_EQ(attachedSegmentsOfSize(segmentBytes), 1);

  // Frames held: more memory, up to four frames' worth, then the grab waits for the consumer.
  keep = true;
  auto heldCount = [&] {
    std::lock_guard lock(mutex);
    return held.size();
  };
  ASSERT_TRUE(waitUntil([&] { return heldCount() >= 4; }));
  EXPECT_EQ(attachedSegmentsOfSize(segmentBytes), 4);
  const uint64_t missed = stream->missedFrameCount();
  ASSERT_TRUE(waitUntil([&] { return stream->missedFrameCount() >= missed + 3; }));
  EXPECT_EQ(heldCount(), 4u);
  EXPECT_EQ(attachedSegmentsOfSize(segmentBytes), 4);
  {
    std::lock_guard lock(mutex);
    held.clear();
    keep = false;
  }
  // Frames let go again: the memory taken for the burst goes back once grabs leave it idle, down to the
  // frame of the start, which stays.
  EXPECT_TRUE(waitUntil([&] { return attachedSegmentsOfSize(segmentBytes) == 1; }))
      << attachedSegmentsOfSize(segmentBytes) << " frames' memory still attached after the burst";
  const int callsAtOne = calls;
  ASSERT_TRUE(waitUntil([&] { return calls >= callsAtOne + 150; }));
  EXPECT_EQ(attachedSegmentsOfSize(segmentBytes), 1);
  stream->stop();
  EXPECT_EQ(attachedSegmentsOfSize(segmentBytes), 0);
}

TEST(ScreenCaptureSession, DeliversConvertedFramesOfTheCropOnTheOutputQueueAtMostSixtyPerSecond) {
  const QRect area(200, 150, 320, 240);
  auto window = showSolidWindow(area, Qt::white);

  auto backend = makeScreenBackend();
  ScreenCaptureSession session(backend);
  auto queue = platform::dispatch::makeSerialQueue("screenCaptureOutputQueue");
  std::atomic<int> frames{0};
  std::atomic<bool> wrongSize{false}, onMainThread{false};
  std::atomic<int> centreLuma{-1};
  std::vector<MediaTime> times;
  session.setSampleHandler(
      [&](std::shared_ptr<const PixelBuffer> frame, MediaTime time) {
        onMainThread = onMainThread || platform::dispatch::isMainThread();
        wrongSize = wrongSize || frame->format() != PixelFormat::Nv12 || frame->width() != 160 ||
                    frame->height() != 120;
        centreLuma = frame->plane(0)[60 * frame->stride(0) + 80];
        times.push_back(time);
        ++frames;
      },
      queue);
  auto input = std::make_shared<ScreenInput>(1);
  // The middle of the window: its own white, none of the desktop's black.
  input->setCropRect(QRect(area.x() + 80, area.y() + 60, 160, 120));
  ASSERT_TRUE(session.addInput(input));
  EXPECT_FALSE(session.addInput(std::make_shared<ScreenInput>(1))) << "one input at a time";

  QElapsedTimer clock;
  clock.start();
  const platform::Result<void> started = session.startRunning();
  ASSERT_TRUE(started.ok()) << started.error().message.toStdString();
  EXPECT_TRUE(session.isRunning());
  ASSERT_TRUE(waitUntil([&] { return frames >= 30; }));
  session.stopRunning();
  const double elapsed = clock.elapsed() / 1000.0;
  const int afterStop = frames;
  korva::test::drainEvents(std::chrono::milliseconds(100));
  EXPECT_EQ(frames, afterStop) << "no frame after stopRunning returned";

  EXPECT_FALSE(wrongSize);
  EXPECT_FALSE(onMainThread);
  EXPECT_NEAR(centreLuma.load(), 235, 3) << "white in video range";
  // Paced to the minimum frame duration: never more than 60 frames a second.
  EXPECT_LE(session.deliveredFrameCount() + session.droppedFrameCount(), elapsed * 60 + 2);
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GT(times[i], times[i - 1]);
  }
}

TEST(ScreenCaptureSession, DropsFramesWhileTheConsumerIsBusyQueueingNoMoreThanOne) {
  auto backend = makeScreenBackend();
  ScreenCaptureSession session(backend);
  auto queue = platform::dispatch::makeSerialQueue("screenCaptureOutputQueue");
  std::atomic<int> inHandler{0}, maxInHandler{0}, handled{0};
  session.setSampleHandler(
      [&](std::shared_ptr<const PixelBuffer>, MediaTime) {
        const int now = ++inHandler;
        maxInHandler = std::max(maxInHandler.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a consumer far slower than the screen
        --inHandler;
        ++handled;
      },
      queue);
  auto input = std::make_shared<ScreenInput>(1);
  input->setCropRect(QRect(0, 0, 64, 64));
  session.addInput(input);
  ASSERT_TRUE(session.startRunning().ok());
  ASSERT_TRUE(waitUntil([&] { return handled >= 4; }));
  session.stopRunning();
  EXPECT_EQ(inHandler, 0) << "stopRunning waits for the frame being handled";
  EXPECT_EQ(maxInHandler, 1);
  EXPECT_GT(session.droppedFrameCount(), session.deliveredFrameCount());
  // The frames were lost at the output, which was busy with the frame before, and are counted there.
  const ScreenCaptureSession::DroppedFrames dropped = session.droppedFramesByStage();
  EXPECT_GT(dropped.outputBusy, session.deliveredFrameCount());
  EXPECT_EQ(dropped.missedByInput + dropped.notConverted + dropped.outputBusy, session.droppedFrameCount());
}

TEST(ScreenCaptureSession, OneFrameWaitsBehindTheFrameInTheHandler) {
  auto backend = makeScreenBackend();
  ScreenCaptureSession session(backend);
  auto queue = platform::dispatch::makeSerialQueue("screenCaptureOutputQueue");
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::vector<MediaTime> times;
  session.setSampleHandler(
      [&](std::shared_ptr<const PixelBuffer>, MediaTime time) {
        std::unique_lock lock(mutex);
        times.push_back(time);
        // The first frame is held until the test lets it go.
        released.wait(lock, [&] { return release; });
      },
      queue);
  auto input = std::make_shared<ScreenInput>(1);
  input->setCropRect(QRect(0, 0, 64, 64));
  session.addInput(input);
  ASSERT_TRUE(session.startRunning().ok());
  // A frame was turned away: the output holds the first frame and one waiting behind it.
  ASSERT_TRUE(waitUntil([&] { return session.droppedFramesByStage().outputBusy >= 1; }));
  const MediaTime releasedAt = captureClockNow();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(mutex);
    return times.size() >= 2;
  }));
  session.stopRunning();
  std::lock_guard lock(mutex);
  EXPECT_LT(times[1], releasedAt) << "the frame handled next was taken while the first was in the handler";
}

TEST(ScreenCaptureSession, KeepsOneFrameBufferOnceABurstOfHeldFramesIsOver) {
  auto backend = makeScreenBackend();
  ScreenCaptureSession session(backend);
  auto queue = platform::dispatch::makeSerialQueue("screenCaptureOutputQueue");
  std::mutex mutex;
  std::vector<std::shared_ptr<const PixelBuffer>> held;
  std::vector<std::weak_ptr<const PixelBuffer>> seen;  // every buffer a frame came in
  bool hold = true;
  int frames = 0;
  session.setSampleHandler(
      [&](std::shared_ptr<const PixelBuffer> frame, MediaTime) {
        std::lock_guard lock(mutex);
        ++frames;
        if (std::none_of(seen.begin(), seen.end(), [&](const auto& weak) { return weak.lock() == frame; })) {
          seen.push_back(frame);
        }
        if (hold && held.size() < 3) {
          held.push_back(std::move(frame));
        }
      },
      queue);
  auto input = std::make_shared<ScreenInput>(1);
  input->setCropRect(QRect(0, 0, 64, 64));
  session.addInput(input);
  auto framesSoFar = [&] {
    std::lock_guard lock(mutex);
    return frames;
  };
  auto buffersAlive = [&] {
    std::lock_guard lock(mutex);
    return std::count_if(seen.begin(), seen.end(), [](const auto& weak) { return !weak.expired(); });
  };
  ASSERT_TRUE(session.startRunning().ok());
  // Three frames held by the consumer: the fourth and later came in buffers made for the burst.
  ASSERT_TRUE(waitUntil([&] { return framesSoFar() >= 10; }));
  EXPECT_GE(buffersAlive(), 4);
  {
    std::lock_guard lock(mutex);
    held.clear();
    hold = false;
  }
  // Each frame let go at once: the buffers made for the burst go, one a second, down to one.
  EXPECT_TRUE(waitUntil([&] { return buffersAlive() == 1; })) << buffersAlive() << " buffers still alive";
  // And none stays later on. The next frame may be taken while the one before is still in the handler (on
  // a busy machine its thread often starts late), which makes one more buffer for a while; that one goes
  // again as the burst's did. A buffer kept for good would leave the pool taking frames into another beside
  // it, so the count would never be back at one.
  const int framesAtOne = framesSoFar();
  ASSERT_TRUE(waitUntil([&] { return framesSoFar() >= framesAtOne + 90; }));
  EXPECT_TRUE(waitUntil([&] { return buffersAlive() == 1; }))
      << buffersAlive() << " buffers alive 90 frames later";
  session.stopRunning();
}

TEST(ScreenCaptureSession, RefusesToStartWithoutAnInputOrOffTheDisplay) {
  auto backend = makeScreenBackend();
  ScreenCaptureSession session(backend);
  session.setSampleHandler([](std::shared_ptr<const PixelBuffer>, MediaTime) {},
                           platform::dispatch::makeSerialQueue("screenCaptureOutputQueue"));
  platform::Result<void> started = session.startRunning();
  ASSERT_FALSE(started.ok());
  EXPECT_FALSE(started.error().message.isEmpty());

  auto offScreen = std::make_shared<ScreenInput>(1);
  offScreen->setCropRect(QRect(5000, 5000, 100, 100));
  session.addInput(offScreen);
  started = session.startRunning();
  ASSERT_FALSE(started.ok());
  EXPECT_FALSE(started.error().message.isEmpty());
  session.removeInput(offScreen);

  auto missing = std::make_shared<ScreenInput>(7);
  missing->setCropRect(QRect(0, 0, 100, 100));
  session.addInput(missing);
  EXPECT_FALSE(session.startRunning().ok());
  EXPECT_FALSE(session.isRunning());
}
