// Saves onto a full disk. Each case runs in a child process of this test binary (the disabled child
// test below), so the full disk reaches nothing else: where the system allows a private mount
// namespace, the destination folder is a small tmpfs of the child's own, filled up before the save (the
// program's temporary folder stays on the real disk, as for a user whose USB stick is full); elsewhere
// the child lowers its file-size limit (RLIMIT_FSIZE) after making its source movie.

#include "app/library/VQRecording.h"
#include "export/VQGIFGenerator.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using platform::media::MediaTime;
using namespace korva::test;

namespace {

const char* const kCaseVariable = "KORVA_FULL_DISK_CASE";
const char* const kFolderVariable = "KORVA_FULL_DISK_FOLDER";
const char* const kModeVariable = "KORVA_FULL_DISK_MODE";

// Mounts a 1 MiB tmpfs on the folder ($0) inside the new mount namespace, then runs the command.
const QString kMountScript =
    QStringLiteral("mount -t tmpfs -o size=1m korva-full-disk \"$0\" && exec \"$@\"");

struct FullDisk {
  bool tmpfs = false;
  QStringList unshareArguments;  // what made a private mount namespace possible
};

const FullDisk& fullDisk() {
  static const FullDisk disk = [] {
    const QString folder = scratchDir() + "/probe";
    QDir().mkpath(folder);
    QList<QStringList> candidates;
    if (::geteuid() == 0) {
      candidates.append({QStringLiteral("--mount")});
    }
    candidates.append({QStringLiteral("--map-root-user"), QStringLiteral("--mount")});
    for (const QStringList& arguments : candidates) {
      if (runChild(QStringLiteral("unshare"),
                   arguments + QStringList{"sh", "-c", kMountScript, folder, "true"},
                   std::chrono::seconds(30))
              .succeeded()) {
        return FullDisk{true, arguments};
      }
    }
    return FullDisk{};
  }();
  return disk;
}

// Runs one case in a child; its gtest output comes back for the failure message.
ChildRun runCase(const QString& caseName) {
  const FullDisk& disk = fullDisk();
  const QString folder = scratchDir() + "/disk-" + caseName;
  QDir().mkpath(folder);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kCaseVariable, caseName);
  environment.insert(kFolderVariable, folder);
  environment.insert(kModeVariable, disk.tmpfs ? "tmpfs" : "limit");
  const QString self = QCoreApplication::applicationFilePath();
  const QStringList testArguments = {"--gtest_also_run_disabled_tests",
                                     "--gtest_filter=DISABLED_ExportFullDiskChild.*"};
  const auto merged = ChildProcess::StandardError::Merged;
  if (disk.tmpfs) {
    return runChild(
        QStringLiteral("unshare"),
        disk.unshareArguments + QStringList{"sh", "-c", kMountScript, folder, self} + testArguments,
        std::chrono::minutes(4), environment, merged);
  }
  return runChild(self, testArguments, std::chrono::minutes(4), environment, merged);
}

void expectChildPasses(const QString& caseName) {
  const ChildRun run = runCase(caseName);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

// Fills the disk the file is on with it, to the last byte.
bool fillDisk(const QString& path) {
  QFile filler(path);
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    return false;
  }
  const QByteArray chunk(64 * 1024, 'f');
  while (filler.write(chunk) > 0) {  // the last one that fits is written in part
  }
  return filler.error() != QFileDevice::NoError;
}

QStringList entries(const QString& folder) {
  QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  names.sort();
  return names;
}

}  // namespace

// A full disk: the save fails with the system's reason, comes back once, and the file it was to replace
// is left byte for byte, with nothing else beside it.
TEST(ExportFullDiskTest, GIFAndStillSavesKeepTheOldFileAndSayWhy) {
  for (const char* caseName : {"gif", "jpeg"}) {
    SCOPED_TRACE(caseName);
    expectChildPasses(QString::fromLatin1(caseName));
  }
}

TEST(ExportFullDiskTest, VideoSavesKeepTheOldFileAndSayWhy) {
  if (!fullDisk().tmpfs) {
    // A file-size limit would stop the engine's own temporary movie first, not the copy or the resize.
    GTEST_SKIP() << "no private mount namespace for a small tmpfs here";
  }
  for (const char* caseName : {"video-copy", "video-resize"}) {
    SCOPED_TRACE(caseName);
    expectChildPasses(QString::fromLatin1(caseName));
  }
}

// Runs only in the child process that ExportFullDiskTest starts.
TEST(DISABLED_ExportFullDiskChild, SaveOntoAFullDisk) {
  const QString caseName = qEnvironmentVariable(kCaseVariable);
  const QString folder = qEnvironmentVariable(kFolderVariable);
  const bool tmpfs = qEnvironmentVariable(kModeVariable) == QLatin1String("tmpfs");
  ASSERT_FALSE(caseName.isEmpty());
  ASSERT_FALSE(folder.isEmpty());

  // Large enough that a GIF fails while frames are still being added, not only when it is finished.
  TestMovieOptions o;
  o.width = 320;
  o.height = 180;
  o.frameCount = 40;
  o.fps = 20;
  auto recording = makeRecording(QStringLiteral("source.mp4"), o);
  VQGIFGenerator generator(recording);

  const QString extension = caseName == "gif" ? "gif" : caseName == "jpeg" ? "jpg" : "mp4";
  const QString target = folder + "/clip." + extension;
  const QByteArray earlier = QByteArray("an earlier save that must survive; ").repeated(100);
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(earlier), earlier.size());
  }
  QStringList expectedEntries = {"clip." + extension};
  if (tmpfs) {
    ASSERT_TRUE(fillDisk(folder + "/filler"));
    expectedEntries.append("filler");
    expectedEntries.sort();
  } else {
    // Any file written past 512 bytes fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }

  VQGIFGeneratorOptions options;
  options.startTime = MediaTime::zero();
  options.endTime = MediaTime::make(2, 1);
  options.fps = 20;
  const QUrl url = QUrl::fromLocalFile(target);
  Outcome outcome;
  if (caseName == "video-copy") {
    generator.makeVideo(url, options, outcome.progressCallback(), outcome.completionCallback());
  } else if (caseName == "video-resize") {
    options.width = 160;
    options.height = 90;
    generator.makeVideo(url, options, outcome.progressCallback(), outcome.completionCallback());
  } else if (caseName == "gif" && tmpfs) {
    generator.makeGIF(url, options, outcome.progressCallback(), outcome.completionCallback());
  } else if (caseName == "gif") {
    // Under a file-size limit the source movie, made before it, is the only input.
    generator.convertVideo(recording->url(), url, options, nullptr, outcome.completionCallback());
  } else {
    generator.makeJPEG(url, MediaTime::make(1, 2), QSizeF(320, 180), outcome.completionCallback());
  }
  ASSERT_TRUE(outcome.wait());
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_TRUE(outcome.onMainThread);
  ASSERT_TRUE(outcome.error.has_value());
  const QString reason = QString::fromLocal8Bit(std::strerror(tmpfs ? ENOSPC : EFBIG));
  EXPECT_TRUE(outcome.error->contains(reason)) << outcome.error->toStdString();

  QFile kept(target);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), earlier);
  EXPECT_EQ(entries(folder), expectedEntries);
  EXPECT_EQ(leftoverTempFiles(), QStringList());
}
