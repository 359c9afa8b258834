// How long the library takes to read its archive at start (the capture window waits for it), and to
// write it again: libraries of 300, 600 and 1,000 clips with three captions each, 1,000 clips with 14
// captions each, 8,000 clips with 14 captions each (just under the 64 MiB an archive may have), one
// archive of about 3 MB holding 2,000 long captions, and 1,000 clips with 34 captions of 1,000
// characters each (about 52 MB, nearly all of it text). Each clip has a small movie of its own, as
// the capture writes them. Prints the archive's size; the time the store takes to load it (decoding
// plus opening every movie) and the most memory the load added; the time one save takes, and of that
// the time the check that the new archive reads back takes; each time as wall time and as the
// process's CPU time (on a busy machine the CPU time is the steadier figure), beside the load target.
// Then a start of the store on each of a set of archives made to cost it as much as they can (see
// HostileArchives): its time, the memory it added at most, the bytes it logged and what it made of the
// file.
//
//   bench_library_load [work folder] [part of a name]
//
// The work folder is a temporary one by default. With a part of a name, only the made archives whose
// names hold it are measured, and no library.

#include "bench/library/HostileArchives.h"

#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/model/VQTimedCaptionAnimation.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "tests/support/media/TestMovies.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::archive::Mutability;
using platform::media::MediaTime;

namespace {

constexpr double kLoadTargetSeconds = 0.5;  // for 1,000 clips

std::atomic<qint64> g_logBytes{0};  // written to the log since the last reset

struct Library {
  const char* name;
  int clips;
  int captionsPerClip;
  int captionLength;
};

// Different for every caption: equal texts would be stored once.
QString captionText(int length, int seed) {
  QString text = QStringLiteral("%1 ").arg(seed);
  text.reserve(length);
  while (text.size() < length) text.append(QChar(char16_t(u'a' + (text.size() * 7 + seed) % 26)));
  return text;
}

// Where the store keeps its archive (asked without making the store, which would read the folder).
QString archivePath() {
  return VQFileManager::getCurrentInstance()
      .makeDocumentFileWithName(QString::fromLatin1(VQDataStore::kArchiveFileName))
      .toLocalFile();
}

// Writes the library's archive straight from a list, as one save of the store would.
bool writeLibrary(const Library& library, const QString& master) {
  const QString path = archivePath();
  VQFileManager& files = VQFileManager::getCurrentInstance();
  ArchiveArray items;
  for (int clip = 0; clip < library.clips; ++clip) {
    const QUrl movie = files.makeDocumentFileWithExtension(QStringLiteral("mp4"));
    if (!QFile::copy(master, movie.toLocalFile())) return false;
    auto recording = VQRecording::recordingWithURL(movie);
    auto parameters = recording->editParameters();
    VQCaptionList captions;
    for (int i = 0; i < library.captionsPerClip; ++i) {
      auto caption = std::make_shared<VQTimedCaption>(recording->dimensions(), recording->duration(),
                                                      captionText(library.captionLength, clip * 1000 + i),
                                                      MediaTime(i, 10), MediaTime(i + 5, 10));
      caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(i % 5));
      caption->setCenterPosition(QPointF(32 + i, 24));
      captions.push_back(std::move(caption));
    }
    parameters->setCaptions(std::move(captions));
    items.push_back(ArchiveValue(recording));
  }
  return KeyedArchiver::archiveRootObjectToFile(ArchiveValue::array(std::move(items), Mutability::Mutable),
                                                path)
      .ok();
}

void removeDocuments() {
  QDir documents(VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile());
  for (const QString& name : documents.entryList(QDir::Files | QDir::Hidden)) documents.remove(name);
}

// Wall and CPU seconds since the clock was made.
class Stopwatch {
 public:
  Stopwatch() : m_cpuStart(cpuSeconds()) { m_wall.start(); }
  double wallSeconds() const { return double(m_wall.nsecsElapsed()) / 1e9; }
  double cpuSecondsSpent() const { return cpuSeconds() - m_cpuStart; }

 private:
  static double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
  }
  QElapsedTimer m_wall;
  double m_cpuStart;
};

// The process's resident memory now and at its peak since the last resetPeakMemory(), in MB.
double statusMegabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) / 1024.0;
  }
  return 0.0;
}

// Memory freed earlier goes back to the system first, so that what a step adds shows in its peak.
void resetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// What reading an archive the way a start does costs: wall, CPU and the memory it added at most.
struct ReadCost {
  double wall = 0, cpu = 0, peakMegabytes = 0;
  QString outcome;
};

