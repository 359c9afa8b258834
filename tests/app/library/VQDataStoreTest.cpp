#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/model/VQTimedCaptionAnimation.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>

#include "app/core/VQUtilities.h"
#include "platform/folders/Folders.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::media::MediaTime;

namespace {

QString documentsPath() { return VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile(); }

QString archivePath() { return documentsPath() + "/" + VQDataStore::kArchiveFileName; }

// A small real movie in the documents folder, where the capture engine puts them.
QUrl newMovie(int frames = 3) {
  const QUrl url = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
  korva::test::TestMovieOptions options;
  options.frameCount = frames;
  QString error;
  EXPECT_TRUE(korva::test::makeTestMovie(url.toLocalFile(), options, &error)) << error.toStdString();
  return url;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QStringList filesAside(const QString& tag) {
  return QDir(documentsPath())
      .entryList({QStringLiteral("%1.%2-*").arg(VQDataStore::kArchiveFileName, tag)}, QDir::Files);
}

QString crashLog() { return QString::fromUtf8(readFile(platform::crashlog::logFilePath())); }

// What the archive on disk holds right now (decoded without rebuilding recordings).
int storedRecordCount() {
  auto decoded = KeyedUnarchiver::unarchiveObjectWithFile(archivePath());
  if (!decoded || !decoded.value().root.isArray()) return -1;
  return int(decoded.value().root.toArray().size());
}

// The id of a run that is over: a real process that has ended.
QString endedRunId() {
  const korva::test::ChildRun run = korva::test::runChild(QStringLiteral("/bin/true"), {});
  EXPECT_TRUE(run.finished);
  return QStringLiteral("%1-Zz9Zz9").arg(run.processId);
}

QString inDocuments(const QString& name) { return documentsPath() + "/" + name; }

QString movieName() { return VQUtilities::makeGUID() + ".mp4"; }

// The address space the process has mapped, in bytes.
qint64 addressSpaceInUse() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return 0;
}

class VQDataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VQDataStore::resetCurrentInstance();
    QDir docs(documentsPath());
    for (const QString& name : docs.entryList(QDir::Files)) docs.remove(name);
  }
  void TearDown() override { VQDataStore::resetCurrentInstance(); }

  // Reads the library afresh, as a new launch does.
  VQDataStore& relaunch() {
    VQDataStore::resetCurrentInstance();
    return VQDataStore::getCurrentInstance();
  }
};

}  // namespace

TEST_F(VQDataStoreTest, ThreeRecordingsSurviveARelaunchInOrderWithNewGUIDs) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  EXPECT_EQ(store.recordingsCount(), 0);
  struct Edit {
    MediaTime start;
    MediaTime end;
    VQLoopType loop;
    qint64 resize;
    qint64 rate;
  };
  const Edit edits[] = {
      {MediaTime(1, 10), MediaTime(2, 10), VQLoopType::Normal, VQResizePresetOriginal,
       VQFrameRatePresetStandard},
      {MediaTime(30, 600), MediaTime(9000, 30000), VQLoopType::Reverse, VQResizePreset480,
       VQFrameRatePresetHD},
      {MediaTime::zero(), MediaTime(1, 4), VQLoopType::PingPong, VQResizePreset320, VQFrameRatePresetLow},
  };
  std::vector<std::shared_ptr<VQRecording>> made;
  for (const Edit& e : edits) {
    auto recording = VQRecording::recordingWithURL(newMovie());
    auto p = recording->editParameters();
    p->setTrimmedStartTime(e.start);
    p->setTrimmedEndTime(e.end);
    p->setLoopType(e.loop);
    p->setResizeValue(e.resize);
    p->setFrameRate(e.rate);
    store.addRecording(recording);
    made.push_back(recording);
  }
  // An edit made after the last library change reaches the disk with the write at quit.
  made[2]->editParameters()->setFrameRate(VQFrameRatePresetHigh);
  ASSERT_TRUE(store.saveData());
  // Class names and keys are part of the file format.
  const QByteArray stored = readFile(archivePath());
  for (const char* name :
       {"NSKeyedArchiver", "NSMutableArray", "VQRecording", "VQEditParameters", "url", "editParameters",
        "trimmedStartTime", "trimmedEndTime", "loopType", "resizeValue", "frameRate", "captions"}) {
    EXPECT_TRUE(stored.contains(name)) << name;
  }

  for (int launch = 0; launch < 2; ++launch) {
    VQDataStore& reread = relaunch();
    ASSERT_EQ(reread.recordingsCount(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const auto loaded = reread.recordingAtIndex(i);
      ASSERT_NE(loaded, nullptr);
      EXPECT_TRUE(loaded->isReady());
      EXPECT_EQ(loaded->url(), made[size_t(i)]->url());
      EXPECT_NE(loaded->guid(), made[size_t(i)]->guid());
      EXPECT_TRUE(loaded->editParameters()->isEqualToEditParameters(made[size_t(i)]->editParameters().get()));
      EXPECT_TRUE(loaded->editParameters()->captions().empty());
      EXPECT_EQ(loaded->duration(), MediaTime(3, 10));
    }
    EXPECT_EQ(reread.recordingAtIndex(3), nullptr);
    EXPECT_EQ(reread.recordingAtIndex(-1), nullptr);
  }
  EXPECT_EQ(relaunch().recordingAtIndex(2)->editParameters()->frameRate(), VQFrameRatePresetHigh);
}

