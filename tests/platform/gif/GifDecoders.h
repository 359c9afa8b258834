#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace gif_test {

// Every frame as shown (composited), decoded by ffmpeg.
std::vector<QImage> decodeWithFfmpeg(const QString& path, QSize size);
// The same, decoded by ImageMagick.
std::vector<QImage> decodeWithImageMagick(const QString& path, QSize size);
// ImageMagick's per-frame delays in hundredths of a second.
std::vector<int> delaysHundredths(const QString& path);
// ImageMagick's loop count ("Iterations").
QString iterations(const QString& path);

// Mean absolute difference per channel (0-255) between two pictures of the same size.
double meanDifference(const QImage& a, const QImage& b);

}  // namespace gif_test
