#include "app/library/VQDataStore.h"

#include "app/core/VQFileManager.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/notify/NotificationCenter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::archive::Mutability;

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<VQDataStore> g_instance;

void logLine(const QString& line)
{
    platform::crashlog::appendLine(QStringLiteral("Library: ") + line);
}

// "<archive>.<tag>-<time>", with a counter when that name is taken.
QString asideName(const QString& path, const QString& tag)
{
    const QString base = QStringLiteral("%1.%2-%3").arg(path, tag,
                                                          QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n) candidate = QStringLiteral("%1-%2").arg(base).arg(n);
    return candidate;
}

}  // namespace

VQDataStore& VQDataStore::getCurrentInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        g_instance.reset(new VQDataStore());
        g_instance->loadData();
    }
    return *g_instance;
}

void VQDataStore::resetCurrentInstance()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

VQDataStore::VQDataStore()
{
    registerArchiveClasses();
}

void VQDataStore::registerArchiveClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        VQEditParameters::registerArchiveClass();
        VQRecording::registerArchiveClass();
    });
}

QUrl VQDataStore::getArchiveFileURL() const
{
    return VQFileManager::getCurrentInstance().makeDocumentFileWithName(QString::fromLatin1(kArchiveFileName));
}

bool VQDataStore::setAside(const QString& path, const QString& why, bool keepOriginal)
{
    const QString aside = asideName(path, keepOriginal ? QStringLiteral("incomplete") : QStringLiteral("damaged"));
    const bool done = keepOriginal ? QFile::copy(path, aside) : QFile::rename(path, aside);
    if (done) {
        logLine(QStringLiteral("%1; the archive was kept as %2").arg(why, aside));
    } else {
        logLine(QStringLiteral("%1; the archive could not be kept aside as %2").arg(why, aside));
    }
    return done;
}

void VQDataStore::loadData()
{
    std::vector<std::shared_ptr<VQRecording>> loaded;
    const QUrl url = getArchiveFileURL();
    const QString path = url.toLocalFile();
    bool protect = false;
    if (VQFileManager::getCurrentInstance().fileExists(url)) {
        auto decoded = KeyedUnarchiver::unarchiveObjectWithFile(path);
        if (!decoded || !decoded.value().root.isArray()) {
            const QString why = decoded ? QStringLiteral("the archive does not hold a list of recordings")
                                        : QStringLiteral("the archive cannot be read (%1)").arg(decoded.error().message);
            protect = !setAside(path, why + QStringLiteral("; starting with an empty library"), false);
        } else {
            for (const ArchiveValue& item : decoded.value().root.toArray()) {
                if (auto recording = item.toObjectOfClass<VQRecording>()) loaded.push_back(std::move(recording));
            }
            const QStringList& problems = decoded.value().problems;
            if (!problems.isEmpty()) {
                for (const QString& problem : problems) logLine(problem);
                protect = !setAside(path, QStringLiteral("%1 recording(s) of the archive could not be restored")
                                              .arg(decoded.value().root.toArray().size() - qsizetype(loaded.size())),
                                    true);
            }
        }
    }
    {
        std::lock_guard writeLock(m_writeMutex);
        m_archiveProtected = protect;
    }
    std::lock_guard lock(m_listMutex);
    m_recordings = std::move(loaded);
}

bool VQDataStore::saveData()
{
    std::lock_guard writeLock(m_writeMutex);
    if (m_archiveProtected) {
        logLine(QStringLiteral("not writing over an archive that could not be kept aside"));
        return false;
    }
    ArchiveArray items;
    {
        std::lock_guard lock(m_listMutex);
        items.reserve(m_recordings.size());
        for (const auto& recording : m_recordings) items.push_back(ArchiveValue(recording));
    }
    const auto written = KeyedArchiver::archiveRootObjectToFile(ArchiveValue::array(std::move(items), Mutability::Mutable),
                                                                getArchiveFileURL().toLocalFile());
    if (!written) logLine(QStringLiteral("the archive could not be written: %1").arg(written.error().message));
    return written.ok();
}

void VQDataStore::postUpdate()
{
    platform::notify::NotificationCenter::defaultCenter().post(QString::fromLatin1(kUpdateNotification), this);
}

void VQDataStore::addRecording(const std::shared_ptr<VQRecording>& recording)
{
    if (!recording) return;
    {
        std::lock_guard lock(m_listMutex);
        m_recordings.push_back(recording);
    }
    postUpdate();
    saveData();
}

void VQDataStore::updateRecording(const std::shared_ptr<VQRecording>& recording)
{
    Q_UNUSED(recording);  // already changed in place by its owner
    postUpdate();
    saveData();
}

void VQDataStore::removeRecording(const std::shared_ptr<VQRecording>& recording)
{
    if (!recording) return;
    {
        std::lock_guard lock(m_listMutex);
        m_recordings.erase(std::remove(m_recordings.begin(), m_recordings.end(), recording), m_recordings.end());
    }
    VQFileManager::getCurrentInstance().deleteFile(recording->url());
    postUpdate();
    saveData();
}

void VQDataStore::removeAllRecordings()
{
    std::vector<std::shared_ptr<VQRecording>> removed;
    {
        std::lock_guard lock(m_listMutex);
        removed.swap(m_recordings);
    }
    for (const auto& recording : removed) VQFileManager::getCurrentInstance().deleteFile(recording->url());
    postUpdate();
    saveData();
}

std::shared_ptr<VQRecording> VQDataStore::recordingAtIndex(qsizetype index) const
{
    std::lock_guard lock(m_listMutex);
    if (index < 0 || index >= qsizetype(m_recordings.size())) return nullptr;
    return m_recordings[size_t(index)];
}

qsizetype VQDataStore::recordingsCount() const
{
    std::lock_guard lock(m_listMutex);
    return qsizetype(m_recordings.size());
}

std::vector<std::shared_ptr<VQRecording>> VQDataStore::allRecordings() const
{
    std::lock_guard lock(m_listMutex);
    return m_recordings;
}