ReadCost readAsAStartDoes(const QByteArray& data) {
  resetPeakMemory();
  const double before = statusMegabytes("VmRSS:");
  ReadCost cost;
  const Stopwatch read;
  {
    const VQRecording::DeferredMovieReading deferred;
    const auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data);
    cost.wall = read.wallSeconds();
    cost.cpu = read.cpuSecondsSpent();
    cost.outcome = decoded ? QStringLiteral("%1 items").arg(decoded.value().root.toArray().size())
                           : QStringLiteral("refused: %1").arg(decoded.error().message.left(60));
  }
  cost.peakMegabytes = statusMegabytes("VmHWM:") - before;
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir temporary;
  const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QDir().mkpath(work);
  // Private folders: the bench never touches the user's library.
  qputenv("XDG_DATA_HOME", QFile::encodeName(work + "/data"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + "/config"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(work + "/cache"));
  QCoreApplication application(argc, argv);

  const QString master = work + "/master.mp4";
  korva::test::TestMovieOptions options;
  options.width = 320;
  options.height = 240;
  options.frameCount = 30;
  options.fps = 30;
  QString error;
  if (!korva::test::makeTestMovie(master, options, &error)) {
    std::fprintf(stderr, "cannot make the test movie: %s\n", qPrintable(error));
    return 1;
  }

  const Library libraries[] = {
      {"300 clips, 3 captions each", 300, 3, 24},
      {"600 clips, 3 captions each", 600, 3, 24},
      {"1,000 clips, 3 captions each", 1000, 3, 24},
      {"1,000 clips, 14 captions each", 1000, 14, 24},
      {"8,000 clips, 14 captions each", 8000, 14, 24},
      {"100 clips, 2,000 captions of 1,500 characters", 100, 20, 1500},
      {"1,000 clips, 34 captions of 1,000 characters", 1000, 34, 1000},
  };
  VQDataStore::registerArchiveClasses();
  if (only.isEmpty())
    std::printf("%-48s %11s %17s %9s %17s %17s\n", "library", "archive", "load (s) wall/CPU", "load peak",
                "save (s) wall/CPU", "of it check (s)");
  for (const Library& library : libraries) {
    if (!only.isEmpty()) break;
    VQDataStore::resetCurrentInstance();
    removeDocuments();
    if (!writeLibrary(library, master)) {
      std::fprintf(stderr, "cannot write the library %s\n", library.name);
      return 1;
    }
    const QString path = archivePath();

    VQDataStore::resetCurrentInstance();
    resetPeakMemory();
    const double before = statusMegabytes("VmRSS:");
    const Stopwatch load;
    const qsizetype count = VQDataStore::getCurrentInstance().recordingsCount();
    const double loadWall = load.wallSeconds(), loadCpu = load.cpuSecondsSpent();
    const double loadPeak = statusMegabytes("VmHWM:") - before;

    // One edit, so that the save writes (an archive that already holds the list is left as it is).
    auto edited = VQDataStore::getCurrentInstance().recordingAtIndex(0)->editParameters();
    edited->setFrameRate(edited->frameRate() == 0 ? 1 : 0);
    const Stopwatch save;
    const bool saved = VQDataStore::getCurrentInstance().saveData();
    const double saveWall = save.wallSeconds(), saveCpu = save.cpuSecondsSpent();
    QFile written(path);
    const ReadCost check =
        written.open(QIODevice::ReadOnly) ? readAsAStartDoes(written.readAll()) : ReadCost{};

    std::printf("%-48s %8.2f MB %7.3f / %-7.3f %6.0f MB %7.3f / %-7.3f %7.3f / %-7.3f%s%s\n", library.name,
                double(QFileInfo(path).size()) / 1e6, loadWall, loadCpu, loadPeak, saveWall, saveCpu,
                check.wall, check.cpu, count == library.clips ? "" : "  (clips missing)",
                saved ? "" : "  (save failed)");
  }
  if (only.isEmpty()) std::printf("target: 1,000 clips load in under %.1f s\n", kLoadTargetSeconds);
  VQDataStore::resetCurrentInstance();
  removeDocuments();

  // Each start of the store on an archive made to cost it as much as it can: the time, the memory it
  // added at most, what it wrote to the log, and what it made of the file.
  std::printf("\n%-58s %11s %17s %9s %9s  %s\n", "archive made to cost a start", "size", "start (s) wall/CPU",
              "peak", "log", "outcome");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    g_logBytes += text.toUtf8().size() + 1;
  });
  const QString documents = VQFileManager::getCurrentInstance().documentDirectoryURL().toLocalFile();
  for (const HostileArchive& hostile : makeHostileArchives(documents)) {
    if (!hostile.name.contains(only)) continue;
    removeDocuments();
    QByteArray data = hostile.make();
    const double size = double(data.size()) / 1e6;
    {
      QFile archive(archivePath());
      if (!archive.open(QIODevice::WriteOnly) || archive.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(archivePath()));
        return 1;
      }
    }
    data = QByteArray();
    if (!QFile::copy(master, documents + "/" + QString::fromLatin1(kHostileMovieName))) {
      std::fprintf(stderr, "cannot copy the movie\n");
      return 1;
    }
    VQDataStore::resetCurrentInstance();
    resetPeakMemory();
    const double before = statusMegabytes("VmRSS:");
    g_logBytes = 0;
    const Stopwatch start;
    const qsizetype clips = VQDataStore::getCurrentInstance().recordingsCount();
    const double wall = start.wallSeconds(), cpu = start.cpuSecondsSpent();
    const double peak = statusMegabytes("VmHWM:") - before;
    const bool setAside = !QFileInfo::exists(archivePath()) ||
                          !QDir(documents)
                               .entryList({QString::fromLatin1(VQDataStore::kArchiveFileName) + ".damaged-*"})
                               .isEmpty();
    const bool keptCopy =
        !QDir(documents)
             .entryList({QString::fromLatin1(VQDataStore::kArchiveFileName) + ".incomplete-*"})
             .isEmpty();
    std::printf("%-58s %8.2f MB %7.3f / %-7.3f %6.0f MB %6.0f kB  %lld clips%s\n", qPrintable(hostile.name),
                size, wall, cpu, peak, double(g_logBytes) / 1e3, static_cast<long long>(clips),
                setAside   ? ", set aside as damaged"
                : keptCopy ? ", a copy kept aside"
                           : "");
    std::fflush(stdout);
  }
  VQDataStore::resetCurrentInstance();
  removeDocuments();
  return 0;
}
