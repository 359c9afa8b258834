#include "platform/folders/Folders.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (stat(QFile::encodeName(path).constData(), &info) != 0) {
    return 0;
  }
  return info.st_mode & 0777;
}

TEST(Folders, PrivateFoldersLiveUnderTheDataHomeAndAreOwnerOnly) {
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  ASSERT_FALSE(dataHome.isEmpty());
  const QString documents = platform::folders::documentsPath().valueOr({});
  const QString support = platform::folders::applicationSupportPath().valueOr({});
  EXPECT_EQ(documents, dataHome + "/korva-capture/Documents");
  EXPECT_EQ(support, dataHome + "/korva-capture/Application Support");
  for (const QString& path : {documents, support}) {
    EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
  }
}

TEST(Folders, LooseModesAreTightenedOnUse) {
  const QString documents = platform::folders::documentsPath().valueOr({});
  ASSERT_EQ(chmod(QFile::encodeName(documents).constData(), 0755), 0);
  EXPECT_EQ(platform::folders::documentsPath().valueOr({}), documents);
  EXPECT_EQ(modeOf(documents), 0700u);
}

TEST(Folders, TemporaryFolderIsOnePrivateFolderPerRun) {
  const QString first = platform::folders::temporaryPath();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(first.startsWith(QDir::tempPath() + "/korva-capture-"));
  EXPECT_EQ(platform::folders::temporaryPath(), first);
  EXPECT_EQ(modeOf(first), 0700u);
}

TEST(Folders, AFolderThatCannotBeMadeGivesFalseAndSaysWhichAndWhy) {
  // A path under a regular file cannot be made, not even by root.
  QFile blocker(QDir::tempPath() + "/not-a-folder");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const platform::Result<void> made = platform::folders::makePrivateDirectory(blocker.fileName() + "/inside");
  ASSERT_FALSE(made.ok());
  const QString error = made.error().message;
  EXPECT_TRUE(error.contains(blocker.fileName() + "/inside")) << error.toStdString();
  EXPECT_TRUE(error.contains("Not a directory")) << error.toStdString();
  EXPECT_FALSE(platform::folders::makePrivateDirectory(QString()).ok());

  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName() + "/data"));
  const platform::Result<QString> documents = platform::folders::documentsPath();
  qputenv("XDG_DATA_HOME", dataHome);
  ASSERT_FALSE(documents.ok());
  EXPECT_TRUE(documents.error().message.contains(blocker.fileName() + "/data/korva-capture/Documents"))
      << documents.error().message.toStdString();
}

// Another run of the program, in a child process: it makes its temporary folder and a partial
// file beside `destination`, says so, and then waits until the test kills it or closes its input.
class OtherRun {
 public:
  explicit OtherRun(const QString& destination) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVA_FOLDERS_CHILD", destination);
    m_started = m_process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FoldersChild.*"},
                                environment);
  }
  // Waits for the child's "ready <run id> <partial path>" line.
  bool ready() {
    return m_started && korva::test::waitUntil([&] {
             m_output += m_process.readOutput();
             for (const QByteArray& line : m_output.split('\n')) {
               if (line.startsWith("ready ")) {
                 const QList<QByteArray> words = line.split(' ');
                 runId = QString::fromUtf8(words.value(1));
                 partial = QString::fromUtf8(words.value(2));
                 return true;
               }
             }
             return false;
           });
  }
  // Killed with SIGKILL, and waited for, so nothing of it runs on.
  bool killHard() {
    m_process.kill();
    return m_process.waitForFinished(std::chrono::minutes(1));
  }
  // Closes the child's input: it returns from its test and exits as a program does.
  bool exitNormally() {
    m_process.closeInput();
    return m_process.waitForFinished(std::chrono::minutes(1)) && m_process.exitedNormally() &&
           m_process.exitCode() == 0;
  }
  QString folder() const { return QDir::tempPath() + "/korva-capture-" + runId; }

  QString runId;
  QString partial;

 private:
  korva::test::ChildProcess m_process;
  bool m_started = false;
  QByteArray m_output;
};

TEST(FoldersChild, HoldsARunUntilKilled) {
  const QString destination = qEnvironmentVariable("KORVA_FOLDERS_CHILD");
  if (destination.isEmpty()) GTEST_SKIP() << "runs only as the child of the test below";
  const QString folder = platform::folders::temporaryPath();
  QFile intermediate(folder + "/intermediate.mp4");
  ASSERT_TRUE(intermediate.open(QIODevice::WriteOnly));
  intermediate.write(QByteArray(4096, 'm'));
  intermediate.close();
  const QString partial = platform::folders::makePartialPath(destination);
  QFile file(partial);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("GIF89a");
  file.close();
  std::printf("ready %s %s\n", qPrintable(platform::folders::runId()), qPrintable(partial));
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  if (qEnvironmentVariableIsSet("KORVA_FOLDERS_CHILD_ENDS_RUN")) {
    platform::folders::endRun();
  }
}

