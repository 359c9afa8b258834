#include "export/VQGIFGenerator.h"

#include "app/core/VQFileManager.h"
#include "app/library/VQRecording.h"
#include "export/ExportLogging.h"
#include "export/VQExportOverlay.h"
#include "export/VQGIFFrameWriter.h"
#include "export/VQRunningExports.h"
#include "export/VQWriteAll.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/folders/Folders.h"
#include "platform/media/export/AssetReader.h"
#include "platform/media/export/AssetResize.h"
#include "platform/media/export/ExportSession.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

using platform::media::AssetResize;
using platform::media::Composition;
using platform::media::ExportSession;
using platform::media::MediaTime;
using platform::media::MediaTimeRange;
using platform::media::VideoComposition;
namespace dispatch = platform::dispatch;

namespace {

using Completion = VQGIFGenerator::Completion;
using Progress = VQGIFGenerator::Progress;

// Hands the outcome to the caller on the main queue; every operation ends here exactly once.
void finish(const Completion& completion, platform::Result<void> outcome) {
  if (!outcome.ok()) {
    qCWarning(lcExport).noquote() << outcome.error().message;
  }
  dispatch::mainQueue().async([completion, outcome = std::move(outcome)] {
    if (completion) {
      completion(outcome);
    }
  });
}

void finish(const Completion& completion, const QString& failure) {
  finish(completion, platform::Error{failure});
}

void reportOnMain(const Progress& progress, float fraction) {
  if (progress) {
    dispatch::mainQueue().async([progress, fraction] { progress(fraction); });
  }
}

const QString kCancelled = QStringLiteral("The export was cancelled.");

const char* const kVideoSaying = "The video could not be saved as “%1”: %2";
const char* const kGIFSaying = "The GIF could not be saved as “%1”: %2";
const char* const kPictureSaying = "The picture could not be saved as “%1”: %2";

// What the caller shows of a failure names the file it asked for. The files written on the way to it
// beside it (`<name>.partial-…`) go by its name, and a reason that names it nowhere is said of it, in
// `saying` (with %1 for the file's name and %2 for the reason). A cancellation is told as it is.
Completion namingDestination(const QUrl& url, const char* saying, Completion completion) {
  if (!completion) {
    return completion;
  }
  return [fileName = url.fileName(), saying,
          completion = std::move(completion)](platform::Result<void> outcome) {
    if (outcome.ok() || fileName.isEmpty() || outcome.error().message == kCancelled) {
      completion(std::move(outcome));
      return;
    }
    static const QRegularExpression partialSuffix(QStringLiteral("\\.partial-[A-Za-z0-9-]+"));
    QString message = outcome.error().message;
    for (qsizetype at = message.indexOf(fileName); at >= 0;
         at = message.indexOf(fileName, at + fileName.size())) {
      const QRegularExpressionMatch suffix =
          partialSuffix.match(message, at + fileName.size(), QRegularExpression::NormalMatch,
                              QRegularExpression::AnchorAtOffsetMatchOption);
      if (suffix.hasMatch()) {
        message.remove(suffix.capturedStart(), suffix.capturedLength());
      }
    }
    if (!message.contains(fileName)) {
      message = QString::fromUtf8(saying).arg(fileName, message);
    }
    completion(platform::Error{message});
  };
}

// A cancellation of a new operation, registered so that quitting stops it.
std::shared_ptr<VQExportCancellation> registered(std::shared_ptr<VQExportCancellation> cancellation) {
  if (!cancellation) {
    cancellation = std::make_shared<VQExportCancellation>();
  }
  VQRunningExports::shared().add(cancellation);
  return cancellation;
}

std::function<bool()> askCancelled(const std::shared_ptr<VQExportCancellation>& cancellation) {
  return [cancellation] { return cancellation && cancellation->isCancelled(); };
}

QUrl makeTempMovie() {
  return VQFileManager::getCurrentInstance().makeTempFileWithExtension(QStringLiteral("mp4"));
}

void deleteTemp(const QUrl& url) {
  if (url.isValid()) {
    VQFileManager::getCurrentInstance().deleteFile(url);
  }
}

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// A new file beside the destination, for a movie that replaces the destination only once complete. Its
// name carries the run, so a later start removes it if this run is killed first.
QString partialPathBeside(const QString& destination) {
  return platform::folders::makePartialPath(destination);
}

// Copies a file to a new path; the reason when it fails.
platform::Result<void> copyFile(const QString& from, const QString& to,
                                const std::function<bool()>& isCancelled) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) {
    return platform::Error{source.errorString()};
  }
  // Unbuffered, so that a failed write is seen at once with the system's reason.
  QFile target(to);
  if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
    return platform::Error{target.errorString()};
  }
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    if (isCancelled()) {
      return platform::Error{kCancelled};
    }
    const qint64 read = source.read(buffer.data(), buffer.size());
    if (read < 0) {
      return platform::Error{source.errorString()};
    }
    if (read == 0) {
      break;
    }
    if (!writeAll(target, buffer.constData(), read)) {
      return platform::Error{target.errorString()};
    }
  }
  target.close();
  if (target.error() != QFileDevice::NoError) {
    return platform::Error{target.errorString()};
  }
  return {};
}

