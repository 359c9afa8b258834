#pragma once

#include <QFileDevice>

// Writes every byte, going on after a short write. A short write is how a disk that fills up (or a
// file-size limit) first shows; only the next write fails and leaves the system's reason in
// errorString(). Returns false on failure.
inline bool writeAll(QFileDevice& file, const char* data, qint64 size) {
  while (size > 0) {
    const qint64 written = file.write(data, size);
    if (written <= 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}
