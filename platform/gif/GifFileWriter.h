#pragma once

#include "platform/gif/GifFrame.h"

#include <QSize>
#include <QString>

#include <memory>

namespace platform::gif {

// The GIF file itself: header, loop count, frames in order, trailer. Writes a sibling file next to the
// destination and moves it into place on commit, so a failed GIF never leaves a partial file behind.
class GifFileWriter {
 public:
  explicit GifFileWriter(QString path);
  ~GifFileWriter();  // removes the sibling file unless committed

  GifFileWriter(const GifFileWriter&) = delete;
  GifFileWriter& operator=(const GifFileWriter&) = delete;

  // Each returns false and sets error() on failure; later calls then do nothing.
  bool begin(QSize canvas, int loopCount);
  bool writeFrame(const GifIndexedFrame& frame);
  bool commit();

  const QString& error() const { return m_error; }

 private:
  bool fail(const QString& what, int code);
  void discard();

  struct Handle;
  QString m_path;
  QString m_partialPath;
  std::unique_ptr<Handle> m_handle;
  QString m_error;
  bool m_committed = false;
};

}  // namespace platform::gif
