#include "platform/media/core/FFmpegPtr.h"

namespace platform::media {

Result<InputFormatPtr> openInput(const QString& path) {
  const QByteArray file = path.toUtf8();
  AVFormatContext* raw = nullptr;
  int rc = avformat_open_input(&raw, file.constData(), nullptr, nullptr);
  if (rc < 0) {
    return Error{QStringLiteral("cannot open %1: %2").arg(path, avErrorString(rc))};
  }
  InputFormatPtr input(raw);
  rc = avformat_find_stream_info(input.get(), nullptr);
  if (rc < 0) {
    return Error{QStringLiteral("cannot read %1: %2").arg(path, avErrorString(rc))};
  }
  return input;
}

}  // namespace platform::media
