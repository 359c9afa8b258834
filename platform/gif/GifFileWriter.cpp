#include "platform/gif/GifFileWriter.h"

#include "platform/folders/Folders.h"
#include "platform/gif/GifLzw.h"

#include <QFile>

extern "C" {
#include <gif_lib.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::gif {

struct GifFileWriter::Handle {
  GifFileType* gif = nullptr;
  int syncFd = -1;  // a second descriptor, to flush the data to disk before the move
  ~Handle() {
    if (gif) {
      int code = 0;
      EGifCloseFile(gif, &code);
    }
    if (syncFd >= 0) {
      ::close(syncFd);
    }
  }
};

namespace {

int colourMapSize(std::size_t colours) {
  int size = 2;
  while (static_cast<std::size_t>(size) < colours) {
    size *= 2;
  }
  return size;
}

}  // namespace

GifFileWriter::GifFileWriter(QString path) : m_path(std::move(path)) {}

GifFileWriter::~GifFileWriter() { discard(); }

bool GifFileWriter::fail(const QString& what, int code) {
  const int systemError = errno;  // first: what the failed write or close left
  if (m_error.isEmpty()) {
    if (code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL || code == E_GIF_ERR_CLOSE_FAILED) {
      // giflib only says that the write failed; the system says why ("No space left on device").
      m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(systemError)));
    } else {
      m_error = code ? QStringLiteral("%1: %2").arg(what, QString::fromUtf8(GifErrorString(code))) : what;
    }
  }
  return false;
}

void GifFileWriter::discard() {
  m_handle.reset();
  if (!m_committed && !m_partialPath.isEmpty()) {
    QFile::remove(m_partialPath);
  }
}

bool GifFileWriter::begin(QSize canvas, int loopCount) {
  if (!m_error.isEmpty()) {
    return false;
  }
  if (canvas.width() <= 0 || canvas.height() <= 0 || canvas.width() > 65535 || canvas.height() > 65535) {
    return fail(QStringLiteral("A GIF cannot be %1 x %2 pixels").arg(canvas.width()).arg(canvas.height()), 0);
  }
  // Named after this run, so a later run removes it if this one is killed before the commit.
  m_partialPath = platform::folders::makePartialPath(m_path);
  const QByteArray native = QFile::encodeName(m_partialPath);
  // Created like any new file, so its mode follows the umask.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    m_partialPath.clear();
    return fail(
        QStringLiteral("Cannot create %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))), 0);
  }
  m_handle = std::make_unique<Handle>();
  m_handle->syncFd = ::dup(fd);
  int code = 0;
  m_handle->gif = EGifOpenFileHandle(fd, &code);
  if (!m_handle->gif) {
    ::close(fd);
    return fail(QStringLiteral("Cannot start the GIF"), code);
  }
  EGifSetGifVersion(m_handle->gif, true);
  if (EGifPutScreenDesc(m_handle->gif, canvas.width(), canvas.height(), 8, 0, nullptr) == GIF_ERROR) {
    return fail(QStringLiteral("Cannot write the GIF header"), m_handle->gif->Error);
  }
  // The application extension that makes viewers loop.
  static const char kNetscape[] = "NETSCAPE2.0";
  const unsigned char loop[3] = {1, static_cast<unsigned char>(loopCount & 0xff),
                                 static_cast<unsigned char>((loopCount >> 8) & 0xff)};
  if (EGifPutExtensionLeader(m_handle->gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(m_handle->gif, 11, kNetscape) == GIF_ERROR ||
      EGifPutExtensionBlock(m_handle->gif, 3, loop) == GIF_ERROR ||
      EGifPutExtensionTrailer(m_handle->gif) == GIF_ERROR) {
    return fail(QStringLiteral("Cannot write the loop count"), m_handle->gif->Error);
  }
  return true;
}

bool GifFileWriter::writeFrame(const GifIndexedFrame& frame) {
  if (!m_error.isEmpty()) {
    return false;
  }
  if (!m_handle || !m_handle->gif) {
    return fail(QStringLiteral("The GIF was not started"), 0);
  }
  GifFileType* gif = m_handle->gif;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;  // each frame is drawn over what the last one left
  control.UserInputFlag = false;
  control.DelayTime = frame.delayHundredths;
  control.TransparentColor = frame.transparentIndex >= 0 ? frame.transparentIndex : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR) {
    return fail(QStringLiteral("Cannot write a frame's timing"), gif->Error);
  }
  const int mapSize = colourMapSize(frame.palette.size());
  std::vector<GifColorType> colours(static_cast<std::size_t>(mapSize), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < frame.palette.size() && i < colours.size(); ++i) {
    colours[i] = GifColorType{frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
  }
  ColorMapObject* map = GifMakeMapObject(mapSize, colours.data());
  if (!map) {
    return fail(QStringLiteral("Out of memory for a colour table"), 0);
  }
  const QRect& r = frame.rect;
  const int described = EGifPutImageDesc(gif, r.x(), r.y(), r.width(), r.height(), false, map);
  GifFreeMapObject(map);
  if (described == GIF_ERROR) {
    return fail(QStringLiteral("Cannot write a frame"), gif->Error);
  }
  if (!frame.compressed.empty()) {
    // Compressed already: giflib has written the code size (the colour table's bits, as gifCodeSize
    // gives), the sub-blocks follow as they are, then the empty block that ends them.
    const GifByteType* block = frame.compressed.data();
    const GifByteType* end = block + frame.compressed.size();
    bool first = true;
    while (block < end) {
      if (block + block[0] + 1 > end) {
        return fail(QStringLiteral("Cannot write a frame"), 0);
      }
      const int put =
          first ? EGifPutCode(gif, gifCodeSize(frame.palette.size()), block) : EGifPutCodeNext(gif, block);
      if (put == GIF_ERROR) {
        return fail(QStringLiteral("Cannot write a frame"), gif->Error);
      }
      first = false;
      block += block[0] + 1;
    }
    if (EGifPutCodeNext(gif, nullptr) == GIF_ERROR) {
      return fail(QStringLiteral("Cannot write a frame"), gif->Error);
    }
    return true;
  }
  for (int y = 0; y < r.height(); ++y) {
    auto* row = const_cast<GifPixelType*>(frame.indices.data() +
                                          static_cast<std::size_t>(y) * static_cast<std::size_t>(r.width()));
    if (EGifPutLine(gif, row, r.width()) == GIF_ERROR) {
      return fail(QStringLiteral("Cannot write a frame"), gif->Error);
    }
  }
  return true;
}

bool GifFileWriter::commit() {
  if (!m_error.isEmpty()) {
    discard();
    return false;
  }
  if (!m_handle || !m_handle->gif) {
    return fail(QStringLiteral("The GIF was not started"), 0);
  }
  int code = 0;
  const int closed = EGifCloseFile(m_handle->gif, &code);
  m_handle->gif = nullptr;
  if (closed == GIF_ERROR) {
    fail(QStringLiteral("Cannot finish the GIF"), code);
    discard();
    return false;
  }
  if (::fsync(m_handle->syncFd) != 0) {
    fail(QStringLiteral("Cannot write %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))), 0);
    discard();
    return false;
  }
  m_handle.reset();
  // Replaces a file already there (the user agreed to that when choosing the name).
  if (std::rename(QFile::encodeName(m_partialPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
    fail(QStringLiteral("Cannot move the GIF to %1: %2")
             .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))),
         0);
    discard();
    return false;
  }
  m_committed = true;
  return true;
}

}  // namespace platform::gif
