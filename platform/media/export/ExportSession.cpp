#include "platform/media/export/ExportSession.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetResize.h"
#include "platform/media/export/AssetWriter.h"
#include "platform/media/export/FrameScaler.h"

#include <QFile>
#include <QPainter>

#include <atomic>
#include <cmath>
#include <mutex>

namespace platform::media {

struct ExportSession::Impl {
  Composition composition;
  QString outputPath;
  Encoding encoding;
  VideoComposition videoComposition;
  QSize outputSize;
  std::atomic<Status> status{Status::Unknown};
  std::atomic<float> progress{0.0f};
  std::atomic<bool> cancelled{false};
  mutable std::mutex mutex;
  std::optional<Error> error;

  Result<void> run();
};

namespace {

// Reads the frames of one composition segment and answers "which picture is on screen at t". A
// reversed segment is read backward in short stretches from its end, one stretch of decoded frames
// held at a time; only the segment's own range of the movie is decoded.
class SegmentCursor {
 public:
  Result<void> start(const CompositionSegment& segment) {
    m_segment = &segment;
    m_current.reset();
    m_next.reset();
    m_stretch.clear();
    m_eachFrameAlone = false;
    m_currentIsRangeStart = false;
    auto reader = AssetReader::open(
        segment.sourcePath, segment.reversed ? AssetReader::Access::Ranges : AssetReader::Access::Straight);
    if (!reader) {
      return reader.error();
    }
    m_reader = std::move(reader.value());
    if (segment.reversed) {
      m_stretchStart = segment.sourceRange.end();  // nothing read yet
      m_eachFrameAlone = m_reader->everyFrameIsKeyFrame();
      return {};
    }
    if (Result<void> status = m_reader->resetForReadingTimeRanges({segment.sourceRange}); !status.ok()) {
      return status;
    }
    m_next = m_reader->copyNextFrame();
    return readerOutcome();
  }

  const CompositionSegment* segment() const { return m_segment; }

  // The frame shown at `compositionTime`; nullopt when the segment has none. Times only move on.
  Result<std::optional<VideoFrame>> frameAt(const MediaTime& compositionTime) {
    const MediaTime offset = compositionTime - m_segment->insertTime;
    if (m_segment->reversed) {
      const MediaTime time = m_segment->sourceRange.end() - offset;
      return m_eachFrameAlone ? frameAloneBefore(time) : frameBackwardBefore(time);
    }
    const MediaTime sourceTime = m_segment->sourceRange.start + offset;
    while (m_next && (!m_current || m_next->presentationTime <= sourceTime)) {
      m_current = std::move(m_next);
      m_next = m_reader->copyNextFrame();
    }
    if (m_reader->error()) {
      return *m_reader->error();
    }
    return m_current;
  }

 private:
  static constexpr double kStretchSeconds = 2.0;

  // Whether the reader stopped on a failure.
  Result<void> readerOutcome() const {
    if (m_reader->error()) {
      return *m_reader->error();
    }
    return {};
  }

  // frameBackwardBefore for a movie of key frames alone: only the frames shown are decoded, each on its
  // own. Times only move back, so a frame found stays the answer until the time reaches its start.
  Result<std::optional<VideoFrame>> frameAloneBefore(const MediaTime& time) {
    const MediaTime rangeStart = m_segment->sourceRange.start;
    const bool atRangeStart = time <= rangeStart;
    if (m_current && (m_current->presentationTime < time || (atRangeStart && m_currentIsRangeStart))) {
      return m_current;
    }
    std::optional<VideoFrame> frame = atRangeStart ? std::nullopt : m_reader->copyFrameBefore(time);
    if (!frame && !m_reader->error()) {
      frame = m_reader->copyFrameAt(rangeStart);  // none began before it inside the range
      m_currentIsRangeStart = true;
    }
    if (Result<void> status = readerOutcome(); !status.ok()) {
      return status.error();
    }
    m_current = std::move(frame);
    return m_current;
  }