TEST_F(VQDataStoreTest, ALibraryOfManyClipsAndCaptionsReadsBackAsWritten) {
  // A clip costs some 74 nodes of the archive's tree and a caption some 97: these libraries go well
  // past a million nodes, which a fixed bound on the reader once refused, and the largest is as large as
  // any library can be written.
  struct Library {
    const char* name;
    int clips;
    int captionsPerClip;
  };
  // The largest (some 66 MB, just under the 64 MiB a library may have) is left to the plain build: the
  // sanitizers run on a tenth of each.
  const int scale = korva::test::kSanitizedBuild ? 10 : 1;
  const Library libraries[] = {
      {"1,000 clips with 14 captions each", 1000 / scale, 14},
      {"14,000 clips without captions", 14000 / scale, 0},
      {"8,000 clips with 14 captions each", korva::test::kSanitizedBuild ? 0 : 8000, 14},
  };
  for (const Library& library : libraries) {
    if (library.clips == 0) continue;
    SCOPED_TRACE(library.name);
    SetUp();
    // Each clip has a movie of its own, its own edit and its own captions. The movies are empty files:
    // opening thousands of real ones would take most of the test's time (minutes under the thread
    // checker) and change nothing of the archive but a few numbers.
    platform::archive::ArchiveArray items;
    for (int clip = 0; clip < library.clips; ++clip) {
      const QUrl movie = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
      writeFile(movie.toLocalFile(), QByteArray());
      auto recording = VQRecording::recordingWithURL(movie);
      recording->editParameters()->setLoopType(static_cast<VQLoopType>(clip % 3));
      VQCaptionList captions;
      for (int i = 0; i < library.captionsPerClip; ++i) {
        auto caption =
            std::make_shared<VQTimedCaption>(recording->dimensions(), recording->duration(),
                                             QStringLiteral("caption %1 of clip %2").arg(i).arg(clip),
                                             MediaTime(i, 100), MediaTime(i + 5, 100));
        caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(i % 5));
        caption->setCenterPosition(QPointF(32 + i, 24));
        captions.push_back(std::move(caption));
      }
      recording->editParameters()->setCaptions(std::move(captions));
      items.push_back(ArchiveValue(recording));
    }
    // What one save of the store writes of that list (saving through the store would write it once per
    // clip added).
    ASSERT_TRUE(
        KeyedArchiver::archiveRootObjectToFile(
            ArchiveValue::array(std::move(items), platform::archive::Mutability::Mutable), archivePath())
            .ok());
    if (library.clips == 8000) {
      EXPECT_GT(QFileInfo(archivePath()).size(), 60 << 20);
    }
    VQDataStore& store = relaunch();
    ASSERT_EQ(store.recordingsCount(), library.clips);
    EXPECT_TRUE(filesAside("damaged").isEmpty());
    EXPECT_TRUE(filesAside("incomplete").isEmpty());
    for (int clip : {0, library.clips / 2, library.clips - 1}) {
      const auto parameters = store.recordingAtIndex(clip)->editParameters();
      EXPECT_EQ(parameters->loopType(), static_cast<VQLoopType>(clip % 3));
      ASSERT_EQ(int(parameters->captions().size()), library.captionsPerClip);
      if (library.captionsPerClip > 0) {
        EXPECT_EQ(parameters->captions().back()->text(),
                  QStringLiteral("caption %1 of clip %2").arg(library.captionsPerClip - 1).arg(clip));
      }
    }
    VQDataStore::resetCurrentInstance();
  }
}

// Every text a caption can hold comes back from a save and a fresh start as it was, and again once the
// library read back is saved anew: a byte order mark (U+FEFF) alone, leading, inside or trailing (and
// never taken for the text without it), U+FFFE, NUL, a character outside the basic plane, and unpaired
// surrogates where they stood.
TEST_F(VQDataStoreTest, EveryCaptionTextReadsBackUnchanged) {
  const auto units = [](std::initializer_list<char16_t> list) {
    QString text;
    for (char16_t unit : list) text.append(QChar(unit));
    return text;
  };
  const QString bom(QChar(0xFEFF));
  const QString texts[] = {
      bom,
      bom + QStringLiteral("café"),
      QStringLiteral("café"),
      QStringLiteral("ca") + bom + QStringLiteral("fé"),
      QStringLiteral("café") + bom,
      bom + QStringLiteral("plain"),
      QString(QChar(0xFFFE)),
      QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"),
      QString(QChar(u'\0')),
      QString::fromUtf8("\xF0\x9F\x98\x80 smile"),
      units({0xD800}) + QStringLiteral(" lone surrogate ") + units({0xDFFF}),
      units({0xDFFF, 0xD800}),
      QStringLiteral("ends high") + units({0xD83D}),
  };
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto recording = VQRecording::recordingWithURL(newMovie());
  VQCaptionList captions;
  for (const QString& text : texts) {
    captions.push_back(std::make_shared<VQTimedCaption>(recording->dimensions(), recording->duration(), text,
                                                        MediaTime::zero(), MediaTime(1, 10)));
  }
  recording->editParameters()->setCaptions(std::move(captions));
  store.addRecording(recording);
  ASSERT_TRUE(store.saveData());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    VQDataStore& reread = relaunch();
    ASSERT_EQ(reread.recordingsCount(), 1);
    EXPECT_TRUE(filesAside("damaged").isEmpty());
    const VQCaptionList back = reread.recordingAtIndex(0)->editParameters()->captions();
    ASSERT_EQ(back.size(), std::size(texts));
    for (size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i]->text(), texts[i])
          << i << ": " << back[i]->text().toStdU16String().size() << " units";
    }
    // Written again from what was read: the next start finds the same.
    back.front()->setSize(back.front()->size() == 0 ? 1 : 0);
    ASSERT_TRUE(reread.saveData());
  }
}

