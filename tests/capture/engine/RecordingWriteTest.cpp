// The recording write on the real library store, file manager and movie files, fed from a ring the
// test fills with real encoded frames; no display is needed.
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/engine/VQRecordingWriter.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/capture/NullScreenBackend.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/capture/engine/SampleFactory.h"
#include "tests/platform/media/encode/MovieDecoder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcessEnvironment>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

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

QString documentsPath() { return VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile(); }

// Every file in the documents folder but the library archive.
QStringList filesBesideTheArchive() {
  QStringList names = QDir(documentsPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.removeAll(QString::fromLatin1(VQDataStore::kArchiveFileName));
  return names;
}

qsizetype storedRecordCount() {
  auto decoded = platform::archive::KeyedUnarchiver::unarchiveObjectWithFile(documentsPath() + "/" +
                                                                             VQDataStore::kArchiveFileName);
  return decoded && decoded.value().root.isArray() ? qsizetype(decoded.value().root.toArray().size()) : -1;
}

// Holds the movie writer after `samples` samples until the test lets it go on.
class WriterPause {
 public:
  explicit WriterPause(qsizetype samples) {
    VQRecordingWriter::setAppendHook([this, samples](const QString& partial, qsizetype written) {
      if (written != samples) return;
      std::unique_lock lock(m_mutex);
      m_partial = partial;
      m_paused = true;
      m_changed.wait(lock, [this] { return m_released; });
    });
  }
  ~WriterPause() {
    release();
    VQRecordingWriter::setAppendHook(nullptr);
  }
  bool waitForPause() {
    return waitUntil([this] {
      std::lock_guard lock(m_mutex);
      return m_paused;
    });
  }
  QString partial() {
    std::lock_guard lock(m_mutex);
    return m_partial;
  }
  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_paused = false;
  bool m_released = false;
  QString m_partial;
};

class RecordingWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const QString& name : moviesInDocuments()) {
      QFile::remove(
          QDir(VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile()).filePath(name));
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

}  // namespace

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
  EXPECT_TRUE(korva::test::colorsClose(firsts[firstIsOlder ? 1 : 0], Qt::green))
      << "the later one starts 301 frames on";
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

TEST_F(RecordingWrite, AClipDeletedWhileItsMovieIsWrittenLosesTheMovieWhenTheWriteEnds) {
  struct Case {
    const char* name;
    std::function<void(const std::shared_ptr<VQRecording>&)> remove;
  };
  const Case cases[] = {
      {"deleted from the strip",
       [](const auto& recording) { VQDataStore::getCurrentInstance().removeRecording(recording); }},
      {"Clear Captures", [](const auto&) { VQDataStore::getCurrentInstance().removeAllRecordings(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VQDataStore::getCurrentInstance().removeAllRecordings();
    fill(korva::test::makeEncodedSamples(120, 60));
    const int outputBefore = calls.output;
    WriterPause pause(40);
    std::atomic<bool> done{false};
    engine->outputCaptureResetBuffer(true, [&] { done = true; });
    ASSERT_TRUE(pause.waitForPause());
    ASSERT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 1);
    const auto recording = VQDataStore::getCurrentInstance().recordingAtIndex(0);
    EXPECT_FALSE(recording->isReady());
    EXPECT_TRUE(QFile::exists(pause.partial()));
    EXPECT_TRUE(moviesInDocuments().isEmpty()) << "the movie has no final name before it is whole";

    c.remove(recording);
    pause.release();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, std::chrono::seconds(60)));
    EXPECT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 0);
    EXPECT_TRUE(filesBesideTheArchive().isEmpty()) << filesBesideTheArchive().join(", ").toStdString();
    EXPECT_EQ(storedRecordCount(), 0);
    EXPECT_FALSE(engine->isProcessing());
    EXPECT_TRUE(waitUntil([&] { return calls.output == outputBefore + 1; }));
  }
}

// The child half of the tests below: another run of the program that writes a recording and waits
// to be killed, half-way through the movie or ("in-place") once the whole movie has its final name
// but before the library has heard of it.
TEST(RecordingWriteChild, WritesUntilKilled) {
  const QByteArray stopAt = qgetenv("KORVA_RECORDING_CHILD");
  if (stopAt.isEmpty()) GTEST_SKIP() << "runs only as the child of the tests below";
  VQCaptureEngine engine(
      std::make_shared<platform::capture::NullScreenBackend>(QStringLiteral("no display")));
  const auto waitForKill = [](const QString& path) {
    std::printf("ready %s\n", qPrintable(path));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
  };
  if (stopAt == "in-place") {
    VQRecordingWriter::setInPlaceHook(waitForKill);
  } else {
    VQRecordingWriter::setAppendHook([&](const QString& partial, qsizetype written) {
      if (written == 30) waitForKill(partial);
    });
  }
  for (const auto& sample : korva::test::makeEncodedSamples(120, 60))
    engine.circularBuffer()->writeWithNewElement(sample);
  engine.outputCaptureResetBuffer(true, nullptr);
  while (std::fgetc(stdin) != EOF) {
  }
}