  // The last frame that began before `time`, or the frame on screen at the range's start.
  Result<std::optional<VideoFrame>> frameBackwardBefore(const MediaTime& time) {
    const MediaTime rangeStart = m_segment->sourceRange.start;
    while (rangeStart < m_stretchStart &&
           (m_stretch.isEmpty() || time <= m_stretch.first().presentationTime)) {
      if (Result<void> status = readStretchBefore(m_stretchStart); !status.ok()) {
        return status.error();
      }
    }
    for (auto it = m_stretch.crbegin(); it != m_stretch.crend(); ++it) {
      if (it->presentationTime < time) {
        return std::optional<VideoFrame>(*it);
      }
    }
    if (m_stretch.isEmpty()) {
      return std::optional<VideoFrame>();
    }
    return std::optional<VideoFrame>(m_stretch.first());
  }

  // Replaces the held frames with those that begin in the stretch before `end` (the first stretch of
  // the range also keeps the frame on screen at its start).
  Result<void> readStretchBefore(const MediaTime& end) {
    const MediaTime rangeStart = m_segment->sourceRange.start;
    const MediaTime start =
        MediaTime::maximum(rangeStart, end - MediaTime::fromSeconds(kStretchSeconds, 1000000000));
    m_stretch.clear();
    if (Result<void> status = m_reader->resetForReadingTimeRanges({MediaTimeRange::fromStartEnd(start, end)});
        !status.ok()) {
      return status;
    }
    while (std::optional<VideoFrame> frame = m_reader->copyNextFrame()) {
      if (start == rangeStart || start <= frame->presentationTime) {
        m_stretch.append(std::move(*frame));
      }
    }
    m_stretchStart = start;
    return readerOutcome();
  }

