// Wall time of a measured GIF size estimate: the benchmarks' 10 s 1280x720 desktop recording at 30 fps,
// edited to 480 px wide at 15 fps, from the request until the byte count arrives. Runs the estimate a few
// times and prints each run, the median and the quick estimate.
//
//   bench_export_estimator [work folder] [runs]
// Pin it to fewer cores with taskset (for example `taskset -c 0,1`) to see a smaller machine.

#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "bench/export/BenchFootage.h"
#include "export/VQGIFFileSizeEstimator.h"
#include "platform/dispatch/Dispatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace korva::bench;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir scratch;
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  QDir().mkpath(work);
  // The program's folders stay inside the work folder.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = work + "/" + QString::fromLatin1(name).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

  const QString source = work + "/estimator-" + fixtureName(kFootage[0]);
  if (!QFileInfo::exists(source)) {
    std::printf("making the 10 s 1280x720 recording...\n");
    std::fflush(stdout);
    if (!makeFixture(source, kFootage[0])) {
      return 1;
    }
  }
  auto recording = VQRecording::recordingWithURL(QUrl::fromLocalFile(source));
  recording->editParameters()->setResizeValue(VQResizePreset480);
  recording->editParameters()->setFrameRate(VQFrameRatePresetStandard);
  std::printf("estimator: %.0f x %.2f at %.0f fps over %.1f s, %d cores\n", recording->editedWidth(),
              recording->editedHeight(), recording->editedFPS(), recording->editedDuration().seconds(),
              QThread::idealThreadCount());
  std::printf("quick estimate: %llu bytes\n",
              static_cast<unsigned long long>(VQGIFFileSizeEstimator::quickEstimateFileSize(*recording)));

  VQGIFFileSizeEstimator& estimator = VQGIFFileSizeEstimator::defaultInstance();
  std::vector<double> times;
  bool ok = true;
  for (int run = 0; run < runs && ok; ++run) {
    QElapsedTimer clock;
    clock.start();
    estimator.estimateFileSize(recording, [&, run](qint64 bytes) {
      const double seconds = clock.nsecsElapsed() / 1e9;
      platform::dispatch::mainQueue().async([&, run, bytes, seconds] {
        std::printf("run %d: %.2f s wall, %lld bytes\n", run + 1, seconds, static_cast<long long>(bytes));
        std::fflush(stdout);
        times.push_back(seconds);
        ok = bytes > 0;
        QCoreApplication::exit(0);
      });
    });
    app.exec();
  }
  if (!ok || times.empty()) {
    std::printf("estimator wall time: FAILED\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "estimator wall time for a 10 s 1280x720 clip at 480 px 15 fps: median %.2f s (min %.2f, max %.2f)\n",
      times[times.size() / 2], times.front(), times.back());
  return 0;
}
