#include "platform/folders/Folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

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
  const QString documents = platform::folders::documentsPath();
  const QString support = platform::folders::applicationSupportPath();
  EXPECT_EQ(documents, dataHome + "/korva-capture/Documents");
  EXPECT_EQ(support, dataHome + "/korva-capture/Application Support");
  for (const QString& path : {documents, support}) {
    EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
    EXPECT_EQ(modeOf(path), 0700u) << path.toStdString();
  }
}

TEST(Folders, LooseModesAreTightenedOnUse) {
  const QString documents = platform::folders::documentsPath();
  ASSERT_EQ(chmod(QFile::encodeName(documents).constData(), 0755), 0);
  EXPECT_EQ(platform::folders::documentsPath(), documents);
  EXPECT_EQ(modeOf(documents), 0700u);
}

TEST(Folders, TemporaryFolderIsOnePrivateFolderPerRun) {
  const QString first = platform::folders::temporaryPath();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(first.startsWith(QDir::tempPath() + "/korva-capture-"));
  EXPECT_EQ(platform::folders::temporaryPath(), first);
  EXPECT_EQ(modeOf(first), 0700u);
}

TEST(Folders, AFolderThatCannotBeMadeGivesFalse) {
  QFile blocker(QDir::tempPath() + "/not-a-folder");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(platform::folders::makePrivateDirectory(blocker.fileName() + "/inside"));
  EXPECT_FALSE(platform::folders::makePrivateDirectory(QString()));
}

}  // namespace
