#include "tests/platform/gif/GifDecoders.h"

#include "tests/support/ChildProcess.h"

#include <cstdlib>

namespace gif_test {

namespace {

QByteArray run(const QString& program, const QStringList& arguments) {
  korva::test::ChildRun run = korva::test::runChild(program, arguments);
  return run.succeeded() ? run.output : QByteArray();
}

std::vector<QImage> splitRgb(const QByteArray& data, QSize size) {
  const qsizetype frameBytes = static_cast<qsizetype>(size.width()) * size.height() * 3;
  std::vector<QImage> frames;
  for (qsizetype at = 0; frameBytes > 0 && at + frameBytes <= data.size(); at += frameBytes) {
    QImage frame(reinterpret_cast<const uchar*>(data.constData() + at), size.width(), size.height(),
                 size.width() * 3, QImage::Format_RGB888);
    frames.push_back(frame.copy());
  }
  return frames;
}

}  // namespace

std::vector<QImage> decodeWithFfmpeg(const QString& path, QSize size) {
  return splitRgb(run("ffmpeg", {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo",
                                 "-pix_fmt", "rgb24", "-"}),
                  size);
}

std::vector<QImage> decodeWithImageMagick(const QString& path, QSize size) {
  return splitRgb(run("convert", {path, "-coalesce", "-depth", "8", "rgb:-"}), size);
}

std::vector<int> delaysHundredths(const QString& path) {
  std::vector<int> delays;
  const QString out = QString::fromUtf8(run("identify", {"-format", "%T\n", path}));
  for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
    delays.push_back(line.trimmed().toInt());
  }
  return delays;
}

QString iterations(const QString& path) {
  const QString out = QString::fromUtf8(run("identify", {"-verbose", path}));
  for (const QString& line : out.split('\n')) {
    if (line.trimmed().startsWith("Iterations:")) {
      return line.section(':', 1).trimmed();
    }
  }
  return {};
}

double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  if (x.size() != y.size() || x.isNull()) {
    return 255.0;
  }
  double sum = 0.0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 3; ++i) {
      sum += std::abs(p[i] - q[i]);
    }
  }
  return sum / (static_cast<double>(x.width()) * x.height() * 3);
}

}  // namespace gif_test