// A new archive that would not read back as a start reads it never replaces one that does: the old file
// stays, the refused bytes are kept beside it for a report, the failure is told (once, and not as a
// full disk), and the next write that reads back goes through.
TEST_F(VQDataStoreTest, AnArchiveThatWouldNotReadBackNeverReplacesOneThatDoes) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto recording = VQRecording::recordingWithURL(newMovie());
  store.addRecording(recording);
  const QByteArray before = readFile(archivePath());
  ASSERT_FALSE(before.isEmpty());
  const QString archive = store.getArchiveFileURL().toLocalFile();
  QObject observer;
  QList<int> toldKinds;
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      &observer, VQDataStore::kSaveFailedNotification, [&](const platform::notify::Notification& n) {
        toldKinds << n.userInfo.value(VQDataStore::kSaveFailedKindKey).toInt();
        EXPECT_EQ(n.userInfo.value(VQDataStore::kSaveFailedPathKey).toString(), archive);
      });

  const auto cutShort = [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); };
  for (const auto& filter : std::vector<std::function<QByteArray(const QByteArray&)>>{
           cutShort, [](const QByteArray&) {
             return KeyedArchiver::archivedData(QStringLiteral("no list")).value();
           }}) {
    VQDataStore::setArchiveFilterForTests(filter);
    recording->editParameters()->setFrameRate(recording->editParameters()->frameRate() + 1);
    VQDataStore::SaveFailure failure;
    EXPECT_FALSE(store.saveData(&failure));
    EXPECT_EQ(failure.kind, VQDataStore::SaveFailure::Kind::Unreadable);
    const QString refused = archive + VQDataStore::kRefusedArchiveSuffix;
    EXPECT_TRUE(failure.reason.contains(refused)) << failure.reason.toStdString();
    EXPECT_EQ(readFile(archivePath()), before);
    EXPECT_FALSE(readFile(refused).isEmpty());
    EXPECT_NE(readFile(refused), before);
  }
  ASSERT_TRUE(korva::test::waitUntil([&] { return !toldKinds.isEmpty(); }));
  korva::test::drainEvents();
  EXPECT_EQ(toldKinds, QList<int>{int(VQDataStore::SaveFailure::Kind::Unreadable)});

  VQDataStore::setArchiveFilterForTests(nullptr);
  ASSERT_TRUE(store.saveData());
  EXPECT_NE(readFile(archivePath()), before);
  EXPECT_EQ(relaunch().recordingAtIndex(0)->editParameters()->frameRate(),
            recording->editParameters()->frameRate());
}

// The alert says what failed last: a failure is told when it starts a run of failures and again when
// one of another kind follows it (a full disk promises retries, a list too large asks for removals),
// and a success after them is told once. A new archive refused for its size is "too large", and its
// bytes are not kept as refused.
TEST_F(VQDataStoreTest, EachKindOfFailureThatFollowsAnotherIsTold) {
  using Kind = VQDataStore::SaveFailure::Kind;
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto recording = VQRecording::recordingWithURL(newMovie());
  store.addRecording(recording);
  korva::test::drainEvents();  // notifications still queued by earlier tests
  const QString refused = archivePath() + VQDataStore::kRefusedArchiveSuffix;
  QObject observer;
  QList<int> told;
  int succeeded = 0;
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      &observer, VQDataStore::kSaveFailedNotification, [&](const platform::notify::Notification& n) {
        told << n.userInfo.value(VQDataStore::kSaveFailedKindKey).toInt();
      });
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      &observer, VQDataStore::kSaveSucceededNotification,
      [&](const platform::notify::Notification&) { ++succeeded; });

  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  const auto fullDisk = [&](bool full) {
    rlimit limit = unlimited;
    if (full) limit.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  };
  const auto tooLarge = [](const QByteArray&) {
    return QByteArray(KeyedUnarchiver::kMaxArchiveBytes + 1, 'x');
  };
  const auto cutShort = [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); };
  const struct {
    const char* name;
    bool diskFull;
    std::function<QByteArray(const QByteArray&)> filter;
    std::optional<Kind> fails;
  } steps[] = {
      {"the disk is full", true, nullptr, Kind::Disk},
      {"the disk is still full", true, nullptr, Kind::Disk},
      {"the list is too large to read back", false, tooLarge, Kind::TooLarge},
      {"the disk is full again", true, nullptr, Kind::Disk},
      {"the new archive would not read back", false, cutShort, Kind::Unreadable},
      {"a save goes through", false, nullptr, std::nullopt},
      {"and another", false, nullptr, std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    QFile::remove(refused);
    fullDisk(step.diskFull);
    VQDataStore::setArchiveFilterForTests(step.filter);
    recording->editParameters()->setFrameRate(recording->editParameters()->frameRate() + 1);
    VQDataStore::SaveFailure failure;
    const bool saved = store.saveData(&failure);
    VQDataStore::setArchiveFilterForTests(nullptr);
    fullDisk(false);
    EXPECT_EQ(saved, !step.fails);
    if (step.fails) {
      EXPECT_EQ(failure.kind, *step.fails) << failure.reason.toStdString();
    }
    EXPECT_EQ(QFile::exists(refused), step.fails == Kind::Unreadable);
  }
  std::signal(SIGXFSZ, previousSignal);
  korva::test::drainEvents();
  EXPECT_EQ(told, (QList<int>{int(Kind::Disk), int(Kind::TooLarge), int(Kind::Disk), int(Kind::Unreadable)}));
  EXPECT_EQ(succeeded, 1);
}

