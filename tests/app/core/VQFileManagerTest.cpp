/*
 * Checks the shared file manager through its single instance: where its three folders lie, how it
 * makes GUID-style names in them without creating files, which of those names it records in its
 * temporary list, and how deleting, cleaning up and copying treat that list and the disk. SetUp
 * empties the list first, so every count below starts at zero. The last test makes, deletes and
 * reads the list from six threads at once, then compares it with the names each thread kept.
 */
#include "app/core/VQFileManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

namespace {

// An ASSERT here returns from this helper only, so a failed open leaves the calling test running
// with nothing written.
void writeFile(const QUrl& url, const QByteArray& bytes) {
  QFile file(url.toLocalFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray readFile(const QUrl& url) {
  QFile file(url.toLocalFile());
  // A file that cannot be opened reads as an empty array, which compares unequal to any expected
  // content.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class VQFileManagerTest : public ::testing::Test {
 protected:
  // The instance is shared by every test, so names an earlier test registered would otherwise add
  // to the counts checked here.
  void SetUp() override { files().cleanUpTempFiles(); }
  static VQFileManager& files() { return VQFileManager::getCurrentInstance(); }
};

TEST_F(VQFileManagerTest, FoldersArePrivateFoldersOfTheProgram) {
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  EXPECT_EQ(files().documentDirectoryURL(), QUrl::fromLocalFile(data + "/korva-capture/Documents/"));
  EXPECT_EQ(files().applicationSupportDirectoryURL(),
            QUrl::fromLocalFile(data + "/korva-capture/Application Support/"));
  // The temporary folder carries a per-run suffix after "korva-capture-", so only that prefix is
  // checked.
  EXPECT_TRUE(files().tempDirectoryURL().toLocalFile().startsWith(QDir::tempPath() + "/korva-capture-"));
  for (const QUrl& folder : {files().documentDirectoryURL(), files().applicationSupportDirectoryURL(),
                             files().tempDirectoryURL()}) {
    EXPECT_TRUE(files().isDirectory(folder));
  }
}

TEST_F(VQFileManagerTest, MadeNamesAreGuidsWithTheExtensionAndCreateNothing) {
  const QUrl first = files().makeTempFileWithExtension("mp4");
  const QUrl second = files().makeTempFileWithExtension("mp4");
  EXPECT_NE(first, second);
  // absolutePath has no trailing slash while the folder's local path ends with one, hence the
  // added "/".
  EXPECT_EQ(QFileInfo(first.toLocalFile()).absolutePath() + "/", files().tempDirectoryURL().toLocalFile());
  EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.mp4$")
                  .match(first.fileName())
                  .hasMatch())
      << first.fileName().toStdString();
  // Making a name creates no file; it only records the path in the temporary list, keyed by its
  // local path, as the next checks show.
  EXPECT_FALSE(files().fileExists(first));
  const QMap<QString, QUrl> registered = files().tempFiles();
  EXPECT_EQ(registered.size(), 2);
  EXPECT_EQ(registered.value(first.toLocalFile()), first);
  EXPECT_EQ(registered.value(second.toLocalFile()), second);

  // Only temporary files are registered.
  files().makeDocumentFileWithExtension("png");
  files().makeApplicationSupportFileWithExtension("jpg");
  files().makeDocumentFileWithName("library.txt");
  // Still 2 after three more names: document and application-support names are never added to the
  // list.
  EXPECT_EQ(files().tempFiles().size(), 2);
}

// Names and extensions from outside never lead out of the program's folders.
TEST_F(VQFileManagerTest, NamesAndExtensionsStayInsideTheirFolder) {
  const QString documents = files().documentDirectoryURL().toLocalFile();
  // Path parts are dropped and only the last component is kept, so "../../escape.txt" becomes
  // "escape.txt" and "/etc/passwd" becomes "passwd", both in the documents folder.
  EXPECT_EQ(files().makeDocumentFileWithName("../../escape.txt").toLocalFile(), documents + "escape.txt");
  EXPECT_EQ(files().makeDocumentFileWithName("/etc/passwd").toLocalFile(), documents + "passwd");
  // A name with no usable last component gives an empty URL instead of a path.
  for (const char* bad : {"", ".", "..", "folder/"}) {
    EXPECT_TRUE(files().makeDocumentFileWithName(bad).isEmpty()) << bad;
  }
  EXPECT_TRUE(files().makeTempFileWithName("..").isEmpty());
  // A refused temporary name is not registered either.
  EXPECT_TRUE(files().tempFiles().isEmpty());
  const QUrl odd = files().makeDocumentFileWithExtension("/../p n\xC3\xA9g");
  // The extension loses its path part, the space and the non-ASCII letter, so ".png" is what
  // remains.
  EXPECT_TRUE(odd.fileName().endsWith(".png")) << odd.fileName().toStdString();
  EXPECT_EQ(QFileInfo(odd.toLocalFile()).absolutePath() + "/", documents);
}

TEST_F(VQFileManagerTest, DeletingAnUnwrittenTempFileFailsButUnregistersIt) {
  const QUrl never = files().makeTempFileWithExtension("gif");
  const QUrl written = files().makeTempFileWithName("frames.gif");
  writeFile(written, "GIF89a");
  // The file was never written, so deleting fails, yet the name still leaves the list.
  EXPECT_FALSE(files().deleteFile(never));
  EXPECT_FALSE(files().tempFiles().contains(never.toLocalFile()));
  EXPECT_TRUE(files().deleteFile(written));
  EXPECT_FALSE(files().fileExists(written));
  EXPECT_TRUE(files().tempFiles().isEmpty());
  // An empty URL is refused rather than treated as a path.
  EXPECT_FALSE(files().deleteFile(QUrl()));
}

TEST_F(VQFileManagerTest, CleanUpDeletesEveryRegisteredFileOnce) {
  const QUrl a = files().makeTempFileWithExtension("mp4");
  const QUrl b = files().makeTempFileWithExtension("mp4");
  writeFile(a, "a");
  writeFile(b, "b");
  const QUrl kept = files().makeDocumentFileWithName("keep.txt");
  writeFile(kept, "kept");
  // Only registered temporary files are deleted; the document file survives and is removed by hand
  // afterwards, since no clean-up would reach it.
  files().cleanUpTempFiles();
  EXPECT_FALSE(files().fileExists(a));
  EXPECT_FALSE(files().fileExists(b));
  EXPECT_TRUE(files().fileExists(kept));
  EXPECT_TRUE(files().tempFiles().isEmpty());
  files().deleteFile(kept);
}

TEST_F(VQFileManagerTest, CopyRefusesAnExistingDestinationAndAnUnreadableSource) {
  const QUrl source = files().makeTempFileWithName("source.png");
  const QUrl target = files().makeTempFileWithName("target.png");
  writeFile(source, "source");
  writeFile(target, "target");
  // An existing destination is never overwritten, and both files keep their contents.
  EXPECT_FALSE(files().copyFileFromURL(source, target));
  EXPECT_EQ(readFile(source), "source");
  EXPECT_EQ(readFile(target), "target");

  const QUrl fresh = files().makeTempFileWithName("fresh.png");
  EXPECT_TRUE(files().copyFileFromURL(source, fresh));
  EXPECT_EQ(readFile(fresh), "source");

  // A source that was never written fails, and so does a folder used as a source.
  EXPECT_FALSE(files().copyFileFromURL(files().makeTempFileWithName("missing.png"),
                                       files().makeTempFileWithName("other.png")));
  EXPECT_FALSE(files().copyFileFromURL(files().tempDirectoryURL(), files().makeTempFileWithName("dir-copy")));
}

TEST_F(VQFileManagerTest, TempListStaysConsistentUnderSeveralThreads) {
  constexpr int kThreads = 6;
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  // Each thread writes only its own inner vector, so these lists need no lock.
  std::vector<std::vector<QUrl>> kept(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &kept] {
      for (int i = 0; i < kPerThread; ++i) {
        const QUrl url = VQFileManager::getCurrentInstance().makeTempFileWithExtension("tmp");
        // Even rounds delete at once (a failed delete that still unregisters); odd rounds keep the
        // name, so each thread keeps 100 of its 200.
        if (i % 2 == 0) {
          VQFileManager::getCurrentInstance().deleteFile(url);
        } else {
          kept[static_cast<size_t>(t)].push_back(url);
        }
        (void)VQFileManager::getCurrentInstance().tempFiles();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  QSet<QString> expected;
  for (const auto& urls : kept) {
    for (const QUrl& url : urls) {
      expected.insert(url.toLocalFile());
    }
  }
  const QMap<QString, QUrl> registered = files().tempFiles();
  // 6 threads × 200 names / 2 = 600 names must remain, exactly the kept ones.
  EXPECT_EQ(registered.size(), kThreads * kPerThread / 2);
  EXPECT_EQ(QSet<QString>(registered.keyBegin(), registered.keyEnd()), expected);
}

}  // namespace
