#include "platform/media/core/ImageGenerator.h"

#include "platform/media/core/FrameImage.h"

#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/StreamTime.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

struct ImageGenerator::Decoder {
    InputFormatPtr input;
    CodecContextPtr codec;
    SwsContext* sws = nullptr;  // cached between calls; freed in the destructor
    int streamIndex = -1;
    AVRational timeBase{0, 1};

    ~Decoder() { sws_freeContext(sws); }
};

namespace {

QSize fittedSize(QSize size, const QSize& maximum)
{
    if (maximum.isEmpty() || (size.width() <= maximum.width() && size.height() <= maximum.height())) return size;
    const double scale = std::min(double(maximum.width()) / size.width(), double(maximum.height()) / size.height());
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
                 std::max(1, int(std::lround(size.height() * scale))));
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

}  // namespace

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
        auto decoder = std::make_unique<Decoder>();
        decoder->input = openInput(m_asset->path(), &result.error);
        if (!decoder->input) return result;
        if (track->streamIndex >= static_cast<int>(decoder->input->nb_streams)) {
            result.error = QStringLiteral("the movie changed since it was opened");
            return result;
        }
        decoder->streamIndex = track->streamIndex;
        AVStream* stream = decoder->input->streams[decoder->streamIndex];
        decoder->timeBase = stream->time_base;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            result.error = QStringLiteral("no decoder for %1").arg(track->codecName);
            return result;
        }
        decoder->codec.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder->codec.get(), stream->codecpar);
        decoder->codec->thread_type = FF_THREAD_SLICE;
        int rc = avcodec_open2(decoder->codec.get(), codec, nullptr);
        if (rc < 0) {
            result.error = QStringLiteral("cannot open the decoder: %1").arg(avErrorString(rc));
            return result;
        }
        for (unsigned i = 0; i < decoder->input->nb_streams; ++i) {
            decoder->input->streams[i]->discard = (int(i) == decoder->streamIndex) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        }
        m_decoder = std::move(decoder);
    }
    Decoder& d = *m_decoder;

    const int64_t target = toStreamTimestamp(requestedTime, d.timeBase);
    const bool anyBefore = !m_toleranceBefore.isNumeric();
    const int64_t before = anyBefore ? 0 : toStreamTimestamp(MediaTime::maximum(m_toleranceBefore, MediaTime::zero()), d.timeBase);

    int rc = av_seek_frame(d.input.get(), d.streamIndex, target, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) rc = av_seek_frame(d.input.get(), d.streamIndex, INT64_MIN, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(d.codec.get());

    AvFramePtr chosen = makeFrame();
    bool haveChosen = false;
    AvFramePtr scratch = makeFrame();
    auto accept = [&](AVFrame* frame) {
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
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
    const bool inPresentationOrder = d.input->streams[d.streamIndex]->codecpar->video_delay == 0;
    bool done = false;
    AvPacketPtr packet = makePacket();
    while (!done) {
        rc = av_read_frame(d.input.get(), packet.get());
        if (rc < 0) break;
        if (packet->stream_index == d.streamIndex && inPresentationOrder && haveChosen
            && packet->pts != AV_NOPTS_VALUE && packet->pts > target) {
            av_packet_unref(packet.get());
            done = true;
            break;
        }
        if (packet->stream_index == d.streamIndex) {
            int sent = avcodec_send_packet(d.codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: skip it
            if (drain(d.codec.get(), scratch.get(), accept, &done) < 0) break;
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!done) {  // the end of the movie: the decoder may still hold frames
        avcodec_send_packet(d.codec.get(), nullptr);
        drain(d.codec.get(), scratch.get(), accept, &done);
    }
    if (!haveChosen) {
        result.error = QStringLiteral("no frame could be decoded");
        return result;
    }

    AVFrame* frame = chosen.get();
    QSize sourceSize(frame->width, frame->height);
    QTransform rotation;
    if (m_appliesTransform) {
        const QTransform& t = track->preferredTransform;
        rotation = QTransform(t.m11(), t.m12(), t.m21(), t.m22(), 0, 0);
    }
    const QSize displayed = rotation.mapRect(QRect(QPoint(0, 0), sourceSize)).size();
    const QSize fitted = fittedSize(displayed, m_maximumSize);
    // Scale before rotating; a quarter turn swaps the sides of the fitted picture.
    const bool swapsSides = std::abs(rotation.m12()) > std::abs(rotation.m11());
    QSize scaled = swapsSides ? fitted.transposed() : fitted;
    scaled = scaled.expandedTo(QSize(1, 1));

    d.sws = sws_getCachedContext(d.sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 scaled.width(), scaled.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
    if (!d.sws) {
        result.error = QStringLiteral("cannot convert the frame's pixels");
        return result;
    }
    const int* coefficients = sws_getCoefficients(frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace);
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(d.sws, coefficients, fullRange, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    QImage image = scaleFrameToImage(d.sws, *frame, scaled);
    if (image.isNull()) {
        result.error = QStringLiteral("cannot convert the frame's pixels");
        return result;
    }
    if (!rotation.isIdentity()) image = image.transformed(rotation);

    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    result.image = image;
    result.actualTime = streamTime(pts, d.timeBase);
    return result;
}

}  // namespace platform::media
