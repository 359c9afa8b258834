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

#include "app/library/VQRecording.h"

#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <vector>

class VQDataStore {
public:
    static constexpr const char* kUpdateNotification = "VQDataStoreUpdateNotification";
    static constexpr const char* kArchiveFileName = "a3c7e91d0b54f826d9e2b17c45f0a6e8.txt";

    // The single instance, made (and its archive read) on first use.
    static VQDataStore& getCurrentInstance();
    // Tests only: drops the instance so the next use reads the archive afresh. No other thread may
    // be using the store.
    static void resetCurrentInstance();

    QUrl getArchiveFileURL() const;

    // Reads the archive into the list. An archive that cannot be decoded is moved aside under a new
    // name and the library starts empty; records that cannot be rebuilt (no URL, movie gone) are
    // left out and the original file is kept aside as a copy. Both are noted in the crash log.
    void loadData();
    // Writes the whole list atomically; false (and a crash-log line) when the write failed.
    bool saveData();

    void addRecording(const std::shared_ptr<VQRecording>& recording);
    void updateRecording(const std::shared_ptr<VQRecording>& recording);
    // Removes the recording and deletes its movie (a movie already gone is no error).
    void removeRecording(const std::shared_ptr<VQRecording>& recording);
    void removeAllRecordings();

    // Null when the index is out of range.
    std::shared_ptr<VQRecording> recordingAtIndex(qsizetype index) const;
    qsizetype recordingsCount() const;
    // A copy of the list at this moment, in archive order.
    std::vector<std::shared_ptr<VQRecording>> allRecordings() const;

    // Makes the library's classes readable from archives (idempotent).
    static void registerArchiveClasses();

private:
    VQDataStore();
    void postUpdate();
    bool setAside(const QString& path, const QString& why, bool keepOriginal);

    mutable std::mutex m_listMutex;
    std::vector<std::shared_ptr<VQRecording>> m_recordings;
    std::mutex m_writeMutex;
    // Set when a damaged archive could not be moved aside: the store then never overwrites it.
    bool m_archiveProtected = false;
};
