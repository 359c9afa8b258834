// The engine's whole pipeline without an X server: a scripted screen source stands in for a display
// that is attached after the engine was made, and pushes solid frames from its own thread. Runs under
// the sanitizers, so the threads of a capture (source, output queue, encoder, writer) are checked there.
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "tests/platform/media/encode/MovieDecoder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/capture/SolidScreenStream.h"

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <mutex>
#include <thread>

using namespace platform::capture;
using korva::test::waitUntil;

namespace {

// Screen backend whose display list can grow while the engine runs. It records every display id
// the engine opens a stream for, and each stream it hands out paints solid blue. One mutex guards
// both lists because the test thread attaches displays while engine threads may read them.
class ScriptedBackend final : public ScreenBackend {
 public:
  QString name() const override { return QStringLiteral("scripted"); }
  QString unavailableReason() const override { return {}; }
  QList<Display> displays() override {
    std::lock_guard lock(m_mutex);
    return m_displays;
  }
  std::unique_ptr<ScreenStream> makeStream(uint32_t displayId) override {
    std::lock_guard lock(m_mutex);
    // The test later checks this list to prove that only the display attached afterwards was
    // opened.
    m_requested.push_back(displayId);
    return std::make_unique<korva::test::SolidScreenStream>(Qt::blue);
  }
  void attach(const Display& display) {
    std::lock_guard lock(m_mutex);
    m_displays.append(display);
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding the mutex.
  std::vector<uint32_t> requested() {
    std::lock_guard lock(m_mutex);
    return m_requested;
  }

 private:
  std::mutex m_mutex;
  QList<Display> m_displays;
  std::vector<uint32_t> m_requested;
};

// Counts the start and stop callbacks; the test polls these with waitUntil instead of blocking on
// a signal.
struct Delegate : VQCaptureEngineDelegate {
  int started = 0, stopped = 0;
  void captureEngineDidStartCapturing(VQCaptureEngine*) override { ++started; }
  void captureEngineDidStopCapturing(VQCaptureEngine*) override { ++stopped; }
};

}  // namespace

TEST(VQCaptureEngine, RecordsFromADisplayAttachedAfterItWasMade) {
  // Clears the shared data store first so that the count of recordings checked after the stop
  // reflects only this run.
  VQDataStore::getCurrentInstance().removeAllRecordings();
  auto backend = std::make_shared<ScriptedBackend>();
  backend->attach({1, QRect(0, 0, 800, 600), 1.0});
  Delegate delegate;
  VQCaptureEngine engine(backend);
  engine.setDelegate(&delegate);

  // Display 2 is attached only after the engine was built, covering x 800 to 1440; this is the
  // case under test.
  backend->attach({2, QRect(800, 0, 640, 480), 1.0});
  // The frame at x 900 falls inside display 2, so the expected crop is local: 900 - 800 = 100, and
  // the odd width 321 is expected to come out as 320.
  engine.startCapturingFrame(QRectF(900, 50, 321, 240), {});
  ASSERT_TRUE(waitUntil([&] { return delegate.started == 1; }));
  EXPECT_EQ(backend->requested(), std::vector<uint32_t>{2});
  EXPECT_EQ(engine.activeInput()->displayId(), 2u);
  EXPECT_EQ(engine.activeInput()->cropRect(), QRect(100, 50, 320, 240));
  // Waits for at least 20 buffered frames so the movie has enough content to check.
  ASSERT_TRUE(waitUntil([&] { return engine.circularBuffer()->count() >= 20; }, std::chrono::seconds(30)));

  engine.stopCapturing();
  ASSERT_TRUE(waitUntil([&] { return delegate.stopped == 1; }, std::chrono::seconds(30)));
  EXPECT_FALSE(engine.isCapturing());
  EXPECT_EQ(engine.circularBuffer()->count(), 0);
  ASSERT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 1);
  const auto recording = VQDataStore::getCurrentInstance().recordingAtIndex(0);
  ASSERT_TRUE(recording->isReady());
  const auto movie = korva::test::decodeMovie(recording->url().toLocalFile());
  EXPECT_EQ(movie.width, 320);
  EXPECT_EQ(movie.height, 240);
  ASSERT_GE(movie.frames.size(), 20u);
  // Every decoded frame is expected to be a key packet.
  EXPECT_EQ(movie.keyPacketCount, static_cast<int>(movie.frames.size()));
  // Samples the centre of the 320 by 240 image in the last frame; it should still be the blue the
  // stream paints.
  EXPECT_TRUE(
      korva::test::colorsClose(korva::test::meanColor(movie.frames.back().image, 160, 120), Qt::blue));
}
