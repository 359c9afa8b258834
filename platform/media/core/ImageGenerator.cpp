#include "platform/media/core/ImageGenerator.h"

#include "platform/media/core/FrameImage.h"

#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/StreamTime.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {

QSize fittedSize(QSize size, const QSize& maximum)
{
    if (maximum.isEmpty() || (size.width() <= maximum.width() && size.height() <= maximum.height())) return size;
    const double scale = std::min(double(maximum.width()) / size.width(), double(maximum.height()) / size.height());
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
}

int64_t presentationTimestamp(const AVFrame& frame)
{
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

// Receives every frame the decoder has ready; `accept` returns true to stop.
template <typename Accept>
int drain(AVCodecContext* codec, AVFrame* scratch, Accept accept, bool* done)
{
    int rc;
    while ((rc = avcodec_receive_frame(codec, scratch)) >= 0) {
        if (accept(scratch)) {
            *done = true;
            return 0;
        }
    }
    return (rc == AVERROR(EAGAIN)) ? 0 : rc;
}

// The frame as the picture handed out: scaled to fit `maximumSize`, converted to RGB, then turned by
// `rotation`.
QImage renderImage(const AVFrame& frame, const QTransform& rotation, const QSize& maximumSize, SwsContextPtr& scaler,
                   QString* error)
{
    const QSize sourceSize(frame.width, frame.height);
    const QSize displayed = rotation.mapRect(QRect(QPoint(0, 0), sourceSize)).size();
    const QSize fitted = fittedSize(displayed, maximumSize);
    // Scale before rotating; a quarter turn swaps the sides of the fitted picture.
    const bool swapsSides = std::abs(rotation.m12()) > std::abs(rotation.m11());
    const QSize scaled = (swapsSides ? fitted.transposed() : fitted).expandedTo(QSize(1, 1));

    SwsContext* sws = sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                           static_cast<AVPixelFormat>(frame.format), scaled.width(), scaled.height(),
                                           AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr);
    scaler.reset(sws);
    if (!sws) {
        *error = QStringLiteral("cannot convert the frame's pixels");
        return {};
    }
    const int* coefficients = sws_getCoefficients(frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame.colorspace);
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(sws, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    QImage image = scaleFrameToImage(sws, frame, scaled);
    if (image.isNull()) {
        *error = QStringLiteral("cannot convert the frame's pixels");
        return {};
    }
    return rotation.isIdentity() ? image : image.transformed(rotation);
}

}  // namespace

struct ImageGenerator::Decoder {
    InputFormatPtr input;
    CodecContextPtr codec;
    SwsContextPtr sws;  // cached between calls
    int streamIndex = -1;
    AVRational timeBase{0, 1};

    // Opens the movie at `path` for decoding `track`; null with `error` set when it cannot.
    static std::unique_ptr<Decoder> open(const QString& path, const AssetTrack& track, QString* error);

    // The frame on screen at `target` (stream ticks), or the first frame for earlier times. A frame
    // up to `before` ticks earlier will do; `anyBefore` accepts the key frame the seek lands on.
    AvFramePtr frameAt(int64_t target, int64_t before, bool anyBefore);
};

std::unique_ptr<ImageGenerator::Decoder> ImageGenerator::Decoder::open(const QString& path, const AssetTrack& track,
                                                                       QString* error)
{
    auto decoder = std::make_unique<Decoder>();
    decoder->input = openInput(path, error);
    if (!decoder->input) return nullptr;
    if (track.streamIndex >= static_cast<int>(decoder->input->nb_streams)) {
        *error = QStringLiteral("the movie changed since it was opened");
        return nullptr;
    }
    decoder->streamIndex = track.streamIndex;
    AVStream* stream = decoder->input->streams[decoder->streamIndex];
    decoder->timeBase = stream->time_base;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        *error = QStringLiteral("no decoder for %1").arg(track.codecName);
        return nullptr;
    }
    decoder->codec.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder->codec.get(), stream->codecpar);
    decoder->codec->thread_type = FF_THREAD_SLICE;
    const int rc = avcodec_open2(decoder->codec.get(), codec, nullptr);
    if (rc < 0) {
        *error = QStringLiteral("cannot open the decoder: %1").arg(avErrorString(rc));
        return nullptr;
    }
    for (unsigned i = 0; i < decoder->input->nb_streams; ++i) {
        decoder->input->streams[i]->discard = (int(i) == decoder->streamIndex) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return decoder;
}

