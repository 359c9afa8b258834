// The GIF size estimator: the quick product, and measured estimates from real trial GIFs, which are
// decoded while the completion runs (the trial file is deleted right after it).

#include "app/core/VQFileManager.h"
#include "app/library/VQRecording.h"
#include "export/VQGIFFileSizeEstimator.h"
#include "export/VQGIFGenerator.h"
#include "platform/dispatch/Dispatch.h"
#include "tests/captions/CaptionTestSupport.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>

#include <cmath>
#include <mutex>

using platform::media::MediaTime;
using namespace korva::test;

namespace {

std::shared_ptr<VQRecording> recordingOf(QSize size, int frames, double fps) {
  return makeCaptionRecording(
      QStringLiteral("m-%1x%2-%3-%4.mp4").arg(size.width()).arg(size.height()).arg(frames).arg(fps), size,
      frames, fps);
}

void setPresets(VQRecording& recording, qint64 resize, qint64 frameRate) {
  recording.editParameters()->setResizeValue(resize);
  recording.editParameters()->setFrameRate(frameRate);
}

// The trial GIF of the request being reported: the one temporary GIF registered at that moment.
QString trialFile() {
  QStringList gifs;
  for (const QString& path : VQFileManager::getCurrentInstance().tempFiles().keys()) {
    if (path.endsWith(QLatin1String(".gif"))) {
      gifs.append(path);
    }
  }
  return gifs.size() == 1 ? gifs.first() : QString();
}

bool trialIsRendering() { return !trialFile().isEmpty(); }

struct Frames {
  QSize size;
  QList<double> times;
  QList<QImage> images;
};

Frames decodeFrames(const QString& path) {
  Frames frames;
  QImageReader reader(path, "gif");
  double t = 0;
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    frames.size = image.size();
    frames.times.append(t);
    frames.images.append(image.convertToFormat(QImage::Format_RGB32));
    t += reader.nextImageDelay() / 1000.0;
  }
  return frames;
}

// What reached one request's completion.
struct Report {
  int calls = 0;
  qint64 bytes = 0;
  bool onMainThread = false;
  qint64 trialFileSize = -2;  // the trial file as the completion saw it
  Frames trial;
};

class Reports {
 public:
  VQGIFFileSizeEstimator::Completion completion(const QString& name) {
    return [this, name](qint64 bytes) {
      Report report;
      report.bytes = bytes;
      report.onMainThread = platform::dispatch::isMainThread();
      const QString path = trialFile();
      if (!path.isEmpty()) {
        report.trialFileSize = QFileInfo(path).size();
        report.trial = decodeFrames(path);
      }
      std::lock_guard lock(m_mutex);
      report.calls = m_reports.value(name).calls + 1;
      m_reports.insert(name, report);
      m_order.append(name);
    };
  }
  bool has(const QString& name) const {
    std::lock_guard lock(m_mutex);
    return m_reports.contains(name);
  }
  Report operator[](const QString& name) const {
    std::lock_guard lock(m_mutex);
    return m_reports.value(name);
  }
  QStringList order() const {
    std::lock_guard lock(m_mutex);
    return m_order;
  }

 private:
  mutable std::mutex m_mutex;
  QMap<QString, Report> m_reports;
  QStringList m_order;
};

}  // namespace