TEST_F(VQDataStoreTest, EveryChangeNotifiesOnTheMainThreadAndRewritesTheArchive) {
  korva::test::drainEvents();  // notifications still queued by earlier tests
  VQDataStore& store = VQDataStore::getCurrentInstance();
  QObject observer;
  std::atomic<int> notified{0};
  std::atomic<bool> offMainThread{false};
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      &observer, VQDataStore::kUpdateNotification,
      [&](const platform::notify::Notification& n) {
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) offMainThread = true;
        EXPECT_EQ(n.object, &store);
        ++notified;
      },
      &store);

  // Clearing an empty library still notifies and writes an empty archive.
  store.removeAllRecordings();
  EXPECT_EQ(notified, 0);  // delivered later, on the main queue
  ASSERT_TRUE(korva::test::waitUntil([&] { return notified == 1; }));
  EXPECT_EQ(storedRecordCount(), 0);

  // Added from the capture engine's queue: notified on the main thread all the same.
  const QUrl kept = newMovie();
  const QUrl removed = newMovie();
  std::thread capture([&] {
    store.addRecording(VQRecording::recordingWithURL(kept));
    store.addRecording(VQRecording::recordingWithURL(removed));
  });
  capture.join();
  ASSERT_TRUE(korva::test::waitUntil([&] { return notified == 3; }));
  EXPECT_EQ(storedRecordCount(), 2);

  const QString removedName = QFileInfo(removed.toLocalFile()).fileName();
  EXPECT_TRUE(readFile(archivePath()).contains(removedName.toUtf8()));
  store.removeRecording(store.recordingAtIndex(1));
  EXPECT_FALSE(QFile::exists(removed.toLocalFile()));
  EXPECT_TRUE(QFile::exists(kept.toLocalFile()));
  EXPECT_FALSE(readFile(archivePath()).contains(removedName.toUtf8()));
  EXPECT_EQ(storedRecordCount(), 1);

  // A movie that is already gone: removed from the list all the same.
  auto orphan = VQRecording::recordingWithURL(newMovie());
  store.addRecording(orphan);
  QFile::remove(orphan->url().toLocalFile());
  store.removeRecording(orphan);
  EXPECT_EQ(store.recordingsCount(), 1);

  store.removeAllRecordings();
  EXPECT_FALSE(QFile::exists(kept.toLocalFile()));
  EXPECT_EQ(storedRecordCount(), 0);
  ASSERT_TRUE(korva::test::waitUntil([&] { return notified == 7; }));
  EXPECT_FALSE(offMainThread);
}

TEST_F(VQDataStoreTest, AnUndecodableArchiveIsKeptAsideAndTheLibraryStartsEmpty) {
  // A valid archive to damage.
  VQDataStore::getCurrentInstance().addRecording(VQRecording::recordingWithURL(newMovie()));
  const QByteArray good = readFile(archivePath());
  ASSERT_FALSE(good.isEmpty());
  auto notAList = KeyedArchiver::archivedData(ArchiveValue(QStringLiteral("not a library")));
  ASSERT_TRUE(notAList.ok());

  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"garbage", QByteArray(5000, '\xa7')},     {"empty", QByteArray()},
      {"truncated", good.left(good.size() / 2)}, {"another format", QByteArray("{\"recordings\": []}")},
      {"root is not a list", notAList.value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& name : filesAside("damaged")) QFile::remove(documentsPath() + "/" + name);
    writeFile(archivePath(), c.bytes);

    VQDataStore& store = relaunch();
    EXPECT_EQ(store.recordingsCount(), 0);
    EXPECT_FALSE(QFile::exists(archivePath()));
    const QStringList aside = filesAside("damaged");
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(documentsPath() + "/" + aside.first()), c.bytes);  // nothing lost
    EXPECT_TRUE(crashLog().contains(aside.first()));

    // The next change writes a new, readable archive.
    store.addRecording(VQRecording::recordingWithURL(newMovie()));
    EXPECT_EQ(storedRecordCount(), 1);
  }
}

