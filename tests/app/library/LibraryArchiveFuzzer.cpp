// libFuzzer entry for the library (built only with clang: -DKORVA_FUZZ=ON): the library is rebuilt
// from the fuzzed archive and saved; what it saved must read back with no problem.
#include "app/library/VQDataStore.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString g_archivePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
  static QCoreApplication app(*argc, *argv);
  g_archivePath = home.path() + "/korva-capture/Documents/" + VQDataStore::kArchiveFileName;
  QDir().mkpath(home.path() + "/korva-capture/Documents");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    QFile file(g_archivePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  VQDataStore::resetCurrentInstance();
  VQDataStore& store = VQDataStore::getCurrentInstance();
  const qsizetype rebuilt = store.recordingsCount();
  if (store.saveData()) {
    auto reread = platform::archive::KeyedUnarchiver::unarchiveObjectWithFile(g_archivePath);
    if (!reread.ok() || !reread.value().problems.isEmpty() || reread.value().root.toArray().size() != rebuilt)
      __builtin_trap();
  }
  // Damaged archives are moved or copied aside; keep the folder small.
  const QDir documents = QFileInfo(g_archivePath).dir();
  for (const QString& name :
       documents.entryList({QString::fromLatin1(VQDataStore::kArchiveFileName) + ".*"}, QDir::Files))
    QFile::remove(documents.filePath(name));
  QCoreApplication::processEvents();  // the library's update notifications
  return 0;
}