namespace {

// Runs the child above until it stops where `stopAt` says, kills it and returns the path it
// stopped at (empty on failure).
QString killChildWhileWriting(const char* stopAt) {
  korva::test::ChildProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVA_RECORDING_CHILD", stopAt);
  if (!child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RecordingWriteChild.*"},
                   environment))
    return {};
  QByteArray output;
  QString path;
  const bool stopped = waitUntil(
      [&] {
        output += child.readOutput();
        const qsizetype at = output.indexOf("ready ");
        const qsizetype end = output.indexOf('\n', at);
        if (at < 0 || end < 0) return false;
        path = QString::fromUtf8(output.mid(at + 6, end - at - 6));
        return true;
      },
      std::chrono::seconds(60));
  child.kill();
  if (!child.waitForFinished(std::chrono::seconds(30))) return {};
  return stopped ? path : QString();
}

}  // namespace

TEST_F(RecordingWrite, AWriteKilledHalfWayLeavesNoRecordNoStubAndNoCopies) {
  fill(korva::test::makeEncodedSamples(60, 60));
  writeAndWait(true);
  ASSERT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 1);
  const QUrl kept = VQDataStore::getCurrentInstance().recordingAtIndex(0)->url();

  const QString partial = killChildWhileWriting("half-way");
  ASSERT_FALSE(partial.isEmpty());
  ASSERT_TRUE(QFile::exists(partial));
  ASSERT_EQ(storedRecordCount(), 2) << "the killed run had added its recording";

  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    VQDataStore::resetCurrentInstance();
    VQDataStore& store = VQDataStore::getCurrentInstance();
    ASSERT_EQ(store.recordingsCount(), 1);
    EXPECT_EQ(store.recordingAtIndex(0)->url(), kept);
    EXPECT_TRUE(store.recordingAtIndex(0)->isReady());
    EXPECT_EQ(storedRecordCount(), 1);
    EXPECT_EQ(filesBesideTheArchive(), QStringList{kept.fileName()})
        << "no stub, partial movie or archive copy";
  }
}

TEST_F(RecordingWrite, AWriteKilledOnceItsMovieIsInPlaceKeepsTheRecording) {
  fill(korva::test::makeEncodedSamples(60, 60));
  writeAndWait(true);
  const QUrl kept = VQDataStore::getCurrentInstance().recordingAtIndex(0)->url();

  const QString movie = killChildWhileWriting("in-place");
  ASSERT_FALSE(movie.isEmpty());
  ASSERT_TRUE(QFile::exists(movie));

  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    VQDataStore::resetCurrentInstance();
    VQDataStore& store = VQDataStore::getCurrentInstance();
    ASSERT_EQ(store.recordingsCount(), 2) << "the whole movie is not dropped as never finished";
    EXPECT_EQ(store.recordingAtIndex(0)->url(), kept);
    const auto adopted = store.recordingAtIndex(1);
    EXPECT_EQ(adopted->url(), QUrl::fromLocalFile(movie));
    EXPECT_TRUE(adopted->isReady());
    EXPECT_EQ(adopted->frameCount(), 120u);
    EXPECT_EQ(adopted->editedEndTime(), adopted->duration()) << "its edit covers the whole movie";
    EXPECT_EQ(storedRecordCount(), 2);
    QStringList movies = {kept.fileName(), QFileInfo(movie).fileName()};
    movies.sort();
    EXPECT_EQ(filesBesideTheArchive(), movies) << "no archive copy";
  }
}

TEST_F(RecordingWrite, ADocumentsFolderThatCannotBeMadeFailsTheWriteAndNamesIt) {
  // A data folder under a regular file cannot be made, not even by root.
  const QString blocker = korva::test::scratchDir() + "/a-file";
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString working = korva::test::scratchDir() + "/working";
  ASSERT_TRUE(QDir().mkpath(working));
  const QString previousFolder = QDir::currentPath();
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  static std::mutex warningsMutex;
  static QStringList warnings;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard lock(warningsMutex);
        warnings.push_back(text);
      });
  ASSERT_TRUE(QDir::setCurrent(working));
  qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + "/data"));

  fill(korva::test::makeEncodedSamples(30, 60));
  writeAndWait(true);
  const qsizetype count = VQDataStore::getCurrentInstance().recordingsCount();

  qputenv("XDG_DATA_HOME", dataHome);
  QDir::setCurrent(previousFolder);
  qInstallMessageHandler(previous);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(engine->isProcessing());
  EXPECT_TRUE(QDir(working).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  std::lock_guard lock(warningsMutex);
  EXPECT_TRUE(warnings.join("\n").contains(blocker + "/data/korva-capture/Documents"))
      << warnings.join("\n").toStdString();
}