  const CompositionSegment* m_segment = nullptr;
  std::unique_ptr<AssetReader> m_reader;
  std::optional<VideoFrame> m_current;
  std::optional<VideoFrame> m_next;
  QList<VideoFrame> m_stretch;  // reversed segments: frames in display order
  MediaTime m_stretchStart;
  bool m_eachFrameAlone = false;  // reversed segments of key frames alone: no stretches
  bool m_currentIsRangeStart = false;
};

MediaTime defaultFrameDuration(double nominalFrameRate) {
  const int rate = static_cast<int>(nominalFrameRate);
  return MediaTime::make(1, rate > 0 ? rate : 30);
}

}  // namespace

Result<void> ExportSession::Impl::run() {
  const MediaTime duration = composition.duration();
  if (composition.isEmpty() || duration <= MediaTime::zero()) {
    return Error{QStringLiteral("There is nothing to export: the clip is empty.")};
  }
  MediaTime frameDuration = videoComposition.frameDuration;
  if (!frameDuration.isNumeric() || frameDuration <= MediaTime::zero()) {
    frameDuration = defaultFrameDuration(composition.nominalFrameRate());
  }
  const QSize renderSize =
      videoComposition.renderSize.isEmpty() ? composition.naturalSize() : videoComposition.renderSize;
  const QSize outputSize =
      this->outputSize.isEmpty() ? outputSizeFor(renderSize, encoding) : this->outputSize;
  if (outputSize.isEmpty()) {
    return Error{QStringLiteral("The clip has no picture size.")};
  }

  WriterSettings settings;
  settings.size = outputSize;
  if (encoding == Encoding::Delivery) {
    settings.quality = WriterSettings::Quality::Constant;
    settings.crf = 16;
    settings.fastStart = true;
  } else {
    settings.quality = WriterSettings::Quality::Lossless;
  }
  settings.frameRate = 1.0 / frameDuration.seconds();
  // A timescale that holds every frame time exactly.
  const int64_t scale = int64_t(frameDuration.timescale()) * 1000;
  settings.timescale = scale <= 2000000000 ? int32_t(scale) : frameDuration.timescale();
  auto writer = AssetWriter::create(outputPath, settings);
  if (!writer) {
    return writer.error();
  }

  const double frameSeconds = frameDuration.seconds();
  const int64_t frameCount =
      std::max<int64_t>(1, int64_t(std::ceil(duration.seconds() / frameSeconds - 1e-9)));
  SegmentCursor cursor;
  FrameScaler scaler;
  std::optional<VideoFrame> lastFrame;
  for (int64_t k = 0; k < frameCount; ++k) {
    if (cancelled.load()) {
      return Error{QStringLiteral("The export was cancelled.")};
    }
    const MediaTime time = MediaTime(frameDuration.value() * k, frameDuration.timescale());
    const CompositionSegment* segment = composition.segmentAt(time);
    std::optional<VideoFrame> frame;
    if (segment) {
      if (cursor.segment() != segment) {
        if (Result<void> status = cursor.start(*segment); !status.ok()) {
          return status;
        }
      }
      auto shown = cursor.frameAt(time);
      if (!shown) {
        return shown.error();
      }
      frame = shown.value();
    }
    if (!frame) {
      frame = lastFrame;  // a gap shows the picture before it
    }
    if (!frame) {
      continue;
    }
    lastFrame = frame;
    Result<void> appended;
    if (videoComposition.overlay) {
      QImage image = scaler.toImage(*frame->picture, outputSize, FrameScaler::kResizeFlags);
      if (image.isNull()) {
        return Error{QStringLiteral("Out of memory while rendering the clip.")};
      }
      {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(double(outputSize.width()) / renderSize.width(),
                      double(outputSize.height()) / renderSize.height());
        videoComposition.overlay(painter, renderSize, time);
      }
      appended = (*writer)->appendImage(image, time);
    } else {
      appended = (*writer)->appendFrame(*frame, time);
    }
    if (!appended.ok()) {
      return appended;
    }
    progress.store(float(k + 1) / float(frameCount));
  }
  if ((*writer)->framesWritten() == 0) {
    return Error{QStringLiteral("The clip has no frames to export.")};
  }
  return (*writer)->finish(duration);
}

ExportSession::ExportSession(Composition composition, QString outputPath, Encoding encoding)
    : m_impl(std::make_shared<Impl>()) {
  m_impl->composition = std::move(composition);
  m_impl->outputPath = std::move(outputPath);
  m_impl->encoding = encoding;
}

ExportSession::~ExportSession() = default;

void ExportSession::setVideoComposition(VideoComposition videoComposition) {
  m_impl->videoComposition = std::move(videoComposition);
}

void ExportSession::setOutputSize(QSize size) { m_impl->outputSize = size; }

QSize ExportSession::outputSizeFor(const QSize& renderSize, Encoding encoding) {
  if (renderSize.isEmpty()) {
    return {};
  }
  QSizeF size(renderSize);
  if (size.width() > kMaximumSize.width() || size.height() > kMaximumSize.height()) {
    size = size.scaled(QSizeF(kMaximumSize), Qt::KeepAspectRatio);
  }
  return AssetResize::wholeSize(size, encoding == Encoding::Delivery);
}

void ExportSession::exportAsynchronously(std::function<void()> completion) {
  std::shared_ptr<Impl> impl = m_impl;
  impl->status.store(Status::Waiting);
  dispatch::globalQueue(dispatch::Priority::Default).async([impl, completion = std::move(completion)] {
    impl->status.store(Status::Exporting);
    Result<void> outcome = impl->run();
    if (!outcome.ok()) {
      QFile::remove(impl->outputPath);
      {
        std::lock_guard lock(impl->mutex);
        impl->error = outcome.error();
      }
      impl->status.store(Status::Failed);
    } else {
      impl->progress.store(1.0f);
      impl->status.store(Status::Completed);
    }
    if (completion) {
      completion();
    }
  });
}

void ExportSession::cancelExport() { m_impl->cancelled.store(true); }

ExportSession::Status ExportSession::status() const { return m_impl->status.load(); }
float ExportSession::progress() const { return m_impl->progress.load(); }
std::optional<Error> ExportSession::error() const {
  std::lock_guard lock(m_impl->mutex);
  return m_impl->error;
}

}  // namespace platform::media