// Flushes a finished file to disk and moves it over the destination (the caller's save panel already
// asked whether to replace a file there).
platform::Result<void> moveIntoPlace(const QString& partial, const QString& destination) {
  const QByteArray native = QFile::encodeName(partial);
  const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return platform::Error{systemError(errno)};
  }
  const int synced = ::fsync(fd);
  const int syncError = errno;
  ::close(fd);
  if (synced != 0) {
    return platform::Error{systemError(syncError)};
  }
  if (std::rename(native.constData(), QFile::encodeName(destination).constData()) != 0) {
    return platform::Error{systemError(errno)};
  }
  return {};
}

// What one video export needs, fixed at its start.
struct VideoJob {
  QString moviePath;
  MediaTime movieDuration;
  QSizeF naturalSize;
  QSizeF requestedSize;
  VQLoopType loopType = VQLoopType::Normal;
  MediaTime start;
  MediaTime end;
  std::shared_ptr<platform::layers::Layer> captionsLayer;
  std::shared_ptr<platform::layers::Layer> watermarkLayer;
  std::optional<double> fps;
  QString outputPath;
  ExportSession::Encoding encoding = ExportSession::Encoding::Delivery;
  QUrl exportedMovie;
  Progress progress;
  Completion completion;
  std::shared_ptr<VQExportCancellation> cancellation;

  // Ends a cancelled job (true), else says false.
  bool stopIfCancelled() {
    if (!cancellation || !cancellation->isCancelled()) {
      return false;
    }
    fail(kCancelled);
    return true;
  }

  void fail(const QString& message) {
    deleteTemp(exportedMovie);
    finish(completion, message);
  }
};

void startExport(const std::shared_ptr<VideoJob>& job, Composition composition);
void finishExport(const std::shared_ptr<VideoJob>& job, const std::shared_ptr<ExportSession>& session);

// Polls the session's progress every quarter second while it waits or exports, without blocking a thread.
void pollProgress(const std::shared_ptr<VideoJob>& job, const std::shared_ptr<ExportSession>& session) {
  const ExportSession::Status status = session->status();
  if (status != ExportSession::Status::Waiting && status != ExportSession::Status::Exporting) {
    return;
  }
  reportOnMain(job->progress, session->progress());
  dispatch::after(0.25, dispatch::globalQueue(dispatch::Priority::Low),
                  [job, session] { pollProgress(job, session); });
}

void buildComposition(const std::shared_ptr<VideoJob>& job) {
  if (job->stopIfCancelled()) {
    return;
  }
  const MediaTime duration = job->end - job->start;
  if (!duration.isNumeric() || duration <= MediaTime::zero()) {
    job->fail(QStringLiteral("The trimmed clip is empty."));
    return;
  }
  Composition composition;
  if (job->loopType == VQLoopType::Normal) {
    if (platform::Result<void> status =
            composition.insertTimeRange({job->start, duration}, job->moviePath, MediaTime::zero());
        !status.ok()) {
      job->fail(status.error().message);
      return;
    }
    startExport(job, std::move(composition));
    return;
  }
  // Reverse and Ping-Pong play the trimmed range backward, read straight from the movie.
  platform::Result<void> status;
  if (job->loopType == VQLoopType::Reverse) {
    status = composition.insertReversedTimeRange({job->start, duration}, job->moviePath, MediaTime::zero());
  } else {
    status = composition.insertTimeRange({job->start, duration}, job->moviePath, MediaTime::zero());
    if (status.ok()) {
      status = composition.insertReversedTimeRange({job->start, duration}, job->moviePath, duration);
    }
  }
  if (!status.ok()) {
    job->fail(status.error().message);
    return;
  }
  startExport(job, std::move(composition));
}