AvFramePtr ImageGenerator::Decoder::frameAt(int64_t target, int64_t before, bool anyBefore)
{
    if (av_seek_frame(input.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(input.get(), streamIndex, INT64_MIN, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    }
    avcodec_flush_buffers(codec.get());

    AvFramePtr chosen = makeFrame();
    bool haveChosen = false;
    AvFramePtr scratch = makeFrame();
    auto accept = [&](AVFrame* frame) {
        const int64_t pts = presentationTimestamp(*frame);
        if (pts != AV_NOPTS_VALUE && pts > target) {
            if (!haveChosen) {  // the time lies before the first frame
                av_frame_unref(chosen.get());
                av_frame_move_ref(chosen.get(), frame);
                haveChosen = true;
            }
            av_frame_unref(frame);
            return true;
        }
        av_frame_unref(chosen.get());
        av_frame_move_ref(chosen.get(), frame);
        haveChosen = true;
        return pts == target || anyBefore || (pts != AV_NOPTS_VALUE && target - pts <= before);
    };

    // Without reordering, packets arrive in presentation order: once a frame at or before the time is
    // decoded, a packet after the time proves it is the one shown, without decoding that packet.
    const bool inPresentationOrder = input->streams[streamIndex]->codecpar->video_delay == 0;
    bool done = false;
    AvPacketPtr packet = makePacket();
    while (!done && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        if (inPresentationOrder && haveChosen && packet->pts != AV_NOPTS_VALUE && packet->pts > target) {
            av_packet_unref(packet.get());
            done = true;
            break;
        }
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: skip it
        if (drain(codec.get(), scratch.get(), accept, &done) < 0) break;
    }
    if (!done) {  // the end of the movie: the decoder may still hold frames
        avcodec_send_packet(codec.get(), nullptr);
        drain(codec.get(), scratch.get(), accept, &done);
    }
    return haveChosen ? std::move(chosen) : nullptr;
}

ImageGenerator::ImageGenerator(std::shared_ptr<const Asset> asset)
    : m_asset(std::move(asset))
{
}

ImageGenerator::~ImageGenerator() = default;

GeneratedImage ImageGenerator::copyImageAtTime(const MediaTime& requestedTime)
{
    GeneratedImage result;
    if (!m_asset || !m_asset->isReadable()) {
        result.error = m_asset ? m_asset->errorString() : QStringLiteral("no asset");
        return result;
    }
    const AssetTrack* track = m_asset->lastVideoTrack();
    if (!track) {
        result.error = QStringLiteral("the movie has no video track");
        return result;
    }
    if (!requestedTime.isNumeric()) {
        result.error = QStringLiteral("the requested time is not a number");
        return result;
    }
    if (!m_decoder) {
        m_decoder = Decoder::open(m_asset->path(), *track, &result.error);
        if (!m_decoder) return result;
    }

    const int64_t target = toStreamTimestamp(requestedTime, m_decoder->timeBase);
    const bool anyBefore = !m_toleranceBefore.isNumeric();
    const int64_t before = anyBefore
        ? 0
        : toStreamTimestamp(MediaTime::maximum(m_toleranceBefore, MediaTime::zero()), m_decoder->timeBase);
    const AvFramePtr frame = m_decoder->frameAt(target, before, anyBefore);
    if (!frame) {
        result.error = QStringLiteral("no frame could be decoded");
        return result;
    }
    QTransform rotation;
    if (m_appliesTransform) {
        const QTransform& t = track->preferredTransform;
        rotation = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    }
    result.image = renderImage(*frame, rotation, m_maximumSize, m_decoder->sws, &result.error);
    if (!result.image.isNull()) result.actualTime = streamTime(presentationTimestamp(*frame), m_decoder->timeBase);
    return result;
}

}  // namespace platform::media
