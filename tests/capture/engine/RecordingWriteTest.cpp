// The recording write on the real library store, file manager and movie files, fed from a ring the
// test fills with real encoded frames; no display is needed.
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "platform/capture/NullScreenBackend.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/capture/engine/SampleFactory.h"
#include "tests/platform/media/encode/MovieDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QObject>

#include <atomic>

using korva::test::waitUntil;

namespace {

struct DelegateCalls : VQCaptureEngineDelegate {
  int started = 0;
  int stopped = 0;
  int output = 0;
  void captureEngineDidStartCapturing(VQCaptureEngine*) override { ++started; }
  void captureEngineDidStopCapturing(VQCaptureEngine*) override { ++stopped; }
  void captureEngineDidOutputCapture(VQCaptureEngine*) override { ++output; }
};

QStringList moviesInDocuments() {
  return QDir(VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile())
      .entryList({"*.mp4"}, QDir::Files);
}

class RecordingWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& name : moviesInDocuments()) {
      QFile::remove(QDir(VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile()).filePath(name));
    }
    VQDataStore::getCurrentInstance().removeAllRecordings();
    engine = std::make_unique<VQCaptureEngine>(
        std::make_shared<platform::capture::NullScreenBackend>(QStringLiteral("no display in this test")));
    engine->setDelegate(&calls);
    platform::notify::NotificationCenter::defaultCenter().addObserver(
        &observer, VQDataStore::kUpdateNotification, [this](const auto&) { ++updates; });
  }
  void TearDown() override { engine.reset(); }

  void fill(const std::vector<platform::media::EncodedSample>& samples) {
    for (const auto& sample : samples) {
      engine->circularBuffer()->writeWithNewElement(sample);
    }
  }

  // Asks for a capture-last write and waits for its completion.
  void writeAndWait(bool reset) {
    std::atomic<bool> done{false};
    engine->outputCaptureResetBuffer(reset, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
  }

  DelegateCalls calls;
  QObject observer;
  int updates = 0;
  std::unique_ptr<VQCaptureEngine> engine;
};

} // namespace

TEST_F(RecordingWrite, WritesTheNewestThirtySecondsOfTheRing) {
  struct Case {
    const char* name;
    int frames;
    double fps;
    int written;
    double seconds;
    int firstColour;  // which of the factory's four colours the first written frame shows
  };
  const Case cases[] = {
      {"10 s at 60 fps", 600, 60, 600, 10.0, 0},
      {"45 s at 60 fps: the ring's 1800", 2700, 60, 1800, 30.0, 900 % 4},
      {"60 s at 30 fps: only the newest 30 s", 1800, 30, 900, 30.0, 900 % 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VQDataStore::getCurrentInstance().removeAllRecordings();
    engine->resetCircularBuffer();
    fill(korva::test::makeEncodedSamples(c.frames, c.fps));
    const int updatesBefore = updates;
    writeAndWait(/*reset=*/true);

    EXPECT_EQ(engine->inProcessingCount(), 0u);
    EXPECT_EQ(engine->circularBuffer()->count(), 0) << "a reset write empties the ring";
    ASSERT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 1);
    const auto recording = VQDataStore::getCurrentInstance().recordingAtIndex(0);
    EXPECT_TRUE(recording->isReady());
    EXPECT_EQ(recording->frameCount(), static_cast<quint64>(c.written));
    EXPECT_NEAR(recording->duration().seconds(), c.seconds, 0.05);
    EXPECT_TRUE(recording->url().fileName().endsWith(".mp4"));
    EXPECT_NE(recording->url().fileName(), recording->guid() + ".mp4");
    // Added (not ready) and updated (ready): the library told its watchers twice.
    EXPECT_TRUE(waitUntil([&] { return updates >= updatesBefore + 2; }));

    const auto movie = korva::test::decodeMovie(recording->url().toLocalFile());
    ASSERT_TRUE(movie.error.isEmpty()) << movie.error.toStdString();
    EXPECT_EQ(movie.width, 64);
    EXPECT_EQ(movie.height, 48);
    ASSERT_EQ(static_cast<int>(movie.frames.size()), c.written);
    EXPECT_EQ(movie.keyPacketCount, c.written);
    EXPECT_NEAR(movie.frames.front().seconds, 0.0, 1e-6);
    EXPECT_NEAR(movie.frames.back().seconds, (c.written - 1) / c.fps, 0.001);
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    EXPECT_TRUE(korva::test::colorsClose(korva::test::meanColor(movie.frames.front().image, 32, 24),
                                         colours[c.firstColour]));
  }
  EXPECT_TRUE(waitUntil([&] { return calls.output == 3; }));
  EXPECT_EQ(calls.stopped, 0);
}