void startExport(const std::shared_ptr<VideoJob>& job, Composition composition) {
  // The overlay is laid out on the movie's own pixel size, whatever size the frames are rendered at.
  const QSize movieSize = job->naturalSize.toSize();
  VideoComposition video;
  video.renderSize = movieSize.isEmpty() ? composition.naturalSize() : movieSize;
  const int rate = job->fps ? static_cast<int>(*job->fps) : static_cast<int>(composition.nominalFrameRate());
  video.frameDuration = MediaTime::make(1, rate > 0 ? rate : 30);
  video.overlay = VQExportOverlay::makePainter(job->captionsLayer, job->watermarkLayer);
  job->exportedMovie = makeTempMovie();
  auto session = std::make_shared<ExportSession>(std::move(composition), job->exportedMovie.toLocalFile(),
                                                 job->encoding);
  if (job->encoding == ExportSession::Encoding::Intermediate) {
    // Frames that only feed the GIF stage are rendered at the requested size straight away.
    session->setOutputSize(AssetResize::wholeSize(job->requestedSize, false));
  }
  session->setVideoComposition(std::move(video));
  if (job->cancellation) {
    job->cancellation->setStop([weak = std::weak_ptr<ExportSession>(session)] {
      if (auto running = weak.lock()) {
        running->cancelExport();
      }
    });
  }
  session->exportAsynchronously([job, session] { finishExport(job, session); });
  if (job->progress) {
    pollProgress(job, session);
  }
}

void finishExport(const std::shared_ptr<VideoJob>& job, const std::shared_ptr<ExportSession>& session) {
  if (job->cancellation) {
    job->cancellation->setStop({});
  }
  if (job->stopIfCancelled()) {
    return;
  }
  if (session->status() != ExportSession::Status::Completed) {
    const std::optional<platform::Error> error = session->error();
    job->fail(QStringLiteral("The clip could not be exported: %1")
                  .arg(error ? error->message : QStringLiteral("unknown error")));
    return;
  }
  reportOnMain(job->progress, 1.0f);
  const bool sameSize = (job->naturalSize.width() == job->requestedSize.width() &&
                         job->naturalSize.height() == job->requestedSize.height());
  const bool intermediate = job->encoding == ExportSession::Encoding::Intermediate;
  const QString exported = job->exportedMovie.toLocalFile();
  if (intermediate && std::rename(QFile::encodeName(exported).constData(),
                                  QFile::encodeName(job->outputPath).constData()) == 0) {
    // The next stage's own temporary movie, on the same disk: moved, not copied.
    VQFileManager::getCurrentInstance().deleteFile(job->exportedMovie);  // only forgets it: the file moved
    job->exportedMovie = QUrl();
    finish(job->completion, platform::Result<void>());
    return;
  }
  // The copy or the resize is written beside the destination and moved over it once complete, so a
  // failure (a full disk) leaves an earlier file of that name as it was, and no partial file.
  const QString partial = partialPathBeside(job->outputPath);
  std::optional<QString> error;
  if (sameSize || intermediate) {
    if (platform::Result<void> copied = copyFile(exported, partial, askCancelled(job->cancellation));
        !copied.ok()) {
      error = QStringLiteral("The video could not be saved as “%1”: %2")
                  .arg(QFileInfo(job->outputPath).fileName(), copied.error().message);
    }
  } else if (platform::Result<void> status = AssetResize::resize(exported, partial, job->requestedSize, false,
                                                                 askCancelled(job->cancellation));
             !status.ok()) {
    error = QStringLiteral("The video could not be saved as “%1”: %2")
                .arg(QFileInfo(job->outputPath).fileName(), status.error().message);
  }
  if (!error) {
    if (platform::Result<void> moved = moveIntoPlace(partial, job->outputPath); !moved.ok()) {
      error = QStringLiteral("The video could not be saved as “%1”: %2")
                  .arg(QFileInfo(job->outputPath).fileName(), moved.error().message);
    }
  }
  if (error) {
    QFile::remove(partial);
    if (!job->stopIfCancelled()) {
      job->fail(*error);
    }
    return;
  }
  deleteTemp(job->exportedMovie);
  job->exportedMovie = QUrl();
  finish(job->completion, platform::Result<void>());
}

