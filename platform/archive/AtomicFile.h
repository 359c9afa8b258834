#pragma once

#include "platform/archive/ArchiveResult.h"

#include <QByteArray>
#include <QString>

namespace platform::archive {

// Replaces the file at `path` with `data` atomically: the bytes go to a temporary sibling, are
// flushed to disk and then renamed over the target, so readers see the old file or the new one,
// never a part. The file is private to the user (0600). The sibling is named by
// platform::folders::makePartialPath, so one left by a killed run is removed by a later one.
ArchiveResult<void> writeFileAtomically(const QString& path, const QByteArray& data);

}  // namespace platform::archive