TEST_F(VQDataStoreTest, RecordingsThatCannotBeRebuiltAreSkippedAndTheRestSurvive) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto first = VQRecording::recordingWithURL(newMovie());
  first->editParameters()->setLoopType(VQLoopType::Reverse);
  store.addRecording(first);
  store.addRecording(std::make_shared<VQRecording>());  // still being written when the program stopped
  auto gone = VQRecording::recordingWithURL(newMovie());
  store.addRecording(gone);
  // A movie outside the documents folder: the archive may not point the library there.
  korva::test::TestMovieOptions options;
  const QString outside = korva::test::scratchDir() + "/outside.mp4";
  ASSERT_TRUE(korva::test::makeTestMovie(outside, options));
  store.addRecording(VQRecording::recordingWithURL(QUrl::fromLocalFile(outside)));
  auto last = VQRecording::recordingWithURL(newMovie());
  last->editParameters()->setResizeValue(VQResizePreset640);
  store.addRecording(last);
  QFile::remove(gone->url().toLocalFile());
  EXPECT_EQ(storedRecordCount(), 5);

  VQDataStore& reread = relaunch();
  ASSERT_EQ(reread.recordingsCount(), 2);
  EXPECT_EQ(reread.recordingAtIndex(0)->url(), first->url());
  EXPECT_EQ(reread.recordingAtIndex(0)->editParameters()->loopType(), VQLoopType::Reverse);
  EXPECT_EQ(reread.recordingAtIndex(1)->url(), last->url());
  EXPECT_EQ(reread.recordingAtIndex(1)->editParameters()->resizeValue(), VQResizePreset640);

  // The original archive is kept as it was; the skipped records are named in the log.
  const QStringList aside = filesAside("incomplete");
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(documentsPath() + "/" + aside.first())
                .value()
                .root.toArray()
                .size(),
            5);
  EXPECT_TRUE(crashLog().contains(QFileInfo(gone->url().toLocalFile()).fileName()));
  EXPECT_TRUE(crashLog().contains(aside.first()));

  // The archive was written again without the lost records: later starts keep no more copies.
  EXPECT_EQ(storedRecordCount(), 2);
  relaunch();
  EXPECT_EQ(relaunch().recordingsCount(), 2);
  EXPECT_EQ(filesAside("incomplete"), aside);

  // A start that kept its copy but could not write the archive again (killed in between) finds
  // its copy next time and keeps no second one.
  writeFile(archivePath(), readFile(documentsPath() + "/" + aside.first()));
  EXPECT_EQ(relaunch().recordingsCount(), 2);
  EXPECT_EQ(filesAside("incomplete"), aside);

  relaunch().removeAllRecordings();
  EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(VQDataStoreTest, AStartAfterAWriteWasCutShortDropsItsRecordAndItsFilesOnce) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto kept = VQRecording::recordingWithURL(newMovie());
  store.addRecording(kept);
  // The engine adds the recording before its movie exists; the program was then killed.
  store.addRecording(std::make_shared<VQRecording>());
  ASSERT_EQ(storedRecordCount(), 2);

  const QString ended = endedRunId();
  const QString live = platform::folders::runId();
  const QByteArray stub = readFile(kept->url().toLocalFile()).left(48);
  const QString archive = QString::fromLatin1(VQDataStore::kArchiveFileName);
  struct File {
    QString name;
    QByteArray bytes;
    bool survives;
  };
  const QString orphanMovie = movieName();
  const File files[] = {
      {movieName() + ".partial-" + ended + "-1a2b3c4d", stub, false},           // the movie being written
      {archive + ".partial-" + ended + "-0f0f0f0f", "half an archive", false},  // an archive write
      {"." + archive + ".Ab12Cd", "older sibling", false},                      // from before runs were named
      {movieName(), stub, false},                                               // a stub under its final name
      {movieName() + ".partial-" + live + "-abcd0123", stub, true},             // this run's write goes on
      {orphanMovie, readFile(kept->url().toLocalFile()), true},                 // whole, only unlisted
      {"notes.txt", "mine", true},
      {VQUtilities::makeGUID() + ".png", "watermark", true},
      {VQUtilities::makeGUID().toLower() + ".mp4", stub, true},  // not one of our names
      // Our names followed by a line feed are not ours either.
      {movieName() + "\n", stub, true},
      {"." + archive + ".Ab12Cd\n", "older sibling", true},
      {movieName() + ".partial-" + ended + "-1a2b3c4d\n", stub, true},
  };
  for (const File& file : files) writeFile(inDocuments(file.name), file.bytes);

  for (int start = 0; start < 3; ++start) {
    SCOPED_TRACE(start);
    VQDataStore& reread = relaunch();
    ASSERT_EQ(reread.recordingsCount(), 1);
    EXPECT_EQ(reread.recordingAtIndex(0)->url(), kept->url());
    EXPECT_EQ(storedRecordCount(), 1) << "the archive is written again at once";
    EXPECT_TRUE(filesAside("incomplete").isEmpty()) << "an unfinished write is no damage to keep";
    for (const File& file : files)
      EXPECT_EQ(QFile::exists(inDocuments(file.name)), file.survives) << file.name.toStdString();
  }
  EXPECT_TRUE(crashLog().contains("never finished"));
}

TEST_F(VQDataStoreTest, ClearingAlsoRemovesUnlistedRecordingMoviesAndNothingElse) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto listed = VQRecording::recordingWithURL(newMovie());
  store.addRecording(listed);
  const QByteArray movie = readFile(listed->url().toLocalFile());
  // Left by a damaged archive set aside or a write cut short.
  const QString orphans[] = {movieName(), movieName()};
  for (const QString& name : orphans) writeFile(inDocuments(name), movie);
  // A write that is still going on keeps its movie.
  const QUrl writing = VQFileManager::getCurrentInstance().makeDocumentFileWithName(movieName());
  store.noteMovieBeingWritten(writing);
  writeFile(writing.toLocalFile(), movie);
  const QString others[] = {"holiday.mp4", VQUtilities::makeGUID() + ".png",
                            VQUtilities::makeGUID().toLower() + ".mp4", movieName() + ".txt", "notes"};
  for (const QString& name : others) writeFile(inDocuments(name), "not a recording");
  ASSERT_TRUE(QDir().mkpath(inDocuments(movieName())));  // a folder under such a name is no movie either

  store.removeAllRecordings();
  EXPECT_EQ(store.recordingsCount(), 0);
  EXPECT_FALSE(QFile::exists(listed->url().toLocalFile()));
  for (const QString& name : orphans) EXPECT_FALSE(QFile::exists(inDocuments(name))) << name.toStdString();
  EXPECT_TRUE(QFile::exists(writing.toLocalFile()));
  for (const QString& name : others)
    EXPECT_EQ(readFile(inDocuments(name)), "not a recording") << name.toStdString();

  // The write ends after the library was cleared: its movie goes then.
  auto cleared = std::make_shared<VQRecording>();
  cleared->setupWithURL(writing);
  EXPECT_FALSE(store.finishRecording(cleared, writing, true));
  EXPECT_FALSE(QFile::exists(writing.toLocalFile()));
  EXPECT_EQ(store.recordingsCount(), 0);
}

