#include "platform/defaults/UserDefaults.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <thread>
#include <vector>

using platform::defaults::UserDefaults;

namespace {

QString freshFile(const char* name) {
  const QString path = korva::test::scratchDir() + "/" + name + ".conf";
  QFile::remove(path);
  return path;
}

TEST(UserDefaults, MissingKeysReadAsNullFalseAndZero) {
  UserDefaults defaults(freshFile("missing"));
  EXPECT_FALSE(defaults.objectForKey("absent").isValid());
  EXPECT_FALSE(defaults.contains("absent"));
  EXPECT_TRUE(defaults.stringForKey("absent").isNull());
  EXPECT_FALSE(defaults.boolForKey("absent"));
  EXPECT_EQ(defaults.integerForKey("absent"), 0);
  EXPECT_EQ(defaults.doubleForKey("absent"), 0.0);
  EXPECT_TRUE(defaults.dataForKey("absent").isNull());
  EXPECT_TRUE(defaults.urlForKey("absent").isEmpty());
}

// Values must come back with their types after a round trip through the file.
TEST(UserDefaults, ValuesSurviveAReloadFromTheFile) {
  const QString path = freshFile("roundtrip");
  const QByteArray binary("\x00\x01\xff\n=[]", 8);
  {
    UserDefaults defaults(path);
    defaults.setString("name", "Ann = [x]; \"quoted\"");
    defaults.setBool("yes", true);
    defaults.setBool("no", false);
    defaults.setInteger("count", -7);
    defaults.setInteger("big", 1LL << 40);
    defaults.setDouble("ratio", 0.25);
    defaults.setData("blob", binary);
    defaults.setURL("file", QUrl::fromLocalFile("/tmp/a b/c.png"));
    defaults.setURL("web", QUrl("https://example.org/x?y=1#z"));
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults reread(path);
  EXPECT_EQ(reread.stringForKey("name"), "Ann = [x]; \"quoted\"");
  EXPECT_TRUE(reread.boolForKey("yes"));
  EXPECT_TRUE(reread.contains("no"));
  EXPECT_FALSE(reread.boolForKey("no"));
  EXPECT_EQ(reread.integerForKey("count"), -7);
  EXPECT_EQ(reread.integerForKey("big"), 1LL << 40);
  EXPECT_DOUBLE_EQ(reread.doubleForKey("ratio"), 0.25);
  EXPECT_EQ(reread.dataForKey("blob"), binary);
  EXPECT_EQ(reread.urlForKey("file"), QUrl::fromLocalFile("/tmp/a b/c.png"));
  EXPECT_EQ(reread.urlForKey("web"), QUrl("https://example.org/x?y=1#z"));
  // Text is not data.
  EXPECT_TRUE(reread.dataForKey("name").isNull());
}

TEST(UserDefaults, NullValuesAndEmptyURLsRemoveTheirKeys) {
  UserDefaults defaults(freshFile("removal"));
  defaults.setString("name", "x");
  defaults.setURL("url", QUrl("https://example.org/"));
  defaults.setData("blob", "x");
  defaults.setString("name", QString());
  defaults.setURL("url", QUrl());
  defaults.setData("blob", QByteArray());
  EXPECT_FALSE(defaults.contains("name"));
  EXPECT_FALSE(defaults.contains("url"));
  EXPECT_FALSE(defaults.contains("blob"));
  // An empty (not null) string is a value.
  defaults.setString("name", QString(""));
  EXPECT_TRUE(defaults.contains("name"));
  defaults.removeObjectForKey("name");
  EXPECT_FALSE(defaults.contains("name"));
}

TEST(UserDefaults, AStoredPathReadsAsAFileURL) {
  UserDefaults defaults(freshFile("path"));
  defaults.setString("url", "/home/someone/picture.png");
  EXPECT_EQ(defaults.urlForKey("url"), QUrl::fromLocalFile("/home/someone/picture.png"));
  defaults.setString("url", "not an address");
  EXPECT_TRUE(defaults.urlForKey("url").isEmpty());
}

TEST(UserDefaults, RegisteredDefaultsAnswerButAreNeverWritten) {
  const QString path = freshFile("registered");
  {
    UserDefaults defaults(path);
    defaults.registerDefaults({{"crashOnExceptions", true}});
    EXPECT_TRUE(defaults.boolForKey("crashOnExceptions"));
    defaults.setBool("crashOnExceptions", false);
    EXPECT_FALSE(defaults.boolForKey("crashOnExceptions"));
    defaults.removeObjectForKey("crashOnExceptions");
    EXPECT_TRUE(defaults.boolForKey("crashOnExceptions"));
    defaults.setBool("other", true);
    ASSERT_TRUE(defaults.synchronize());
  }
  UserDefaults reread(path);
  EXPECT_FALSE(reread.contains("crashOnExceptions"));
  EXPECT_TRUE(reread.boolForKey("other"));
}

// The file is replaced in one rename: no half-written file or stray temporary file is left beside it.
TEST(UserDefaults, WritesReplaceTheFileWhole) {
  const QString path = freshFile("atomic");
  UserDefaults defaults(path);
  for (int i = 0; i < 20; ++i) {
    defaults.setInteger("round", i);
    defaults.setString("text", QString(1000, QChar('a' + i % 26)));
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults reader(path);
    EXPECT_EQ(reader.integerForKey("round"), i);
  }
  const QStringList siblings =
      QDir(QFileInfo(path).absolutePath()).entryList({"atomic*"}, QDir::Files | QDir::Hidden);
  EXPECT_EQ(siblings, QStringList{"atomic.conf"});
}

TEST(UserDefaults, SeveralThreadsWriteWithoutLosingKeys) {
  const QString path = freshFile("threads");
  UserDefaults defaults(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&defaults, t] {
      for (int i = 0; i < 50; ++i) {
        defaults.setInteger(QString("t%1/k%2").arg(t).arg(i), i);
        if (i % 10 == 0) {
          defaults.synchronize();
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_TRUE(defaults.synchronize());
  UserDefaults reread(path);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(reread.integerForKey(QString("t%1/k%2").arg(t).arg(i)), i);
    }
  }
}

TEST(UserDefaults, TheStandardStoreLivesInTheConfigHome) {
  EXPECT_EQ(UserDefaults::standard().filePath(),
            qEnvironmentVariable("XDG_CONFIG_HOME") + "/korva-capture/korva-capture.conf");
}

}  // namespace