void runVideo(const std::shared_ptr<VQRecording>& recording, const QUrl& url,
              const VQGIFGeneratorOptions& options, Progress progress, Completion completion,
              ExportSession::Encoding encoding,
              std::shared_ptr<VQExportCancellation> cancellation = nullptr) {
  auto job = std::make_shared<VideoJob>();
  job->cancellation = registered(std::move(cancellation));
  if (progress) {
    // Progress is sampled on another thread than the one that completes: on the main thread, drop a
    // late sample that would arrive after the completion or step back.
    struct Gate {
      float last = 0.0f;
      bool closed = false;
    };
    auto gate = std::make_shared<Gate>();
    job->progress = [gate, progress = std::move(progress)](float p) {
      if (!gate->closed && p >= gate->last) {
        gate->last = p;
        progress(p);
      }
    };
    job->completion = [gate, completion = std::move(completion)](platform::Result<void> outcome) {
      gate->closed = true;
      if (completion) {
        completion(std::move(outcome));
      }
    };
  } else {
    job->completion = std::move(completion);
  }
  if (!recording || !recording->url().isLocalFile()) {
    finish(job->completion, QStringLiteral("The recording has no movie to export."));
    return;
  }
  if (!url.isLocalFile()) {
    finish(job->completion, QStringLiteral("The video can only be saved to a local file."));
    return;
  }
  job->moviePath = recording->url().toLocalFile();
  if (!QFileInfo(job->moviePath).isFile()) {
    // Said as it is, rather than as the empty clip a missing movie would otherwise look like.
    finish(job->completion, QStringLiteral("The clip could not be exported: its movie “%1” is missing.")
                                .arg(QFileInfo(job->moviePath).fileName()));
    return;
  }
  job->movieDuration = recording->duration();
  job->naturalSize = recording->dimensions();
  job->requestedSize = QSizeF(options.width.value_or(job->naturalSize.width()),
                              options.height.value_or(job->naturalSize.height()));
  job->loopType = options.loopType.value_or(VQLoopType::Normal);
  job->start = options.startTime.value_or(MediaTime::zero());
  job->end = options.endTime.value_or(job->movieDuration);
  job->captionsLayer = options.captionsLayer;
  job->watermarkLayer = options.watermarkLayer;
  job->fps = options.fps;
  job->outputPath = url.toLocalFile();
  job->encoding = encoding;
  dispatch::globalQueue(dispatch::Priority::High).async([job] { buildComposition(job); });
}

void runConvert(const QUrl& videoURL, const QUrl& gifURL, std::optional<double> fps, Progress progress,
                Completion completion, std::shared_ptr<VQExportCancellation> cancellation) {
  dispatch::globalQueue(dispatch::Priority::High)
      .async(
          [videoURL, gifURL, fps, progress, completion, cancellation = registered(std::move(cancellation))] {
            if (!videoURL.isLocalFile() || !gifURL.isLocalFile()) {
              finish(completion, QStringLiteral("The GIF can only be made from and saved to local files."));
              return;
            }
            if (cancellation->isCancelled()) {
              finish(completion, kCancelled);
              return;
            }
            platform::Result<void> outcome = VQGIFFrameWriter::write(
                videoURL.toLocalFile(), gifURL.toLocalFile(), fps, VQGIFGenerator::kMaximumGIFFrameRate,
                [progress](float p) { reportOnMain(progress, p); }, askCancelled(cancellation));
            if (!outcome.ok() && cancellation->isCancelled()) {
              outcome = platform::Error{kCancelled};
            }
            finish(completion, std::move(outcome));
          });
}

}  // namespace

VQGIFGenerator::VQGIFGenerator(std::shared_ptr<VQRecording> recording) : m_recording(std::move(recording)) {}

std::shared_ptr<VQRecording> VQGIFGenerator::recording() const {
  std::lock_guard lock(m_mutex);
  return m_recording;
}