TEST_F(VQDataStoreTest, RecordsNamingAnythingButTheirOwnMovieAreRefusedAndDeletingNeverReachesIt) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto own = VQRecording::recordingWithURL(newMovie());
  store.addRecording(own);
  const QByteArray movie = readFile(own->url().toLocalFile());
  const QString precious = korva::test::scratchDir() + "/precious.mp4";
  writeFile(precious, movie);
  ASSERT_TRUE(QDir().mkpath(inDocuments("MyStuff")));
  writeFile(inDocuments("MyStuff/letter.txt"), "mine");
  const QString folderLikeAMovie = movieName();
  ASSERT_TRUE(QDir().mkpath(inDocuments(folderLikeAMovie)));
  writeFile(inDocuments(folderLikeAMovie + "/inside.txt"), "mine");
  const QString link = movieName();
  ASSERT_TRUE(QFile::link(precious, inDocuments(link)));
  const QString lowerCase = VQUtilities::makeGUID().toLower() + ".mp4";
  writeFile(inDocuments(lowerCase), movie);
  const QString lineFeed = movieName() + "\n";
  writeFile(inDocuments(lineFeed), movie);
  writeFile(inDocuments("notes.txt"), "mine");

  struct Case {
    const char* name;
    QString path;  // what the record names
  };
  const Case cases[] = {
      {"a folder of the documents folder", inDocuments("MyStuff")},
      {"a folder named like a movie", inDocuments(folderLikeAMovie)},
      {"the library archive", archivePath()},
      {"another clip's movie", own->url().toLocalFile()},
      {"a link named like a movie", inDocuments(link)},
      {"a movie under a name the program never makes", inDocuments(lowerCase)},
      {"a movie name followed by a line feed", inDocuments(lineFeed)},
      {"another file", inDocuments("notes.txt")},
  };
  for (const Case& c : cases) store.addRecording(VQRecording::recordingWithURL(QUrl::fromLocalFile(c.path)));
  const QByteArray archive = readFile(archivePath());
  ASSERT_EQ(storedRecordCount(), 1 + int(std::size(cases)));

  VQDataStore& reread = relaunch();
  ASSERT_EQ(reread.recordingsCount(), 1);
  EXPECT_EQ(reread.recordingAtIndex(0)->url(), own->url());
  const QStringList aside = filesAside("incomplete");
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(readFile(inDocuments(aside.first())), archive) << "the refused records are kept aside";

  // Deleting a clip made at run time with such a place removes nothing either.
  for (const Case& c : cases) {
    if (c.path == own->url().toLocalFile()) continue;
    auto recording = VQRecording::recordingWithURL(QUrl::fromLocalFile(c.path));
    reread.addRecording(recording);
    reread.removeRecording(recording);
  }
  reread.removeRecording(reread.recordingAtIndex(0));
  reread.removeAllRecordings();

  EXPECT_FALSE(QFile::exists(own->url().toLocalFile()));
  EXPECT_EQ(readFile(inDocuments("MyStuff/letter.txt")), "mine");
  EXPECT_EQ(readFile(inDocuments(folderLikeAMovie + "/inside.txt")), "mine");
  EXPECT_TRUE(QFileInfo(inDocuments(link)).isSymLink());
  EXPECT_EQ(readFile(precious), movie);
  EXPECT_EQ(readFile(inDocuments(lowerCase)), movie);
  EXPECT_EQ(readFile(inDocuments(lineFeed)), movie);
  EXPECT_EQ(readFile(inDocuments("notes.txt")), "mine");
  EXPECT_EQ(storedRecordCount(), 0);
}

// The child half of the test below: a run of the program that edits its one clip and then waits, its
// interface idle, until it is killed.
TEST(VQDataStoreEditChild, EditsAndWaits) {
  if (qEnvironmentVariableIsEmpty("KORVA_LIBRARY_EDIT_CHILD"))
    GTEST_SKIP() << "runs only as the child of the test below";
  auto recording = VQDataStore::getCurrentInstance().recordingAtIndex(0);
  ASSERT_NE(recording, nullptr);
  auto parameters = recording->editParameters();
  parameters->setTrimmedStartTime(MediaTime(1, 10));
  parameters->setLoopType(VQLoopType::PingPong);
  auto caption =
      std::make_shared<VQTimedCaption>(recording->dimensions(), recording->duration(),
                                       QStringLiteral("typed"), MediaTime::zero(), MediaTime(2, 10));
  parameters->setCaptions({caption});
  caption->setText(QStringLiteral("typed and kept"));
  std::printf("edited\n");
  std::fflush(stdout);
  QEventLoop idle;
  idle.exec();
}

TEST_F(VQDataStoreTest, AnEditThatSettlesIsSavedWithoutAnyOtherChangeAndSurvivesAKill) {
  VQDataStore::getCurrentInstance().addRecording(VQRecording::recordingWithURL(newMovie()));
  VQDataStore::resetCurrentInstance();

  // What the archive on disk says of the clip's edit, read without the library.
  const auto storedEdit = []() -> std::shared_ptr<VQEditParameters> {
    auto decoded = KeyedUnarchiver::unarchiveObjectWithFile(archivePath());
    if (!decoded || decoded.value().root.toArray().size() != 1) return nullptr;
    auto recording = decoded.value().root.toArray().front().toObjectOfClass<VQRecording>();
    return recording ? recording->editParameters() : nullptr;
  };
  const auto edited = [&] {
    const auto stored = storedEdit();
    return stored && stored->loopType() == VQLoopType::PingPong && stored->captions().size() == 1 &&
           stored->captions().front()->text() == "typed and kept";
  };
  ASSERT_FALSE(edited());

  korva::test::ChildProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVA_LIBRARY_EDIT_CHILD", "1");
  ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=VQDataStoreEditChild.*"},
                          environment));
  QByteArray output;
  ASSERT_TRUE(korva::test::waitUntil(
      [&] {
        output += child.readOutput();
        return output.contains("edited");
      },
      std::chrono::seconds(60)));
  // The child changes nothing else of the library: only the settled edits can write the archive.
  EXPECT_TRUE(korva::test::waitUntil(edited, std::chrono::seconds(60))) << output.toStdString();
  child.kill();
  ASSERT_TRUE(child.waitForFinished(std::chrono::seconds(30)));

  const auto kept = relaunch().recordingAtIndex(0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->editParameters()->trimmedStartTime(), MediaTime(1, 10));
  EXPECT_EQ(kept->editParameters()->loopType(), VQLoopType::PingPong);
  ASSERT_EQ(kept->editParameters()->captions().size(), 1u);
  EXPECT_EQ(kept->editParameters()->captions().front()->text(), "typed and kept");
}

