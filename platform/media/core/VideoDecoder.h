#pragma once

// Decodes the pictures of one video track of a movie, in presentation order, from any point.
//
// Seeking lands on the key frame at or before a time; decoding goes forward from there. On top of that
// sit the two requests every reader of pictures needs: the frame shown at a time (the last frame whose
// presentation time is at or before it), and the frame just before a time (for stepping backwards).
// Recordings are all key frames, so each of those costs one seek and one decode; other movies decode
// forward from the previous key frame.
//
// When the track's packets come in presentation order (no reordering), the decoder reads one packet
// ahead to learn where the next frame starts without decoding it. One decoder is used from one thread
// at a time. Only code inside platform/ includes this header.

#include "platform/media/core/Asset.h"
#include "platform/media/core/FFmpegPtr.h"
#include "platform/media/core/MediaTime.h"

#include <QList>
#include <QSize>
#include <QString>

namespace platform::media {

// One decoded picture and when it is shown.
struct DecodedVideoFrame {
  AvFramePtr frame;    // the picture (its own reference); null when there is none
  MediaTime time;      // presentation time, in the track's time base
  MediaTime duration;  // how long it is shown (from the container); invalid when unknown
  bool keyFrame = false;

  bool isNull() const { return !frame; }
  // The end of the frame's display interval: time + duration (time when the duration is unknown).
  MediaTime endTime() const;
};

// One sample of the track as the container lists it; nothing is decoded to learn it.
struct VideoSample {
  MediaTime time;         // presentation time (the decoding time when the container gives none)
  bool keyFrame = false;  // a sync sample
};

class VideoDecoder {
 public:
  struct Options {
    // Decoder threads; 0 lets the codec choose from the machine's cores.
    int threadCount = 1;
    // Frame threading decodes several frames at once: more throughput for straight reading, but
    // every seek then waits for the pipeline to fill. Off for random access.
    bool frameThreads = false;
  };

  VideoDecoder();
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // Opens the asset's last video track (or the given one). Fails when the movie cannot be read, has no
  // video track or has no decoder for it.
  platform::Result<void> open(const Asset& asset);
  platform::Result<void> open(const Asset& asset, const AssetTrack& track);
  platform::Result<void> open(const Asset& asset, const Options& options);
  platform::Result<void> open(const Asset& asset, const AssetTrack& track, const Options& options);
  bool isOpen() const { return m_codec != nullptr; }

  const AssetTrack& track() const { return m_track; }
  // Whether the container marks every sample of the track as a key frame (as the capture writes
  // recordings): any frame then decodes on its own.
  bool everyFrameIsKeyFrame() const { return m_everyFrameIsKeyFrame; }
  AVRational timeBase() const;
  // Coded picture size (before any display transform).
  QSize frameSize() const;
  const AVCodecParameters* codecParameters() const;
  // The last error (a damaged packet that was skipped is not one).
  const QString& errorString() const { return m_error; }
  // Forgets the last error, so that a later one can be told apart from it.
  void clearError() { m_error.clear(); }

  // Moves to the key frame at or before `time` (the first frame for earlier times); the next decoded
  // frame is that key frame. False when the movie cannot be repositioned.
  bool seekToKeyFrame(const MediaTime& time);
  // The same for the key frame at or before the last frame that starts strictly before `time`.
  bool seekToKeyFrameBefore(const MediaTime& time);

  // The next frame in presentation order. False at the end of the track (atEnd()) or on a read error.
  bool decodeNext(DecodedVideoFrame* frame);
  // The next frame when it starts strictly before `limit`; false (and nothing consumed) when it starts at
  // or after it, at the end of the track, or on an error.
  bool decodeNextBefore(const MediaTime& limit, DecodedVideoFrame* frame);
  bool atEnd() const { return m_atEnd; }

  // The frame shown at `time`: the last one whose presentation time is at or before it (the first frame
  // for earlier times, the last for later ones). A frame that starts up to `toleranceBefore` before the
  // time also does: positive infinity takes the key frame at or before it, which costs one decode.
  bool decodeFrameAt(const MediaTime& time, DecodedVideoFrame* frame,
                     const MediaTime& toleranceBefore = MediaTime::zero());
  // The last frame that starts strictly before `time`; false when there is none (the time is at or
  // before the first frame).
  bool decodeFrameBefore(const MediaTime& time, DecodedVideoFrame* frame);

  // Every sample of the track in file order, read from the container alone; samples it marks as discarded
  // or that carry no time are left out. The next decoded frame is then the first of the track. False
  // with the error set when the container cannot be read to its end (the samples read so far are kept).
  bool readSamples(QList<VideoSample>* samples);

 private:
  int64_t stamp(const MediaTime& time) const;
  bool seekToStamp(int64_t target);
  // Reads the next packet of the track into m_pending (when it is empty). False at the end or on error.
  bool fillPending();
  bool nextBefore(int64_t limit, DecodedVideoFrame* frame);
  bool receive(DecodedVideoFrame* frame, int64_t* pts);

  AssetTrack m_track;
  InputFormatPtr m_input;
  CodecContextPtr m_codec;
  AvPacketPtr m_pending;  // a packet read ahead, not yet sent to the codec
  bool m_hasPending = false;
  DecodedVideoFrame m_ahead;  // a frame decoded by decodeNextBefore and not handed out
  int64_t m_aheadPts = 0;
  AvFramePtr m_scratch;
  bool m_readEnded = false;  // the demuxer has no packet left (or failed)
  bool m_inputDone = false;  // the codec was sent the drain request
  bool m_atEnd = false;
  bool m_readsAhead = false;  // packets come in presentation order and each gives its frame at once
  bool m_everyFrameIsKeyFrame = false;
  int64_t m_lastPts = AV_NOPTS_VALUE;
  QString m_error;
};

}  // namespace platform::media