TEST(Folders, ARunThatEndsNormallyLeavesNoPartialFileBehind) {
  const QString destination = korva::test::scratchDir() + "/normal.gif";
  for (const bool endsRun : {false, true}) {
    SCOPED_TRACE(endsRun ? "with endRun" : "exiting with its work left");
    if (endsRun) {
      qputenv("KORVA_FOLDERS_CHILD_ENDS_RUN", "1");
    }
    OtherRun run(destination);
    qunsetenv("KORVA_FOLDERS_CHILD_ENDS_RUN");
    ASSERT_TRUE(run.ready());
    ASSERT_TRUE(QFileInfo::exists(run.partial));
    ASSERT_TRUE(run.exitNormally());
    if (endsRun) {
      // The run removed its own partial file and folder.
      EXPECT_FALSE(QFileInfo::exists(run.partial));
      EXPECT_FALSE(QFileInfo::exists(run.folder()));
    } else {
      // Its folder and list stay for the next start, which removes the partial file.
      EXPECT_TRUE(QFileInfo::exists(run.folder()));
      EXPECT_EQ(platform::folders::removeFoldersOfEndedRuns(), 1);
      EXPECT_FALSE(QFileInfo::exists(run.partial));
      EXPECT_FALSE(QFileInfo::exists(run.folder()));
    }
  }
}

TEST(Folders, FoldersAndPartialFilesOfEndedRunsGoAndLiveOnesStay) {
  const QString destination = korva::test::scratchDir() + "/clip.gif";
  QFile existing(destination);
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("the user's earlier GIF");
  existing.close();
  // Folders that prove no run over: one without a process id or lock (an older version's, or any
  // default temporary folder of a program of this name), and one that is not a run's at all.
  const QString older = QDir::tempPath() + "/korva-capture-AbC123";
  const QString foreign = QDir::tempPath() + "/korva-capture-notes";
  // A run's name with a line feed after it is no run's folder (the process id is of no process).
  const QString lineFeed = QDir::tempPath() + "/korva-capture-2147483646-AbC123\n";
  for (const QString& path : {older, foreign, lineFeed}) ASSERT_TRUE(QDir().mkpath(path + "/inner"));

  OtherRun killed(destination);
  OtherRun alive(destination);
  ASSERT_TRUE(killed.ready());
  ASSERT_TRUE(alive.ready());
  EXPECT_TRUE(platform::folders::isRunAlive(killed.runId));
  ASSERT_TRUE(killed.killHard());
  for (const OtherRun* run : {&killed, &alive}) {
    ASSERT_TRUE(QFileInfo(run->folder()).isDir()) << run->folder().toStdString();
    ASSERT_TRUE(QFileInfo::exists(run->partial));
    EXPECT_TRUE(QFileInfo(run->partial).fileName().startsWith("clip.gif.partial-" + run->runId + "-"));
    EXPECT_EQ(platform::folders::runIdOfPartialName(run->partial), run->runId);
    EXPECT_EQ(platform::folders::runIdOfPartialName(run->partial + "\n"), QString());
  }
  EXPECT_FALSE(platform::folders::isRunAlive(killed.runId));
  EXPECT_TRUE(platform::folders::isRunAlive(alive.runId));
  EXPECT_TRUE(platform::folders::isRunAlive(platform::folders::runId()));

  EXPECT_EQ(platform::folders::removeFoldersOfEndedRuns(), 1);
  EXPECT_FALSE(QFileInfo::exists(killed.folder()));
  EXPECT_FALSE(QFileInfo::exists(killed.partial));
  EXPECT_TRUE(QFileInfo::exists(older));
  EXPECT_TRUE(QFileInfo::exists(alive.folder()));
  EXPECT_TRUE(QFileInfo::exists(alive.partial));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  EXPECT_TRUE(QFileInfo::exists(lineFeed));
  EXPECT_TRUE(QFileInfo::exists(platform::folders::temporaryPath()));
  QFile kept(destination);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "the user's earlier GIF");

  // Once the second run is killed too, the next start removes what it left.
  ASSERT_TRUE(alive.killHard());
  EXPECT_EQ(platform::folders::removeFoldersOfEndedRuns(), 1);
  EXPECT_FALSE(QFileInfo::exists(alive.folder()));
  EXPECT_FALSE(QFileInfo::exists(alive.partial));
  EXPECT_TRUE(QFileInfo::exists(destination));
}

}  // namespace