void VQGIFGenerator::setRecording(std::shared_ptr<VQRecording> recording) {
  std::lock_guard lock(m_mutex);
  m_recording = std::move(recording);
}

void VQGIFGenerator::makeVideo(const QUrl& url, const VQGIFGeneratorOptions& options, Progress progress,
                               Completion completion, std::shared_ptr<VQExportCancellation> cancellation) {
  runVideo(recording(), url, options, std::move(progress),
           namingDestination(url, kVideoSaying, std::move(completion)), ExportSession::Encoding::Delivery,
           std::move(cancellation));
}

void VQGIFGenerator::makeGIF(const QUrl& url, const VQGIFGeneratorOptions& options, Progress progress,
                             Completion completion) {
  completion = namingDestination(url, kGIFSaying, std::move(completion));
  const QUrl movie = makeTempMovie();
  VQGIFGeneratorOptions videoOptions = options;
  // The intermediate movie is rendered at the GIF's own rate when that is a whole number of frames per
  // second, so the frame stage finds every frame it samples and no frame is encoded in vain.
  videoOptions.fps.reset();
  if (options.fps && *options.fps > 0) {
    const double rate = std::min(*options.fps, kMaximumGIFFrameRate);
    if (rate == std::floor(rate)) {
      videoOptions.fps = rate;
    }
  }
  std::shared_ptr<VQRecording> source = recording();
  // A GIF is no larger than the video export's largest picture: a bigger size is fitted inside it.
  const QSizeF natural = source ? source->dimensions() : QSizeF();
  const QSizeF requested(options.width.value_or(natural.width()), options.height.value_or(natural.height()));
  const QSizeF largest(ExportSession::kMaximumSize);
  if (requested.width() > largest.width() || requested.height() > largest.height()) {
    const QSizeF fitted = requested.scaled(largest, Qt::KeepAspectRatio);
    videoOptions.width = fitted.width();
    videoOptions.height = fitted.height();
  }
  Progress videoProgress;
  if (progress) {
    videoProgress = [progress](float p) { progress(p * 0.5f); };
  }
  auto gifOptions = std::make_shared<VQGIFGeneratorOptions>();
  gifOptions->fps = options.fps;
  // One cancellation for both stages: quitting stops the movie or the frames, whichever runs.
  auto cancellation = std::make_shared<VQExportCancellation>();
  runVideo(
      source, movie, videoOptions, std::move(videoProgress),
      [movie, url, gifOptions, progress, completion, cancellation](platform::Result<void> outcome) {
        if (!outcome.ok()) {
          deleteTemp(movie);
          if (completion) {
            completion(outcome);
          }
          return;
        }
        Progress frameProgress;
        if (progress) {
          frameProgress = [progress](float p) { progress(0.5f + p * 0.5f); };
        }
        runConvert(
            movie, url, gifOptions->fps, std::move(frameProgress),
            [movie, completion](platform::Result<void> gifOutcome) {
              deleteTemp(movie);
              if (completion) {
                completion(gifOutcome);
              }
            },
            cancellation);
      },
      ExportSession::Encoding::Intermediate, cancellation);
}

void VQGIFGenerator::convertVideo(const QUrl& videoURL, const QUrl& gifURL,
                                  const VQGIFGeneratorOptions& options, Progress progress,
                                  Completion completion) {
  runConvert(videoURL, gifURL, options.fps, std::move(progress),
             namingDestination(gifURL, kGIFSaying, std::move(completion)), nullptr);
}

void VQGIFGenerator::makeJPEG(const QUrl& url, const MediaTime& time, const QSizeF& size,
                              Completion completion) {
  completion = namingDestination(url, kPictureSaying, std::move(completion));
  std::shared_ptr<VQRecording> source = recording();
  dispatch::globalQueue(dispatch::Priority::High)
      .async([source, url, time, size, completion, cancellation = registered(nullptr)] {
        if (cancellation->isCancelled()) {
          finish(completion, kCancelled);
          return;
        }
        if (!source || !source->url().isLocalFile()) {
          finish(completion, QStringLiteral("The recording has no movie to take a picture from."));
          return;
        }
        finish(completion,
               VQGIFFrameWriter::writeJPEG(source->url().toLocalFile(), url.toLocalFile(), time, size));
      });
}
