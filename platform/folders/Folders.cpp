#include "platform/folders/Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <mutex>

namespace platform::folders {

namespace {

const char* const kProgramFolder = "korva-capture";

QString dataHome() {
  // Honours XDG_DATA_HOME, falling back to ~/.local/share.
  const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
    return xdg;
  }
  return QDir::homePath() + "/.local/share";
}

QString privateFolder(const QString& name) {
  const QString path = dataHome() + "/" + kProgramFolder + "/" + name;
  return makePrivateDirectory(path) ? path : QString();
}

}  // namespace

bool makePrivateDirectory(const QString& path) {
  if (path.isEmpty() || !QDir().mkpath(path)) {
    return false;
  }
  const QFileDevice::Permissions ownerOnly =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
  return QFile::setPermissions(path, ownerOnly);
}

QString documentsPath() { return privateFolder("Documents"); }

QString applicationSupportPath() { return privateFolder("Application Support"); }

QString temporaryPath() {
  // One folder per run; QTemporaryDir makes it 0700 and removes it at exit.
  static std::mutex mutex;
  static std::unique_ptr<QTemporaryDir> dir;
  std::lock_guard lock(mutex);
  if (!dir || !dir->isValid() || !QDir(dir->path()).exists()) {
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/" + kProgramFolder + "-XXXXXX");
    if (!dir->isValid()) {
      return QString();
    }
  }
  return dir->path();
}

}  // namespace platform::folders
