#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <mutex>

// Where the program's files live and how they are named: the documents folder (library archive,
// recordings, watermark copy), the application-support folder (avatar) and a private temporary
// folder (intermediate renders). Temporary files made here are remembered and deleted at quit.
// The making operations only build URLs; the caller writes the file.
class VQFileManager {
 public:
  static VQFileManager& getCurrentInstance();

  QUrl documentDirectoryURL() const;
  // Empty when the documents folder exists or could be made; otherwise which folder and why not.
  QString documentDirectoryProblem() const;
  QUrl applicationSupportDirectoryURL() const;
  QUrl tempDirectoryURL() const;

  // A name is reduced to its last path component; an empty name, "." or ".." gives an empty URL.
  // An extension keeps only its letters and digits.
  QUrl makeDocumentFileWithName(const QString& name);
  QUrl makeDocumentFileWithExtension(const QString& extension);
  QUrl makeApplicationSupportFileWithName(const QString& name);
  QUrl makeApplicationSupportFileWithExtension(const QString& extension);
  // Registered as temporary: deleted by cleanUpTempFiles unless deleted earlier.
  QUrl makeTempFileWithExtension(const QString& extension);
  QUrl makeTempFileWithName(const QString& name);

  bool fileExists(const QUrl& url) const;
  bool isDirectory(const QUrl& url) const;
  // Unregisters the path from the temporary files, then removes the file. True only when a file
  // existed there and was removed.
  bool deleteFile(const QUrl& url);
  // False when the source cannot be read or the destination already exists.
  bool copyFileFromURL(const QUrl& from, const QUrl& to);
  void cleanUpTempFiles();
  // At start-up: removes the temporary folders of earlier runs that are over (killed or crashed) and
  // the partial files they left beside their destinations.
  void removeLeftoversOfEndedRuns();

  // Path -> URL of every temporary file still registered. Safe from any thread, as are the
  // operations above that change the list.
  QMap<QString, QUrl> tempFiles() const;

 private:
  VQFileManager() = default;
  QUrl registerTempFile(const QUrl& url);

  mutable std::mutex m_mutex;
  QMap<QString, QUrl> m_tempFiles;
};
