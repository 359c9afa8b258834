#include "app/core/VQFileManager.h"

#include "app/core/VQUtilities.h"
#include "platform/core/SingleInstance.h"
#include "platform/folders/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QUrl directoryURL(const QString& path) { return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path + "/"); }

// A name from anywhere never leaves its folder: only its last component counts.
QString safeName(const QString& name) {
  const QString last = QFileInfo(name).fileName();
  return (last.isEmpty() || last == "." || last == "..") ? QString() : last;
}

QString safeExtension(const QString& extension) {
  QString kept;
  for (QChar c : extension) {
    if (c.isLetterOrNumber() && c.unicode() < 128) {
      kept += c;
    }
  }
  return kept;
}

QUrl fileIn(const QString& folder, const QString& name) {
  const QString safe = safeName(name);
  if (folder.isEmpty() || safe.isEmpty()) {
    return QUrl();
  }
  return QUrl::fromLocalFile(folder + "/" + safe);
}

QString guidNameWithExtension(const QString& extension) {
  const QString ext = safeExtension(extension);
  return QStringLiteral("%1.%2").arg(VQUtilities::makeGUID(), ext);
}

platform::SingleInstance<VQFileManager> g_fileManager;

}  // namespace

VQFileManager& VQFileManager::getCurrentInstance() {
  return g_fileManager.get([] { return std::unique_ptr<VQFileManager>(new VQFileManager()); });
}

QUrl VQFileManager::documentDirectoryURL() const {
  return directoryURL(platform::folders::documentsPath().valueOr({}));
}

QString VQFileManager::documentDirectoryProblem() const {
  const platform::Result<QString> documents = platform::folders::documentsPath();
  return documents.ok() ? QString() : documents.error().message;
}

QUrl VQFileManager::applicationSupportDirectoryURL() const {
  return directoryURL(platform::folders::applicationSupportPath().valueOr({}));
}

QUrl VQFileManager::tempDirectoryURL() const { return directoryURL(platform::folders::temporaryPath()); }

QUrl VQFileManager::makeDocumentFileWithName(const QString& name) {
  return fileIn(platform::folders::documentsPath().valueOr({}), name);
}

QUrl VQFileManager::makeDocumentFileWithExtension(const QString& extension) {
  return fileIn(platform::folders::documentsPath().valueOr({}), guidNameWithExtension(extension));
}

QUrl VQFileManager::makeApplicationSupportFileWithName(const QString& name) {
  return fileIn(platform::folders::applicationSupportPath().valueOr({}), name);
}

QUrl VQFileManager::makeApplicationSupportFileWithExtension(const QString& extension) {
  return fileIn(platform::folders::applicationSupportPath().valueOr({}), guidNameWithExtension(extension));
}

QUrl VQFileManager::makeTempFileWithExtension(const QString& extension) {
  return registerTempFile(fileIn(platform::folders::temporaryPath(), guidNameWithExtension(extension)));
}

QUrl VQFileManager::makeTempFileWithName(const QString& name) {
  return registerTempFile(fileIn(platform::folders::temporaryPath(), name));
}

QUrl VQFileManager::registerTempFile(const QUrl& url) {
  if (!url.isEmpty()) {
    std::lock_guard lock(m_mutex);
    m_tempFiles.insert(url.toLocalFile(), url);
  }
  return url;
}

bool VQFileManager::fileExists(const QUrl& url) const {
  return url.isLocalFile() && QFileInfo::exists(url.toLocalFile());
}

bool VQFileManager::isDirectory(const QUrl& url) const {
  return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
}

bool VQFileManager::deleteFile(const QUrl& url) {
  if (url.isEmpty() || !url.isLocalFile()) {
    return false;
  }
  const QString path = url.toLocalFile();
  {
    std::lock_guard lock(m_mutex);
    m_tempFiles.remove(path);
  }
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) {
    return false;
  }
  if (info.isDir() && !info.isSymLink()) {
    return QDir(path).removeRecursively();
  }
  return QFile::remove(path);
}

bool VQFileManager::copyFileFromURL(const QUrl& from, const QUrl& to) {
  if (!from.isLocalFile() || !to.isLocalFile()) {
    return false;
  }
  const QFileInfo source(from.toLocalFile());
  if (!source.isReadable() || !source.isFile()) {
    return false;
  }
  // QFile::copy refuses an existing destination and leaves it untouched.
  return QFile::copy(source.filePath(), to.toLocalFile());
}

void VQFileManager::cleanUpTempFiles() {
  QList<QUrl> snapshot;
  {
    std::lock_guard lock(m_mutex);
    snapshot = m_tempFiles.values();
  }
  for (const QUrl& url : snapshot) {
    deleteFile(url);
  }
}

void VQFileManager::removeLeftoversOfEndedRuns() { platform::folders::removeFoldersOfEndedRuns(); }

QMap<QString, QUrl> VQFileManager::tempFiles() const {
  std::lock_guard lock(m_mutex);
  return m_tempFiles;
}
