// Bounded, seeded mutation of real library archives: whatever the archive holds, the library is
// rebuilt without a crash, saved, and what it saved reads back with no problem and the same
// recordings (run under the sanitizers in CI).
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "tests/support/archive/ArchiveMutation.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <random>

using platform::archive::KeyedUnarchiver;

namespace {

// Strings put in place of the archive's own: class names, paths outside the library, a file that is
// not a movie.
const std::vector<const char*> kTexts{"",
                                      "VQRecording",
                                      "VQEditParameters",
                                      "NSMutableArray",
                                      "NSURL",
                                      "file:///etc/passwd",
                                      "a3c7e91d0b54f826d9e2b17c45f0a6e8.txt",
                                      "$null"};

QString documentsPath() { return VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile(); }

QString archivePath() { return documentsPath() + "/" + VQDataStore::kArchiveFileName; }

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// Real libraries: three recordings with real movies, edits, one shared edit, one unfinished record.
std::vector<QByteArray> corpus() {
  VQDataStore::resetCurrentInstance();
  VQDataStore& store = VQDataStore::getCurrentInstance();
  std::vector<std::shared_ptr<VQRecording>> recordings;
  for (int i = 0; i < 3; ++i) {
    const QUrl url = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
    korva::test::TestMovieOptions options;
    options.frameCount = 2 + i;
    EXPECT_TRUE(korva::test::makeTestMovie(url.toLocalFile(), options));
    auto recording = VQRecording::recordingWithURL(url);
    recording->editParameters()->setLoopType(static_cast<VQLoopType>(i));
    recording->editParameters()->setResizeValue(i + 1);
    recording->editParameters()->setFrameRate(3 - i);
    recordings.push_back(recording);
  }
  recordings[2]->setEditParameters(recordings[1]->editParameters());
  std::vector<QByteArray> archives;
  store.addRecording(recordings[0]);
  archives.push_back(readFile(archivePath()));
  store.addRecording(std::make_shared<VQRecording>());
  store.addRecording(recordings[1]);
  store.addRecording(recordings[2]);
  archives.push_back(readFile(archivePath()));
  VQDataStore::resetCurrentInstance();
  return archives;
}

}  // namespace

TEST(LibraryFuzz, AnyArchiveRebuildsALibraryThatSavesAndReadsBackWhole) {
  for (const QString& name : QDir(documentsPath()).entryList(QDir::Files | QDir::Hidden))
    QFile::remove(documentsPath() + "/" + name);
  const std::vector<QByteArray> archives = corpus();
  ASSERT_EQ(archives.size(), 2u);
  const QStringList movies = QDir(documentsPath()).entryList({"*.mp4"}, QDir::Files);
  std::mt19937 random(1104);
  for (int iteration = 0; iteration < 400; ++iteration) {
    SCOPED_TRACE(iteration);
    const QByteArray& base = archives[random() % archives.size()];
    writeFile(archivePath(), random() % 2 ? korva::test::mutateArchiveStructure(base, kTexts, random)
                                          : korva::test::mutateArchiveBytes(base, random));

    VQDataStore::resetCurrentInstance();
    VQDataStore& store = VQDataStore::getCurrentInstance();
    const qsizetype rebuilt = store.recordingsCount();
    ASSERT_TRUE(store.saveData());
    auto reread = KeyedUnarchiver::unarchiveObjectWithFile(archivePath());
    ASSERT_TRUE(reread.ok()) << reread.error().message.toStdString();
    EXPECT_TRUE(reread.value().problems.isEmpty()) << reread.value().problems.join("; ").toStdString();
    ASSERT_EQ(reread.value().root.toArray().size(), rebuilt);
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(archivePath()).value().root.toArray().size(), rebuilt);

    // Nothing of the user's is touched: every movie is still there, the damaged files are aside.
    for (const QString& movie : movies)
      ASSERT_TRUE(QFile::exists(documentsPath() + "/" + movie)) << movie.toStdString();
    for (const QString& name :
         QDir(documentsPath())
             .entryList({QString::fromLatin1(VQDataStore::kArchiveFileName) + ".*-*"}, QDir::Files))
      QFile::remove(documentsPath() + "/" + name);
    if (HasFatalFailure()) return;
  }
  VQDataStore::resetCurrentInstance();
}
