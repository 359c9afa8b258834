#include "platform/media/export/FrameScaler.h"

#include "platform/media/core/FrameImage.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace platform::media {

AvFramePtr FrameScaler::convert(const AVFrame& source, QSize size, AVPixelFormat format, int flags) {
  AvFramePtr frame = makeFrame();
  if (!frame || size.isEmpty()) {
    return nullptr;
  }
  frame->width = size.width();
  frame->height = size.height();
  frame->format = format;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    return nullptr;
  }
  SwsContext* sws = cachedScaler(m_context, source, size, format, flags);
  if (!sws) {
    return nullptr;
  }
  sws_scale(sws, source.data, source.linesize, 0, source.height, frame->data, frame->linesize);
  return frame;
}

QImage FrameScaler::toImage(const AVFrame& source, QSize size, int flags) {
  if (size.isEmpty()) {
    size = QSize(source.width, source.height);
  }
  return frameToImage(source, size, flags, m_context);
}

AvFramePtr FrameScaler::fromImage(const QImage& image, QSize size, AVPixelFormat format, int flags) {
  const QImage rgb =
      (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
          ? image
          : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  AVFrame view{};
  view.width = rgb.width();
  view.height = rgb.height();
  view.format = AV_PIX_FMT_BGRA;
  view.data[0] = const_cast<uint8_t*>(rgb.constBits());
  view.linesize[0] = static_cast<int>(rgb.bytesPerLine());
  return convert(view, size, format, flags);
}

}  // namespace platform::media