// The child half of the test below, in a mount namespace of its own where the documents folder is a
// small tmpfs (or, where no namespace can be had, under a file-size limit): the disk refuses the
// library's write of a settled edit, and then takes bytes again.
TEST(VQDataStoreFullDiskChild, AnEditWaitsForTheDisk) {
  const QString mode = qEnvironmentVariable("KORVA_LIBRARY_FULL_DISK");
  if (mode.isEmpty()) GTEST_SKIP() << "runs only as the child of the test below";
  VQDataStore::resetCurrentInstance();
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto recording = VQRecording::recordingWithURL(newMovie());
  store.addRecording(recording);
  const QString archive = store.getArchiveFileURL().toLocalFile();
  const QByteArray before = readFile(archive);
  ASSERT_FALSE(before.isEmpty());

  QObject observer;
  QStringList told;
  platform::notify::NotificationCenter::defaultCenter().addObserver(
      &observer, VQDataStore::kSaveFailedNotification, [&](const platform::notify::Notification& n) {
        told << n.userInfo.value(VQDataStore::kSaveFailedReasonKey).toString();
        EXPECT_EQ(n.userInfo.value(VQDataStore::kSaveFailedPathKey).toString(), archive);
      });
  static std::atomic<int> failedWrites{0};
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("the archive could not be written")) ++failedWrites;
      });
  const QString filler = inDocuments("filler");
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  if (mode == "tmpfs") {
    QFile file(filler);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray chunk(64 * 1024, 'f');
    while (file.write(chunk) > 0) {
    }
  } else {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = unlimited;
    limited.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  }

  recording->editParameters()->setCaptions({std::make_shared<VQTimedCaption>(
      recording->dimensions(), recording->duration(), QStringLiteral("typed on a full disk"),
      MediaTime::zero(), MediaTime(1, 10))});
  // The settled edit's write fails, and so does the next try, told once.
  ASSERT_TRUE(korva::test::waitUntil([&] { return failedWrites >= 2; }, std::chrono::seconds(60)));
  korva::test::drainEvents();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told.first().contains(archive)) << told.first().toStdString();
  EXPECT_TRUE(told.first().contains(mode == "tmpfs" ? "No space left on device" : "File too large"))
      << told.first().toStdString();
  EXPECT_EQ(readFile(archive), before) << "the old archive stays as it was";

  // Room again: the edit reaches the archive with no further change.
  if (mode == "tmpfs") {
    ASSERT_TRUE(QFile::remove(filler));
  } else {
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  }
  EXPECT_TRUE(korva::test::waitUntil([&] { return readFile(archive).contains("typed on a full disk"); },
                                     std::chrono::seconds(60)));
  qInstallMessageHandler(previous);
  EXPECT_EQ(told.size(), 1);
  VQDataStore::resetCurrentInstance();
  const auto kept = VQDataStore::getCurrentInstance().recordingAtIndex(0);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->editParameters()->captions().size(), 1u);
  EXPECT_EQ(kept->editParameters()->captions().front()->text(), "typed on a full disk");
  VQDataStore::resetCurrentInstance();
}

TEST_F(VQDataStoreTest, AnEditWhoseWriteTheFullDiskRefusesIsToldOnceAndWrittenOnceThereIsRoom) {
  // A 1 MiB tmpfs on the documents folder in a mount namespace of the child's own.
  const QString mount = QStringLiteral("mount -t tmpfs -o size=1m korva-full-disk \"$0\" && exec \"$@\"");
  const QString folder = documentsPath();
  const QString self = QCoreApplication::applicationFilePath();
  const QStringList child = {"--gtest_filter=VQDataStoreFullDiskChild.*"};
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QString program = self;
  QStringList arguments = child;
  environment.insert("KORVA_LIBRARY_FULL_DISK", "limit");
  for (const QStringList& unshare : {QStringList{"--mount"}, QStringList{"--map-root-user", "--mount"}}) {
    if (korva::test::runChild("unshare", unshare + QStringList{"sh", "-c", mount, folder, "true"})
            .succeeded()) {
      program = "unshare";
      arguments = unshare + QStringList{"sh", "-c", mount, folder, self} + child;
      environment.insert("KORVA_LIBRARY_FULL_DISK", "tmpfs");
      break;
    }
  }
  const korva::test::ChildRun run =
      korva::test::runChild(program, arguments, std::chrono::minutes(3), environment,
                            korva::test::ChildProcess::StandardError::Merged);
  EXPECT_TRUE(run.succeeded()) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

// The child half of the test below: with the address space limited to a little more than the process
// takes, the start meets an archive it has no memory to read.
TEST(VQDataStoreShortOfMemoryChild, AStartWithoutMemoryToReadTheArchiveSetsItAside) {
  if (qEnvironmentVariable("KORVA_LIBRARY_SHORT_OF_MEMORY").isEmpty())
    GTEST_SKIP() << "runs only as the child of the test below";
  VQDataStore::resetCurrentInstance();
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &unlimited), 0);
  rlimit limited = unlimited;
  limited.rlim_cur = rlim_t(addressSpaceInUse() + (24 << 20));
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
  const qsizetype clips = VQDataStore::getCurrentInstance().recordingsCount();
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &unlimited), 0);
  EXPECT_EQ(clips, 0);
  EXPECT_EQ(filesAside("damaged").size(), 1);
  EXPECT_FALSE(QFile::exists(archivePath()));
  EXPECT_TRUE(crashLog().contains("the archive cannot be read (std::bad_alloc)")) << crashLog().toStdString();
  VQDataStore::resetCurrentInstance();
}

