#include "platform/media/core/Asset.h"

#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/StreamTime.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QFileInfo>

namespace platform::media {

namespace {

MediaType mediaTypeOf(const AVCodecParameters* par) {
  switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return MediaType::Video;
    case AVMEDIA_TYPE_AUDIO:
      return MediaType::Audio;
    default:
      return MediaType::Other;
  }
}

QString formatDescriptionOf(const AVCodecParameters* par) {
  if (par->codec_tag != 0) {
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(tag, par->codec_tag);
    return QString::fromLatin1(tag);
  }
  return QString::fromLatin1(avcodec_get_name(par->codec_id));
}

QTransform transformOf(const AVStream* stream) {
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!data || size < 9 * sizeof(int32_t)) return QTransform();
  int32_t m[9];
  memcpy(m, data, sizeof m);
  // 16.16 fixed point; x' = a*x + c*y + tx, y' = b*x + d*y + ty.
  auto fixed = [](int32_t v) { return v / 65536.0; };
  return QTransform(fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7]));
}

double frameRateOf(const AVStream* stream) {
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) return av_q2d(stream->avg_frame_rate);
  if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) return av_q2d(stream->r_frame_rate);
  return 0.0;
}

// The track at `streamIndex` of `input`. The duration comes from the stream, or from the container when
// the stream does not know it.
AssetTrack describeTrack(const AVFormatContext& input, int streamIndex) {
  const AVStream* stream = input.streams[streamIndex];
  const AVCodecParameters* par = stream->codecpar;
  AssetTrack track;
  track.trackID = streamIndex + 1;
  track.streamIndex = streamIndex;
  track.mediaType = mediaTypeOf(par);
  track.codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
  track.formatDescription = formatDescriptionOf(par);
  track.estimatedDataRate = par->bit_rate > 0 ? static_cast<double>(par->bit_rate) : 0.0;
  track.sampleCount = stream->nb_frames;
  if (track.mediaType == MediaType::Video) {
    track.naturalSize = QSizeF(par->width, par->height);
    track.nominalFrameRate = frameRateOf(stream);
    track.preferredTransform = transformOf(stream);
  }
  const MediaTime start = stream->start_time == AV_NOPTS_VALUE
                              ? MediaTime::zero()
                              : streamTime(stream->start_time, stream->time_base);
  MediaTime length = stream->duration != AV_NOPTS_VALUE && stream->duration > 0
                         ? streamTime(stream->duration, stream->time_base)
                         : MediaTime::invalid();
  if (!length.isNumeric() && input.duration != AV_NOPTS_VALUE && input.duration > 0) {
    length = streamTime(input.duration, AVRational{1, AV_TIME_BASE});
  }
  if (!length.isNumeric()) length = MediaTime::zero();
  track.timeRange = MediaTimeRange{start, length};
  return track;
}

}  // namespace

std::shared_ptr<const Asset> Asset::open(const QUrl& fileUrl) {
  std::shared_ptr<Asset> asset(new Asset());
  asset->m_url = fileUrl;
  asset->read();
  return asset;
}

std::shared_ptr<const Asset> Asset::openFile(const QString& path) { return open(QUrl::fromLocalFile(path)); }

void Asset::read() {
  if (!m_url.isLocalFile()) {
    m_error = QStringLiteral("not a file URL: %1").arg(m_url.toString());
    return;
  }
  const QString file = m_url.toLocalFile();
  if (!QFileInfo(file).isFile()) {
    m_error = QStringLiteral("no movie at %1").arg(file);
    return;
  }
  Result<InputFormatPtr> opened = openInput(file);
  if (!opened) {
    m_error = opened.error().message;
    return;
  }
  InputFormatPtr input = std::move(opened).value();

  MediaTime longest = MediaTime::zero();
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AssetTrack track = describeTrack(*input, static_cast<int>(i));
    if (track.mediaType != MediaType::Other) longest = MediaTime::maximum(longest, track.timeRange.end());
    m_tracks.append(track);
  }
  m_duration = longest;
  m_readable = true;
}

QList<AssetTrack> Asset::tracksWithMediaType(MediaType type) const {
  QList<AssetTrack> matching;
  for (const AssetTrack& track : m_tracks) {
    if (track.mediaType == type) matching.append(track);
  }
  return matching;
}

const AssetTrack* Asset::lastVideoTrack() const {
  for (auto it = m_tracks.crbegin(); it != m_tracks.crend(); ++it) {
    if (it->mediaType == MediaType::Video) return &*it;
  }
  return nullptr;
}

}  // namespace platform::media
