#include "tests/export/ExportTestSupport.h"

#include "app/core/VQFileManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/export/AssetReader.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace korva::test {

std::shared_ptr<VQRecording> makeRecording(const QString& name, const TestMovieOptions& options) {
  return VQRecording::recordingWithURL(QUrl::fromLocalFile(makeScratchMovie(name, options)));
}

VQGIFGenerator::Progress Outcome::progressCallback() {
  return [this](float p) {
    onMainThread = onMainThread && platform::dispatch::isMainThread();
    progress.append(p);
  };
}

VQGIFGenerator::Completion Outcome::completionCallback() {
  return [this](std::optional<QString> e) {
    onMainThread = onMainThread && platform::dispatch::isMainThread();
    ++completions;
    error = e;
  };
}

namespace {

// Counts the blocks the main queue runs (each one a queued call on the application object).
class MainQueueCounter final : public QObject {
 public:
  MainQueueCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~MainQueueCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
      ++count;
    }
    return false;
  }
};

}  // namespace

bool settleBackgroundWork(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto remaining = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  MainQueueCounter counter;
  for (;;) {
    const int before = counter.count;
    // The global queues run dry (on a helper thread: their work may need the main loop to finish).
    auto idle = std::make_shared<std::atomic<bool>>(false);
    std::thread waiter([idle] {
      platform::dispatch::waitForGlobalQueues();
      *idle = true;
    });
    if (!waitUntil([&] { return idle->load(); }, remaining())) {
      waiter.detach();
      ADD_FAILURE() << "the global work queues did not run dry";
      return false;
    }
    waiter.join();
    // A marker runs after every block posted before it.
    auto marker = std::make_shared<bool>(false);
    platform::dispatch::mainQueue().async([marker] { *marker = true; });
    if (!waitUntil([&] { return *marker; }, remaining())) {
      ADD_FAILURE() << "the main queue did not reach the marker";
      return false;
    }
    // Settled when the marker was the only main-queue block of this round: nothing ran there that
    // could have started new work after the queues ran dry.
    if (counter.count - before == 1) {
      return true;
    }
  }
}

bool Outcome::wait() {
  if (!waitUntil([this] { return completions > 0; }, std::chrono::seconds(120))) {
    ADD_FAILURE() << "the operation never completed";
    return false;
  }
  return settleBackgroundWork();
}

DecodedMovie decodeMovie(const QString& path, bool keepImages) {
  DecodedMovie out;
  auto reader = platform::media::AssetReader::open(path);
  EXPECT_TRUE(reader.ok()) << path.toStdString() << ": " << reader.error().message.toStdString();
  if (!reader) {
    return out;
  }
  out.size = (*reader)->track().naturalSize.toSize();
  out.duration = (*reader)->track().timeRange.duration.seconds();
  while (auto frame = (*reader)->copyNextFrame()) {
    QImage image = frame->toImage();
    out.indices.append(testFrameIndex(image));
    out.times.append(frame->presentationTime.seconds());
    if (keepImages) {
      out.images.append(image);
    }
  }
  return out;
}

DecodedGIF decodeGIF(const QString& path) {
  DecodedGIF out;
  QImageReader reader(path, "gif");
  if (!reader.canRead()) {
    return out;
  }
  out.loopCount = reader.loopCount();
  for (int i = 0; i < reader.imageCount(); ++i) {
    const QImage image = reader.read();
    if (image.isNull()) {
      return out;
    }
    out.size = image.size();
    out.indices.append(testFrameIndex(image));
    out.delaysMs.append(reader.nextImageDelay());
  }
  out.ok = true;
  return out;
}

QByteArray encoderSettings(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const QByteArray bytes = file.readAll();
  const qsizetype at = bytes.indexOf("x264 - core");
  return at < 0 ? QByteArray() : bytes.mid(at, bytes.indexOf('\0', at) - at);
}

QStringList leftoverTempFiles() {
  const QDir dir(VQFileManager::getCurrentInstance().tempDirectoryURL().toLocalFile());
  QStringList files = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
  for (const QString& registered : VQFileManager::getCurrentInstance().tempFiles().keys()) {
    files.append(registered);
  }
  return files;
}

}  // namespace korva::test
