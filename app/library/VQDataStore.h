#pragma once

// The library: every recording the user has made, oldest first, kept for the life of the process
// and mirrored to one keyed archive in the documents folder. Each change (add, update, remove,
// clear) posts "VQDataStoreUpdateNotification" on the main queue and then rewrites the whole
// archive on the calling thread.
//
// Callers are the main thread (remove, clear, quit), the capture engine's queue (add) and the movie
// writer's completion thread (update). The list is guarded by one lock; archive writes are
// serialised by another and each takes its snapshot of the list inside it, so the file always ends
// up holding the latest list. Writes replace the file atomically.
//
// Edits change the recordings' edit parameters and captions in place; the store writes them once they
// settle (VQLibraryAutosave: a quiet period after the last change, then one write on a background
// queue), and at once when asked (saveSoon, an editor closing).

#include "app/library/VQLibraryAutosave.h"
#include "app/library/VQRecording.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class VQDataStore {
 public:
  static constexpr const char* kUpdateNotification = "VQDataStoreUpdateNotification";
  // Why a write of the list left the archive as it was.
  struct SaveFailure {
    enum class Kind {
      Disk,        // the system refused the write (a full disk ...): the store writes again on its own
      TooLarge,    // the archive would be larger than a start reads: it stays so until clips or captions go
      Unreadable,  // the new archive would not read back: the old one stays, the refused bytes beside it
    };
    Kind kind = Kind::Disk;
    QString reason;  // what failed, naming the file and the system's reason
    // Whether the next start would miss anything: not when the archive already holds the list (then
    // nothing fails at all) or when an empty library has no archive.
    bool changesLost = true;
  };
  // A write of the archive failed, the first since the last that succeeded or the first of another kind
  // than the failure before it: the changes stay unsaved.
  // userInfo: kSaveFailedPathKey (the archive), kSaveFailedReasonKey (SaveFailure::reason),
  // kSaveFailedKindKey (SaveFailure::Kind as an int).
  static constexpr const char* kSaveFailedNotification = "VQDataStoreSaveFailedNotification";
  static constexpr const char* kSaveFailedPathKey = "path";
  static constexpr const char* kSaveFailedReasonKey = "reason";
  static constexpr const char* kSaveFailedKindKey = "kind";
  // The archive holds the list again after a failure was told (written, or already on disk).
  static constexpr const char* kSaveSucceededNotification = "VQDataStoreSaveSucceededNotification";
  // Bytes of a new archive that would not read back are kept beside the archive under this suffix, for
  // a report; the archive itself is left as it was.
  static constexpr const char* kRefusedArchiveSuffix = ".refused";
  static constexpr const char* kArchiveFileName = "a3c7e91d0b54f826d9e2b17c45f0a6e8.txt";

  // The single instance, made (and its archive read) on first use.
  static VQDataStore& getCurrentInstance();
  // Tests only: drops the instance so the next use reads the archive afresh. No other thread may
  // be using the store.
  static void resetCurrentInstance();

  QUrl getArchiveFileURL() const;

  // Reads the archive into the list. An archive that cannot be decoded is moved aside under a new
  // name and the library starts empty; records that cannot be rebuilt (movie gone, damage) are
  // left out and the original file is kept aside as one copy. Records whose movie was never
  // finished (the program ended during the write) are dropped without a copy. When anything was
  // left out the archive is written again at once, so the next start finds it whole. Then the
  // documents folder loses what ended runs left: partial movies and archive siblings, and
  // recording movies that no record lists and that cannot be read. All is noted in the crash log.
  void loadData();
  // Writes the whole list atomically; false (and a crash-log line) when the write failed,
  // including when the documents folder cannot be made. A new archive replaces the old one only once
  // its bytes read back as a start reads them; an archive that already holds these bytes is left as it
  // is, and that counts as written. After a failure the old archive is left as it was, the first
  // failure in a row posts kSaveFailedNotification, and a failure of the disk is followed by another
  // write after a while until one succeeds (VQLibraryAutosave). `failure`, when given, receives what
  // failed; its reason stays empty when the archive is left alone on purpose (a damaged one that
  // could not be kept aside).
  bool saveData(SaveFailure* failure = nullptr);
  // Writes the whole list soon, on a background queue (an editor closed). Any thread.
  void saveSoon();

  void addRecording(const std::shared_ptr<VQRecording>& recording);
  void updateRecording(const std::shared_ptr<VQRecording>& recording);
  // Removes the recording and deletes its movie (a movie already gone is no error).
  void removeRecording(const std::shared_ptr<VQRecording>& recording);
  // Removes every recording and deletes their movies, then every other recording movie
  // ("<GUID>.mp4") in the documents folder that the library does not list and no write is making.
  void removeAllRecordings();

  // The movie writer's side. `movie` is the final name of a movie about to be written (under a
  // partial name first); clearing the library never deletes it while the write runs.
  void noteMovieBeingWritten(const QUrl& movie);
  // The write ended. Written (the recording was set up from `movie`): when the recording is still
  // listed, the update is posted and the archive written; when it was removed or cleared during
  // the write, its movie is deleted now and false is returned. Not written: the recording leaves
  // the library.
  bool finishRecording(const std::shared_ptr<VQRecording>& recording, const QUrl& movie, bool written);

  // Null when the index is out of range.
  std::shared_ptr<VQRecording> recordingAtIndex(qsizetype index) const;
  qsizetype recordingsCount() const;
  // A copy of the list at this moment, in archive order.
  std::vector<std::shared_ptr<VQRecording>> allRecordings() const;

  // Makes the library's classes readable from archives (idempotent).
  static void registerArchiveClasses();

  // Tests only: every archive made from now on passes through `filter` before it is checked and written
  // (null: none), standing in for a writer whose bytes the reader would refuse. No save may be under way.
  static void setArchiveFilterForTests(std::function<QByteArray(const QByteArray&)> filter);

 private:
  VQDataStore();
  void postUpdate();
  // After each write of the list; called with m_writeMutex held. Tells the first failure in a row, and
  // each one of another kind than the one before it; a failure of the disk has the write repeated after a
  // while, until one succeeds.
  void noteSaveFailed(const QString& path, const SaveFailure& what, SaveFailure* failure);
  void noteSaveSucceeded();
  bool setAside(const QString& path, const QString& why, bool keepOriginal);
  void removeLeftovers();
  // Names of every file the list or a running write holds in the documents folder.
  QSet<QString> moviesInUse() const;

  mutable std::mutex m_listMutex;
  std::vector<std::shared_ptr<VQRecording>> m_recordings;
  QSet<QString> m_moviesBeingWritten;  // file names, guarded by m_listMutex
  std::mutex m_writeMutex;
  // Set when a damaged archive could not be moved aside: the store then never overwrites it.
  bool m_archiveProtected = false;
  // The kind of failure the user was last told of, while the writes keep failing (guarded by
  // m_writeMutex).
  std::optional<SaveFailure::Kind> m_toldSaveFailure;
  // Last, so it goes first: it waits for a save under way, which uses the members above.
  std::unique_ptr<VQLibraryAutosave> m_autosave;
};