TEST_F(RecordingWrite, TwoCaptureLastRequestsGiveOverlappingRecordingsAndKeepTheRing) {
  const auto samples = korva::test::makeEncodedSamples(1800 + 301, 60);
  fill({samples.begin(), samples.begin() + 1800});
  std::atomic<int> done{0};
  engine->outputCaptureResetBuffer(false, [&] { ++done; });
  // The capture goes on: about 5 s more arrive, then the second request.
  fill({samples.begin() + 1800, samples.end()});
  engine->outputCaptureResetBuffer(false, [&] { ++done; });
  ASSERT_TRUE(waitUntil([&] { return done == 2; }, std::chrono::seconds(60)));
  EXPECT_EQ(engine->circularBuffer()->count(), 1800) << "capture-last leaves the ring alone";

  const auto recordings = VQDataStore::getCurrentInstance().allRecordings();
  ASSERT_EQ(recordings.size(), 2u);
  EXPECT_NE(recordings[0]->url(), recordings[1]->url());
  EXPECT_EQ(moviesInDocuments().size(), 2);
  // Both hold 30 s; which is which depends on the writers' race, but their first frames tell.
  QList<QColor> firsts;
  for (const auto& recording : recordings) {
    EXPECT_TRUE(recording->isReady());
    EXPECT_EQ(recording->frameCount(), 1800u);
    const auto movie = korva::test::decodeMovie(recording->url().toLocalFile());
    ASSERT_EQ(movie.frames.size(), 1800u);
    firsts.append(korva::test::meanColor(movie.frames.front().image, 32, 24));
  }
  const bool firstIsOlder = korva::test::colorsClose(firsts[0], Qt::red);
  EXPECT_TRUE(korva::test::colorsClose(firsts[firstIsOlder ? 1 : 0], Qt::green)) << "the later one starts 301 frames on";
  EXPECT_TRUE(waitUntil([&] { return calls.output == 2; }));
}

TEST_F(RecordingWrite, EmptyRingMakesNoRecordingAndStillReports) {
  bool completed = false;
  engine->outputCaptureResetBuffer(false, [&] { completed = true; });
  EXPECT_TRUE(completed) << "an empty ring completes at once, on the calling thread";

  engine->stopCapturing();
  ASSERT_TRUE(waitUntil([&] { return calls.stopped == 1; }));
  korva::test::drainEvents();
  EXPECT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 0);
  EXPECT_TRUE(moviesInDocuments().isEmpty());
  EXPECT_EQ(calls.output, 0);
  EXPECT_FALSE(engine->isProcessing());
}

TEST_F(RecordingWrite, FailedWriteLeavesNoPhantomRecordingOrPartialFile) {
  auto samples = korva::test::makeEncodedSamples(60, 60);
  for (auto& sample : samples) {
    sample.format.reset();  // no parameter sets: the movie cannot be made
  }
  fill(samples);
  engine->stopCapturing();
  ASSERT_TRUE(waitUntil([&] { return calls.stopped == 1; }, std::chrono::seconds(30)));
  EXPECT_TRUE(waitUntil([&] { return calls.output == 1; })) << "the delegate hears of the ended write";
  EXPECT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 0);
  EXPECT_TRUE(moviesInDocuments().isEmpty());
  EXPECT_FALSE(engine->isProcessing());
  EXPECT_EQ(engine->circularBuffer()->count(), 0);
}

TEST_F(RecordingWrite, StartWithNoDisplayReportsAStop) {
  engine->startCapturingFrame(QRectF(0, 0, 640, 320), {{VQCaptureEngine::kCaptureCursor, true}});
  ASSERT_TRUE(waitUntil([&] { return calls.stopped == 1; }));
  EXPECT_EQ(calls.started, 0);
  EXPECT_FALSE(engine->isCapturing());
}
