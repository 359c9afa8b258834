#include "capture/engine/VQRecordingWriter.h"

#include "platform/folders/Folders.h"
#include "platform/media/encode/Mp4PassThroughWriter.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

using platform::media::EncodedSample;
using platform::media::MediaTime;
using platform::media::Mp4PassThroughWriter;

namespace {

std::mutex g_hookMutex;
std::function<void(const QString&, qsizetype)> g_appendHook;
std::function<void(const QString&)> g_inPlaceHook;

void afterAppend(const QString& path, qsizetype written) {
  std::function<void(const QString&, qsizetype)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_appendHook;
  }
  if (hook) {
    hook(path, written);
  }
}

void afterMovedIntoPlace(const QString& path) {
  std::function<void(const QString&)> hook;
  {
    std::lock_guard lock(g_hookMutex);
    hook = g_inPlaceHook;
  }
  if (hook) {
    hook(path);
  }
}

}  // namespace

void VQRecordingWriter::setInPlaceHook(std::function<void(const QString&)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_inPlaceHook = std::move(hook);
}

void VQRecordingWriter::setAppendHook(std::function<void(const QString&, qsizetype)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_appendHook = std::move(hook);
}

std::vector<EncodedSample> VQRecordingWriter::samplesToWrite(const std::vector<EncodedSample>& snapshot) {
  if (snapshot.empty()) {
    return {};
  }
  const MediaTime newest = snapshot.back().presentationTime;
  const MediaTime window = recordingWindow();
  auto first = snapshot.begin();
  while (first != snapshot.end() && !(newest - first->presentationTime < window)) {
    ++first;
  }
  return std::vector<EncodedSample>(first, snapshot.end());
}

platform::Result<void> VQRecordingWriter::writeMovie(const QString& path,
                                                     const std::vector<EncodedSample>& samples) {
  if (samples.empty()) {
    return platform::Error{QStringLiteral("There are no frames to write.")};
  }
  // All frames of one capture share the first frame's format.
  auto created = Mp4PassThroughWriter::create(path, samples.front().format);
  if (!created) {
    return created.error();
  }
  std::unique_ptr<Mp4PassThroughWriter> writer = std::move(created).value();
  if (!writer->startSession(samples.front().presentationTime)) {
    return platform::Error{writer->errorString()};
  }
  qsizetype written = 0;
  for (const EncodedSample& sample : samples) {
    if (!writer->append(sample)) {
      return platform::Error{writer->errorString()};
    }
    afterAppend(path, ++written);
  }
  if (!writer->finish()) {
    return platform::Error{writer->errorString()};
  }
  return {};
}

platform::Result<void> VQRecordingWriter::writeMovieInPlace(const QString& path,
                                                            const std::vector<EncodedSample>& samples) {
  if (path.isEmpty()) {
    return platform::Error{QStringLiteral("There is no file to write the movie to.")};
  }
  // The partial name carries this run's id: a later start removes it if this run is killed.
  const QString partial = platform::folders::makePartialPath(path);
  if (platform::Result<void> written = writeMovie(partial, samples); !written.ok()) {
    QFile::remove(partial);
    return written;
  }
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
    const platform::Error failure{QStringLiteral("The movie could not be moved into place: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(errno)))};
    QFile::remove(partial);
    return failure;
  }
  afterMovedIntoPlace(path);
  return {};
}
