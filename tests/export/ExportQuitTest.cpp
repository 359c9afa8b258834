// Quitting while exports run. Each case runs in a child process of this test binary (the disabled
// child test below), which starts a GIF, a video or a batch of a long clip, waits until the work is
// under way and then quits as the program does: the running exports are stopped and their threads
// awaited, the temporary files and the run's folder are removed, and the process exits through its
// exit handlers. The parent checks that it exited cleanly and left nothing beside the destination.

#include "app/core/VQFileManager.h"
#include "app/library/VQRecording.h"
#include "export/VQGIFGenerator.h"
#include "export/VQRunningExports.h"
#include "platform/folders/Folders.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>

#include <atomic>
#include <cstdio>

using platform::media::MediaTime;
using namespace korva::test;

namespace {

const char* const kQuitCaseVariable = "KORVA_QUIT_CASE";
const char* const kQuitFolderVariable = "KORVA_QUIT_FOLDER";

// Every file below the folder whose name marks it as written beside its destination.
QStringList partialFiles(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, {QStringLiteral("*.partial-*")}, QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    found.append(it.next());
  }
  return found;
}

}  // namespace

TEST(ExportQuitTest, QuittingDuringAnExportEndsItCleanlyAndLeavesNoFile) {
  const QString self = QCoreApplication::applicationFilePath();
  for (const char* caseName : {"gif", "video", "batch"}) {
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(testing::Message() << caseName << ", run " << run);
      const QString folder = scratchDir() + QStringLiteral("/quit-%1-%2").arg(caseName).arg(run);
      QDir().mkpath(folder);
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(kQuitCaseVariable, caseName);
      environment.insert(kQuitFolderVariable, folder);
      const ChildRun child =
          runChild(self, {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ExportQuitChild.*"},
                   std::chrono::minutes(3), environment, ChildProcess::StandardError::Merged);
      ASSERT_TRUE(child.finished);
      // No crash on the way out (a signal would end it abnormally).
      EXPECT_TRUE(child.exitedNormally) << child.output.toStdString();
      EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
      EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
      EXPECT_TRUE(partialFiles(folder).isEmpty()) << partialFiles(folder).join(", ").toStdString();
      const QByteArray marker = "run folder ";
      const qsizetype at = child.output.indexOf(marker);
      ASSERT_GE(at, 0) << child.output.toStdString();
      const QString runFolder =
          QString::fromUtf8(child.output.mid(at + marker.size()).split('\n').first().trimmed());
      EXPECT_FALSE(runFolder.isEmpty());
      EXPECT_FALSE(QFileInfo::exists(runFolder)) << runFolder.toStdString();
    }
  }
}

// Runs only in the child process that ExportQuitTest starts.
TEST(DISABLED_ExportQuitChild, QuitWhileExporting) {
  const QString caseName = qEnvironmentVariable(kQuitCaseVariable);
  const QString folder = qEnvironmentVariable(kQuitFolderVariable);
  ASSERT_FALSE(caseName.isEmpty());
  ASSERT_FALSE(folder.isEmpty());
  std::printf("run folder %s\n", qPrintable(platform::folders::temporaryPath()));
  std::fflush(stdout);

  // Long enough that the export is still at work when the quit comes.
  TestMovieOptions o;
  o.width = 640;
  o.height = 360;
  o.frameCount = 300;
  o.fps = 30;
  auto recording = makeRecording(QStringLiteral("source.mp4"), o);
  VQGIFGenerator generator(recording);
  VQGIFGeneratorOptions options;
  options.startTime = MediaTime::zero();
  options.endTime = recording->duration();
  options.fps = 30;

  std::atomic<float> progress{0.0f};
  const auto note = [&progress](float p) { progress.store(p); };
  // Under way: a file is being written beside the destination, or the video has started rendering.
  std::function<bool()> underWay;
  if (caseName == "gif") {
    generator.makeGIF(QUrl::fromLocalFile(folder + "/clip.gif"), options, note, {});
    underWay = [&] { return !partialFiles(folder).isEmpty(); };
  } else if (caseName == "video") {
    options.width = 320;  // resized after the export
    options.height = 180;
    generator.makeVideo(QUrl::fromLocalFile(folder + "/clip.mp4"), options, note, {});
    underWay = [&] { return progress.load() > 0.0f; };
  } else {
    const QString batch = folder + "/Clip";
    QDir().mkdir(batch);
    const auto at = [&](const char* name) { return QUrl::fromLocalFile(batch + "/" + name); };
    generator.makeJPEG(at("Still.jpg"), MediaTime::zero(), QSizeF(640, 360), {});
    generator.makeVideo(at("Video.mp4"), options, {}, {});
    VQGIFGeneratorOptions small = options;
    small.width = 400;
    small.height = 225;
    small.fps = 10;
    generator.makeGIF(at("Small.gif"), small, {}, {});
    generator.makeGIF(at("Large.gif"), options, note, {});
    underWay = [&] { return !partialFiles(folder).isEmpty(); };
  }
  ASSERT_TRUE(waitUntil(underWay, std::chrono::seconds(120))) << "the export never got under way";

  // What quitting does, then the process ends through its exit handlers.
  EXPECT_TRUE(VQRunningExports::shared().stopAllAndWait(std::chrono::seconds(10)));
  VQFileManager::getCurrentInstance().cleanUpTempFiles();
  platform::folders::endRun();
  EXPECT_TRUE(partialFiles(folder).isEmpty()) << partialFiles(folder).join(", ").toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder + "/clip.gif"));
}
