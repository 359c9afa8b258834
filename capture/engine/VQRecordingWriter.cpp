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

}  // namespace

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

bool VQRecordingWriter::writeMovie(const QString& path, const std::vector<EncodedSample>& samples,
                                   QString* error) {
  if (samples.empty()) {
    *error = QStringLiteral("There are no frames to write.");
    return false;
  }
  // All frames of one capture share the first frame's format.
  auto created = Mp4PassThroughWriter::create(path, samples.front().format);
  if (!created) {
    *error = created.error().message;
    return false;
  }
  std::unique_ptr<Mp4PassThroughWriter> writer = std::move(created).value();
  if (!writer->startSession(samples.front().presentationTime)) {
    *error = writer->errorString();
    return false;
  }
  qsizetype written = 0;
  for (const EncodedSample& sample : samples) {
    if (!writer->append(sample)) {
      *error = writer->errorString();
      return false;
    }
    afterAppend(path, ++written);
  }
  if (!writer->finish()) {
    *error = writer->errorString();
    return false;
  }
  return true;
}

bool VQRecordingWriter::writeMovieInPlace(const QString& path, const std::vector<EncodedSample>& samples,
                                          QString* error) {
  if (path.isEmpty()) {
    *error = QStringLiteral("There is no file to write the movie to.");
    return false;
  }
  // The partial name carries this run's id: a later start removes it if this run is killed.
  const QString partial = platform::folders::makePartialPath(path);
  if (!writeMovie(partial, samples, error)) {
    QFile::remove(partial);
    return false;
  }
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
    *error = QStringLiteral("The movie could not be moved into place: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(partial);
    return false;
  }
  return true;
}