// Whatever stops a start from reading the archive, memory too, sets the file aside as damage does, and
// the program starts: a start that died on it would die on it at every start. The archive lists 900,000
// references to one text, within the reader's bounds and some tens of megabytes to build.
TEST_F(VQDataStoreTest, AStartWithoutMemoryToReadTheArchiveSetsItAsideAndGoesOn) {
  if (korva::test::kSanitizedBuild) GTEST_SKIP() << "the sanitizers take address space of their own";
  ArchiveArray texts(900'000, ArchiveValue(QStringLiteral("text")));
  writeFile(archivePath(), KeyedArchiver::archivedData(ArchiveValue::array(std::move(texts))).value());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("KORVA_LIBRARY_SHORT_OF_MEMORY", "1");
  const korva::test::ChildRun run = korva::test::runChild(
      QCoreApplication::applicationFilePath(), {"--gtest_filter=VQDataStoreShortOfMemoryChild.*"},
      std::chrono::minutes(2), environment, korva::test::ChildProcess::StandardError::Merged);
  EXPECT_TRUE(run.succeeded()) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test")) << run.output.toStdString();
}

TEST_F(VQDataStoreTest, ADocumentsFolderThatCannotBeMadeWritesNothingElsewhereAndIsNamed) {
  // A data folder under a regular file cannot be made, not even by root.
  const QString blocker = korva::test::scratchDir() + "/a-file";
  writeFile(blocker, "x");
  const QString workingFolder = korva::test::scratchDir() + "/working";
  ASSERT_TRUE(QDir().mkpath(workingFolder));
  const QString previousFolder = QDir::currentPath();
  const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.push_back(text); });
  ASSERT_TRUE(QDir::setCurrent(workingFolder));
  qputenv("XDG_DATA_HOME", QFile::encodeName(blocker + "/data"));

  VQDataStore& store = relaunch();
  auto recording = std::make_shared<VQRecording>();
  store.addRecording(recording);
  const bool saved = store.saveData();
  store.removeRecording(recording);

  qputenv("XDG_DATA_HOME", dataHome);
  QDir::setCurrent(previousFolder);
  qInstallMessageHandler(previous);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(
      QDir(workingFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(warnings.join("\n").contains(blocker + "/data/korva-capture/Documents"))
      << warnings.join("\n").toStdString();
}

TEST_F(VQDataStoreTest, ConcurrentChangesLoseNothingAndTheArchiveStaysReadable) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  const QString master = korva::test::scratchDir() + "/stress-master.mp4";
  korva::test::TestMovieOptions options;
  options.frameCount = 1;
  ASSERT_TRUE(QFile::exists(master) || korva::test::makeTestMovie(master, options));
  constexpr int kPerWriter = 40;

  std::atomic<bool> stop{false};
  std::atomic<int> unreadable{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      if (QFile::exists(archivePath())) {
        if (storedRecordCount() < 0) ++unreadable;
        ++reads;
      }
    }
  });
  // Like the capture engine: add a not-ready recording, write its movie, set it up and update it.
  auto writer = [&] {
    for (int i = 0; i < kPerWriter; ++i) {
      auto recording = std::make_shared<VQRecording>();
      store.addRecording(recording);
      const QUrl movie = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
      QFile::copy(master, movie.toLocalFile());
      recording->setupWithURL(movie);
      recording->editParameters()->setLoopType(static_cast<VQLoopType>(i % 3));
      store.updateRecording(recording);
    }
  };
  std::thread a(writer);
  std::thread b(writer);
  // Meanwhile the main thread removes the oldest ready recording, as the library strip would.
  std::vector<QUrl> removedMovies;
  while (removedMovies.size() < size_t(kPerWriter)) {
    auto oldest = store.recordingAtIndex(0);
    if (oldest && oldest->isReady()) {
      store.removeRecording(oldest);
      removedMovies.push_back(oldest->url());
    } else {
      std::this_thread::yield();
    }
  }
  a.join();
  b.join();
  stop = true;
  reader.join();

  const qsizetype expected = 2 * kPerWriter - kPerWriter;
  EXPECT_EQ(store.recordingsCount(), expected);
  EXPECT_EQ(unreadable, 0) << "of " << reads << " reads";
  EXPECT_EQ(storedRecordCount(), expected);
  for (const QUrl& url : removedMovies) EXPECT_FALSE(QFile::exists(url.toLocalFile()));
  const auto kept = store.allRecordings();
  VQDataStore& reread = relaunch();
  ASSERT_EQ(reread.recordingsCount(), expected);
  for (qsizetype i = 0; i < expected; ++i) {
    EXPECT_EQ(reread.recordingAtIndex(i)->url(), kept[size_t(i)]->url());
    EXPECT_TRUE(QFile::exists(kept[size_t(i)]->url().toLocalFile()));
  }
}
