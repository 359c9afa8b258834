#include "platform/media/core/ImageGenerator.h"

#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/FrameImage.h"
#include "platform/media/core/VideoDecoder.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

QSize fittedSize(QSize size, const QSize& maximum) {
  if (maximum.isEmpty() || (size.width() <= maximum.width() && size.height() <= maximum.height()))
    return size;
  const double scale =
      std::min(double(maximum.width()) / size.width(), double(maximum.height()) / size.height());
  return QSize(std::max(1, int(std::lround(size.width() * scale))),
               std::max(1, int(std::lround(size.height() * scale))));
}

// The frame as the picture handed out: scaled to fit `maximumSize`, converted to RGB, then turned by
// `rotation`.
Result<QImage> renderImage(const AVFrame& frame, const QTransform& rotation, const QSize& maximumSize,
                           SwsContextPtr& scaler) {
  const QSize sourceSize(frame.width, frame.height);
  const QSize displayed = rotation.mapRect(QRect(QPoint(0, 0), sourceSize)).size();
  const QSize fitted = fittedSize(displayed, maximumSize);
  // Scale before rotating; a quarter turn swaps the sides of the fitted picture.
  const bool swapsSides = std::abs(rotation.m12()) > std::abs(rotation.m11());
  const QSize scaled = (swapsSides ? fitted.transposed() : fitted).expandedTo(QSize(1, 1));

  SwsContext* sws = cachedScaler(scaler, frame, scaled, AV_PIX_FMT_RGB32, SWS_BICUBIC);
  if (!sws) {
    return Error{QStringLiteral("cannot convert the frame's pixels")};
  }
  const int* coefficients =
      sws_getCoefficients(frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace);
  const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  sws_setColorspaceDetails(sws, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16,
                           1 << 16);

  QImage image = scaleFrameToImage(sws, frame, scaled);
  if (image.isNull()) {
    return Error{QStringLiteral("cannot convert the frame's pixels")};
  }
  return rotation.isIdentity() ? image : image.transformed(rotation);
}

}  // namespace

struct ImageGenerator::Decoder {
  VideoDecoder video;
  SwsContextPtr scaler;  // cached between calls
};

ImageGenerator::ImageGenerator(std::shared_ptr<const Asset> asset) : m_asset(std::move(asset)) {}

ImageGenerator::~ImageGenerator() = default;

Result<GeneratedImage> ImageGenerator::copyImageAtTime(const MediaTime& requestedTime) {
  if (!m_asset || !m_asset->isReadable()) {
    return Error{m_asset ? m_asset->errorString() : QStringLiteral("no asset")};
  }
  const AssetTrack* track = m_asset->lastVideoTrack();
  if (!track) {
    return Error{QStringLiteral("the movie has no video track")};
  }
  if (!requestedTime.isNumeric()) {
    return Error{QStringLiteral("the requested time is not a number")};
  }
  if (!m_decoder) {
    auto decoder = std::make_unique<Decoder>();
    if (Result<void> opened = decoder->video.open(*m_asset, *track); !opened.ok()) return opened.error();
    m_decoder = std::move(decoder);
  }

  // A tolerance that is not a number accepts any earlier frame, as the infinite default does.
  const MediaTime before = m_toleranceBefore.isNumeric() ? m_toleranceBefore : MediaTime::positiveInfinity();
  DecodedVideoFrame frame;
  if (!m_decoder->video.decodeFrameAt(requestedTime, &frame, before)) {
    const QString error = m_decoder->video.errorString();
    return Error{error.isEmpty() ? QStringLiteral("no frame could be decoded") : error};
  }
  QTransform rotation;
  if (m_appliesTransform) {
    const QTransform& t = track->preferredTransform;
    rotation = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
  }
  Result<QImage> image = renderImage(*frame.frame, rotation, m_maximumSize, m_decoder->scaler);
  if (!image.ok()) return image.error();
  return GeneratedImage{std::move(image).value(), frame.time};
}

}  // namespace platform::media
