#pragma once

#include <QString>

// A file size as people read it: decimal units, "812 bytes", "34 KB", "1.2 MB", "2.35 GB".
QString formattedFileByteCount(qint64 bytes);
