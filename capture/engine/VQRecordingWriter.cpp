#include "capture/engine/VQRecordingWriter.h"

#include "platform/media/encode/Mp4PassThroughWriter.h"

using platform::media::EncodedSample;
using platform::media::MediaTime;
using platform::media::Mp4PassThroughWriter;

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

bool VQRecordingWriter::writeMovie(const QString& path, const std::vector<EncodedSample>& samples, QString* error) {
  if (samples.empty()) {
    *error = QStringLiteral("There are no frames to write.");
    return false;
  }
  // All frames of one capture share the first frame's format.
  auto writer = Mp4PassThroughWriter::create(path, samples.front().format, error);
  if (!writer) {
    return false;
  }
  if (!writer->startSession(samples.front().presentationTime)) {
    *error = writer->errorString();
    return false;
  }
  for (const EncodedSample& sample : samples) {
    if (!writer->append(sample)) {
      *error = writer->errorString();
      return false;
    }
  }
  if (!writer->finish()) {
    *error = writer->errorString();
    return false;
  }
  return true;
}