TEST(VQGIFFileSizeEstimatorTest, QuickEstimateCountsOneBytePerPixelOfEveryEditedFrame) {
  const struct Case {
    const char* name;
    QSize movie;
    int frames;  // at 1 frame per second: the movie lasts `frames` seconds
    qint64 resize, frameRate;
    VQLoopType loop;
    double trimStart, trimEnd;
    quint64 expected;
  } cases[] = {
      {"640x360, 15 fps, 10 s",
       {640, 360},
       10,
       VQResizePresetOriginal,
       VQFrameRatePresetStandard,
       VQLoopType::Normal,
       0,
       10,
       34'560'000},
      {"1920x1080, 15 fps, 3 s",
       {1920, 1080},
       3,
       VQResizePresetOriginal,
       VQFrameRatePresetStandard,
       VQLoopType::Normal,
       0,
       3,
       93'312'000},
      {"the same in Ping-Pong",
       {1920, 1080},
       3,
       VQResizePresetOriginal,
       VQFrameRatePresetStandard,
       VQLoopType::PingPong,
       0,
       3,
       186'624'000},
      {"the edited size, not the movie's",
       {1280, 720},
       10,
       VQResizePreset640,
       VQFrameRatePresetStandard,
       VQLoopType::Normal,
       0,
       10,
       34'560'000},
      {"the edited rate and trimmed length",
       {640, 360},
       10,
       VQResizePresetOriginal,
       VQFrameRatePresetLow,
       VQLoopType::Reverse,
       2,
       7,
       11'520'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recording = recordingOf(c.movie, c.frames, 1.0);
    setEdit(*recording, c.trimStart, c.trimEnd, c.loop);
    setPresets(*recording, c.resize, c.frameRate);
    EXPECT_EQ(VQGIFFileSizeEstimator::quickEstimateFileSize(*recording), c.expected);
  }
}

// 1366 x 768 at 480 px wide is 269.86 high: the trial renders 269 rows, where a save would round to 270.
TEST(VQGIFFileSizeEstimatorTest, OneRequestReportsItsTrialGIFAtTheTruncatedSizeAndCleansUp) {
  auto recording = recordingOf({1366, 768}, 10, 10.0);
  setPresets(*recording, VQResizePreset480, VQFrameRatePresetLow);
  ASSERT_NEAR(recording->editedHeight(), 269.86, 0.01);

  VQGIFFileSizeEstimator estimator;
  Reports reports;
  estimator.estimateFileSize(recording, reports.completion("one"));
  EXPECT_TRUE(estimator.isCalculating());
  ASSERT_TRUE(
      waitUntil([&] { return reports.has("one") && !estimator.isCalculating(); }, std::chrono::seconds(120)));
  ASSERT_TRUE(settleBackgroundWork());

  const Report report = reports["one"];
  EXPECT_EQ(report.calls, 1);
  EXPECT_FALSE(report.onMainThread);
  EXPECT_GT(report.bytes, 0);
  EXPECT_EQ(report.bytes, report.trialFileSize);
  EXPECT_EQ(report.trial.size, QSize(480, 269));
  EXPECT_EQ(report.trial.images.size(), 10);  // 1 s at the Low rate
  EXPECT_FALSE(estimator.isCalculating());
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}

TEST(VQGIFFileSizeEstimatorTest, ATrialThatCannotBeMadeReportsMinusOne) {
  auto gone = VQRecording::recordingWithURL(QUrl::fromLocalFile(scratchDir() + "/gone.mp4"));
  VQGIFFileSizeEstimator estimator;
  Reports reports;
  estimator.estimateFileSize(gone, reports.completion("gone"));
  estimator.estimateFileSize(nullptr, reports.completion("none"));
  ASSERT_TRUE(
      waitUntil([&] { return reports.has("none") && !estimator.isCalculating(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(settleBackgroundWork());
  EXPECT_EQ(reports["none"].bytes, -1);
  EXPECT_EQ(reports["none"].calls, 1);
  // The first request was overtaken before it could start (or measured as -1 if it had started).
  EXPECT_TRUE(!reports.has("gone") || reports["gone"].bytes == -1);
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}

// R1 renders; R2 and R3 come while it does. R2 is dropped without a callback, R3 renders and reports,
// and the estimator counts as calculating until R3 has been measured.
TEST(VQGIFFileSizeEstimatorTest, RequestsOvertakenWhileATrialRendersAreDropped) {
  auto r1 = recordingOf({96, 54}, 20, 10.0);
  auto r2 = recordingOf({64, 36}, 20, 10.0);
  auto r3 = recordingOf({128, 72}, 20, 10.0);
  for (const auto& recording : {r1, r2, r3}) {
    setPresets(*recording, VQResizePresetOriginal, VQFrameRatePresetLow);
  }
  VQGIFFileSizeEstimator estimator;
  Reports reports;
  estimator.estimateFileSize(r1, reports.completion("R1"));
  // R1's render cannot be measured before the main thread runs events again: its GIF completes there.
  ASSERT_TRUE(waitUntil(trialIsRendering, std::chrono::seconds(60)));
  estimator.estimateFileSize(r2, reports.completion("R2"));
  estimator.estimateFileSize(r3, reports.completion("R3"));

  QList<bool> calculatingBetween;
  ASSERT_TRUE(waitUntil(
      [&] {
        if (reports.has("R1") && !reports.has("R3")) {
          calculatingBetween.append(estimator.isCalculating());
        }
        return reports.has("R3") && !estimator.isCalculating();
      },
      std::chrono::seconds(120)));
  ASSERT_TRUE(settleBackgroundWork());

  EXPECT_EQ(reports.order(), QStringList({"R1", "R3"}));
  EXPECT_EQ(reports["R1"].trial.size, QSize(96, 54));
  EXPECT_EQ(reports["R3"].trial.size, QSize(128, 72));
  EXPECT_EQ(reports["R3"].calls, 1);
  EXPECT_GT(reports["R3"].bytes, 0);
  EXPECT_FALSE(calculatingBetween.contains(false));
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}

// The trial keeps captions on the recording's own timeline: with a trim from 4.0 s, a caption from
// 5.0 s shows 5.0 s into the trial, not 1.0 s in (where a save's output would show it).
TEST(VQGIFFileSizeEstimatorTest, CaptionsKeepTheRecordingsTimelineInTheTrial) {
  auto recording = recordingOf({192, 108}, 100, 10.0);
  setEdit(*recording, 4.0, 10.0, VQLoopType::Normal);
  setPresets(*recording, VQResizePresetOriginal, VQFrameRatePresetLow);
  auto caption = makeCaption(*recording, QStringLiteral("HI"), CaptionAnimationTypeNone, 5.0, 9.5);
  const QRectF area = placeOnlyCaption(*recording, caption);

  VQGIFFileSizeEstimator estimator;
  Reports reports;
  estimator.estimateFileSize(recording, reports.completion("captions"));
  ASSERT_TRUE(waitUntil([&] { return reports.has("captions") && !estimator.isCalculating(); },
                        std::chrono::seconds(120)));
  const Frames trial = reports["captions"].trial;
  ASSERT_EQ(trial.images.size(), 60);
  for (int i = 0; i < trial.images.size(); ++i) {
    const double t = trial.times[i];
    if (std::abs(t - 1.0) < 1e-3 || std::abs(t - 3.0) < 1e-3 || std::abs(t - 4.8) < 1e-3) {
      EXPECT_FALSE(captionShows(trial.images[i], area)) << "at " << t;
    }
    if (std::abs(t - 5.1) < 1e-3 || std::abs(t - 5.9) < 1e-3) {
      EXPECT_TRUE(captionShows(trial.images[i], area)) << "at " << t;
    }
  }
}
