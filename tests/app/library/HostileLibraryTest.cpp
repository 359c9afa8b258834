// Library files made to cost a start as much as they can: objects that thousands of records share, each
// once read again for every record that named it (a long caption text cut anew, a long address parsed
// anew, a caption list copied into every edit, one movie opened for every record naming it). A start now
// reads each in proportion to its bytes and keeps what the file allows; bench_library_load measures how
// long and how much memory that takes.
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "captions/model/VQTimedCaption.h"
#include "tests/support/TestSupport.h"
#include "tests/support/archive/RawArchive.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <vector>

using korva::test::RawArchive;

namespace hostile_library {

// Smaller under the sanitizers, where each object takes many times as long.
quint64 scaled(quint64 count) { return korva::test::kSanitizedBuild ? count / 10 : count; }

QString documents() { return VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile(); }

const QString kMovie = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000CAFE.mp4");

QByteArray movieAddress(const QByteArray& folder) {
  return "file://" + QFile::encodeName(folder) + "/" + kMovie.toLatin1();
}

// A library of many clips that all name one address.
QByteArray clipsNaming(const QByteArray& address) {
  RawArchive archive;
  const quint64 movie = archive.url(address);
  const quint64 edit = archive.editParameters(archive.array({}));
  std::vector<quint64> clips;
  for (quint64 i = 0; i < scaled(100'000); ++i)
    clips.push_back(archive.object(archive.recording(movie, edit)));
  return archive.finish(archive.array(clips));
}

struct Start {
  qsizetype clips = 0;
  bool setAside = false;  // moved aside as damaged, the library started empty
  bool copyKept = false;  // some records left out, a copy of the file kept aside
};

// A start of the store on `archive`, beside one real movie named kMovie.
Start startOn(const QByteArray& archive) {
  VQDataStore::resetCurrentInstance();
  QDir folder(documents());
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) folder.remove(name);
  korva::test::TestMovieOptions options;
  options.frameCount = 2;
  EXPECT_TRUE(korva::test::makeTestMovie(folder.filePath(kMovie), options));
  QFile file(folder.filePath(QString::fromLatin1(VQDataStore::kArchiveFileName)));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(archive) == archive.size());
  file.close();
  Start start;
  start.clips = VQDataStore::getCurrentInstance().recordingsCount();
  const QString name = QString::fromLatin1(VQDataStore::kArchiveFileName);
  start.setAside = !folder.entryList({name + ".damaged-*"}, QDir::Files).isEmpty();
  start.copyKept = !folder.entryList({name + ".incomplete-*"}, QDir::Files).isEmpty();
  return start;
}

}  // namespace hostile_library

using hostile_library::scaled;

TEST(HostileLibrary, ObjectsThatManyRecordsShareAreReadOnce) {
  const QByteArray folder = QFile::encodeName(hostile_library::documents());
  const struct {
    const char* name;
    std::function<QByteArray()> make;
    qsizetype clips;
    bool setAside, copyKept;
    qsizetype captions;  // of the one clip kept
  } cases[] = {
      {"captions sharing one long text",
       [&] {
         RawArchive archive;
         RawArchive::CaptionParts parts = archive.captionParts();
         parts.text = archive.text(QByteArray(qsizetype(scaled(1'000'000)), 'w'));
         std::vector<quint64> captions;
         for (quint64 i = 0; i < scaled(100'000); ++i)
           captions.push_back(archive.object(archive.caption(parts)));
         const quint64 edit = archive.editParameters(archive.array(captions));
         const quint64 clip =
             archive.object(archive.recording(archive.url(hostile_library::movieAddress(folder)), edit));
         return archive.finish(archive.array({clip}));
       },
       1, false, false, qsizetype(scaled(100'000))},
      {"clips naming one movie",
       [&] { return hostile_library::clipsNaming(hostile_library::movieAddress(folder)); }, 1, false, true,
       0},
      {"clips sharing one long address",
       [&] {
         return hostile_library::clipsNaming(
             hostile_library::movieAddress(folder + "/" + QByteArray(qsizetype(scaled(2'000'000)), 'd')));
       },
       0, false, true, 0},
      // Each edit goes through the list it names: together they would hold billions of captions.
      {"edits sharing one list of captions",
       [&] {
         RawArchive archive;
         const quint64 caption = archive.object(archive.caption(archive.captionParts()));
         const quint64 list = archive.array(std::vector<quint64>(scaled(50'000), caption));
         std::vector<quint64> edits;
         for (quint64 i = 0; i < scaled(50'000); ++i)
           edits.push_back(
               archive.object(archive.record("VQEditParameters", {{"captions", archive.ref(list)}})));
         return archive.finish(archive.array(edits));
       },
       0, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const hostile_library::Start start = hostile_library::startOn(c.make());
    EXPECT_EQ(start.clips, c.clips);
    EXPECT_EQ(start.setAside, c.setAside);
    EXPECT_EQ(start.copyKept, c.copyKept);
    if (start.clips == 1) {
      const VQCaptionList captions =
          VQDataStore::getCurrentInstance().recordingAtIndex(0)->editParameters()->captions();
      ASSERT_EQ(qsizetype(captions.size()), c.captions);
      for (const auto& caption : captions) {
        if (caption->text().size() !=
                qMin<qsizetype>(scaled(1'000'000), VQTimedCaption::kMaximumTextLength) ||
            caption->text() != captions.front()->text())
          ADD_FAILURE() << "a caption's text is " << caption->text().size() << " characters";
      }
    }
  }
  VQDataStore::resetCurrentInstance();
}
