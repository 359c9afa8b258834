#include "platform/crashlog/CrashLog.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <csignal>
#include <thread>
#include <vector>

namespace {

QStringList linesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(CrashLog, BeforeStartLinesGoToTheApplicationSupportFolder) {
  platform::crashlog::appendLine("early line");
  const QString expected =
      qEnvironmentVariable("XDG_DATA_HOME") + "/korva-capture/Application Support/crash.log";
  EXPECT_EQ(platform::crashlog::logFilePath(), expected);
  const QStringList lines = linesOf(expected);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.first().endsWith(" early line"));
  EXPECT_EQ(QFile::permissions(expected) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

// Lines from several threads never interleave, and a line with breaks in it stays one line.
TEST(CrashLog, LinesFromManyThreadsStayWhole) {
  const QString path = korva::test::scratchDir() + "/threads.log";
  ASSERT_TRUE(platform::crashlog::start(path));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) {
        platform::crashlog::appendLine(QString("thread %1 line %2 %3").arg(t).arg(i).arg(QString(200, 'x')));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  platform::crashlog::appendLine("upload finished\nsecond part");
  const QStringList lines = linesOf(path);
  ASSERT_EQ(lines.size(), 401);
  const QRegularExpression whole("^\\S+ thread \\d line \\d+ x{200}$");
  for (int i = 0; i < 400; ++i) {
    EXPECT_TRUE(whole.match(lines.at(i)).hasMatch()) << lines.at(i).toStdString();
  }
  EXPECT_TRUE(lines.last().endsWith("upload finished second part"));
}

// A fatal signal leaves one last line naming it, then the process dies of that signal.
TEST(CrashLogDeathTest, FatalSignalWritesALastLine) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The death test runs in a child process; the log is read back here.
  const QString path = QDir::tempPath() + "/fatal.log";
  QFile::remove(path);
  for (int signalNumber : {SIGSEGV, SIGABRT}) {
    EXPECT_EXIT(
        {
          platform::crashlog::start(path);
          platform::crashlog::appendLine("before the crash");
          raise(signalNumber);
        },
        ::testing::KilledBySignal(signalNumber), "");
    const QStringList lines = linesOf(path);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QString("terminated by fatal signal %1").arg(signalNumber)))
        << lines.last().toStdString();
  }
}

}  // namespace

namespace {

qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

// However much is logged, and however long a line, the log and the one file it moved aside stay
// within the limit; the newest line is in the log, whole up to the line limit.
TEST(CrashLog, StaysBoundedHoweverMuchIsLogged) {
  const QString path = korva::test::scratchDir() + "/bounded.log";
  ASSERT_TRUE(platform::crashlog::start(path));
  const QString huge(4 * 1024 * 1024, QChar(u'r'));
  for (int i = 0; i < 12; ++i) {
    platform::crashlog::appendLine(QString("File upload response not as expected: %1 %2").arg(i).arg(huge));
  }
  for (int i = 0; i < 2000; ++i) {
    platform::crashlog::appendLine(QString("line %1 %2").arg(i).arg(QString(1000, 'x')));
  }
  platform::crashlog::appendLine("the newest line");
  EXPECT_LE(sizeOf(path), platform::crashlog::kDefaultMaxFileBytes);
  EXPECT_LE(sizeOf(path + ".1"), platform::crashlog::kDefaultMaxFileBytes);
  const QStringList lines = linesOf(path);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(" the newest line"));
  for (const QString& line : lines + linesOf(path + ".1")) {
    EXPECT_LE(line.toUtf8().size(), platform::crashlog::kMaxLineBytes);
  }
}

}  // namespace
