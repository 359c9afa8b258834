// Bounded, seeded mutation of real library archives: whatever the archive holds, the library is
// rebuilt without a crash, saved, and what it saved reads back with no problem and the same
// recordings (run under the sanitizers in CI).
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <random>

using platform::archive::KeyedUnarchiver;

namespace {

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
    recording->editParameters()->setLoopType(i);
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

void collect(plist_t node, std::vector<plist_t>& out) {
  out.push_back(node);
  if (plist_get_node_type(node) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(node); ++i) collect(plist_array_get_item(node, i), out);
  } else if (plist_get_node_type(node) == PLIST_DICT) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    char* key = nullptr;
    plist_t value = nullptr;
    for (plist_dict_next_item(node, it, &key, &value); value; plist_dict_next_item(node, it, &key, &value)) {
      std::free(key);
      collect(value, out);
    }
    std::free(it);
  }
}

// Damages the parsed list: references, numbers at their limits, values of other types.
QByteArray mutateStructure(const QByteArray& base, std::mt19937& random) {
  plist_t top = nullptr;
  plist_from_bin(base.constData(), uint32_t(base.size()), &top);
  if (!top) return base;
  std::vector<plist_t> nodes;
  collect(top, nodes);
  const uint64_t objectCount = plist_array_get_size(plist_dict_get_item(top, "$objects"));
  const int mutations = 1 + int(random() % 3);
  for (int m = 0; m < mutations; ++m) {
    plist_t node = nodes[random() % nodes.size()];
    switch (plist_get_node_type(node)) {
      case PLIST_UID:
        plist_set_uid_val(node, random() % (objectCount + 2));
        break;
      case PLIST_UINT: {
        const uint64_t limits[] = {0, 1, 2, 3, 0x7FFFFFFF, 0x80000000, ~uint64_t(0), uint64_t(1) << 63};
        plist_set_uint_val(node, limits[random() % 8]);
        break;
      }
      case PLIST_STRING: {
        const char* texts[] = {"",
                               "VQRecording",
                               "VQEditParameters",
                               "NSMutableArray",
                               "NSURL",
                               "file:///etc/passwd",
                               "a3c7e91d0b54f826d9e2b17c45f0a6e8.txt",
                               "$null"};
        plist_set_string_val(node, texts[random() % 8]);
        break;
      }
      case PLIST_ARRAY:
        if (plist_array_get_size(node) > 0) {
          plist_array_remove_item(node, uint32_t(random() % plist_array_get_size(node)));
          m = mutations;  // the removed nodes are gone from `nodes` too
        }
        break;
      default:
        break;
    }
  }
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(top, &bytes, &length);
  const QByteArray data(bytes, qsizetype(length));
  std::free(bytes);
  plist_free(top);
  return data;
}

QByteArray mutateBytes(QByteArray data, std::mt19937& random) {
  const int mutations = 1 + int(random() % 4);
  for (int m = 0; m < mutations && !data.isEmpty(); ++m) {
    const qsizetype at = qsizetype(random() % data.size());
    switch (random() % 3) {
      case 0:
        data[at] = char(data[at] ^ (1 << (random() % 8)));
        break;
      case 1:
        data.truncate(at);
        break;
      default:
        data.remove(at, qsizetype(random() % 8) + 1);
        break;
    }
  }
  return data;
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
    writeFile(archivePath(), random() % 2 ? mutateStructure(base, random) : mutateBytes(base, random));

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
