#include "tests/export/ExportTestSupport.h"

#include "app/core/VQFileManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/export/AssetReader.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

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
  return [this](platform::Result<void> result) {
    onMainThread = onMainThread && platform::dispatch::isMainThread();
    ++completions;
    error = result.ok() ? std::nullopt : std::optional<QString>(result.error().message);
  };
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
