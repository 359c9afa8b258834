/*
 * Helpers for caption tests that need a real movie. They write a generated test movie into the
 * scratch folder and open it as a recording, set its trim and loop, build captions against its
 * size and duration, and check rendered frames for caption text. placeOnlyCaption and captionShows
 * work as a pair: the first returns the text box of an XL caption centred at (96, 24), and the
 * second tests that box in a rendered frame.
 */
#include "tests/captions/CaptionTestSupport.h"

#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include "app/library/VQEditParameters.h"
#include "captions/model/CaptionSize.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::media::MediaTime;

namespace korva::test {

std::shared_ptr<VQRecording> makeCaptionRecording(const QString& name, QSize size, int frames, double fps) {
  TestMovieOptions options;
  options.width = size.width();
  options.height = size.height();
  options.frameCount = frames;
  options.fps = fps;
  const QString path = scratchDir() + "/" + name;
  QString error;
  // A failed movie write fails the test but a recording for the path is still returned, so the
  // caller fails later instead of getting nothing.
  EXPECT_TRUE(makeTestMovie(path, options, &error)) << error.toStdString();
  return VQRecording::recordingWithURL(QUrl::fromLocalFile(path));
}

void setEdit(VQRecording& recording, double start, double end, VQLoopType loopType) {
  auto parameters = recording.editParameters();
  parameters->setTrimmedStartTime(MediaTime::fromSeconds(start, 600));
  parameters->setTrimmedEndTime(MediaTime::fromSeconds(end, 600));
  parameters->setLoopType(loopType);
}

std::shared_ptr<VQTimedCaption> makeCaption(const VQRecording& recording, const QString& text,
                                            qint64 animationType, double start, double end) {
  // The caption takes the recording's own dimensions and duration, so its font scales with that
  // movie's height.
  auto caption =
      std::make_shared<VQTimedCaption>(recording.dimensions(), recording.duration(), text,
                                       MediaTime::fromSeconds(start, 600), MediaTime::fromSeconds(end, 600));
  caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(animationType));
  return caption;
}

QRectF placeOnlyCaption(VQRecording& recording, const std::shared_ptr<VQTimedCaption>& caption) {
  // The size is set before the dimensions are read, because the text box grows with the size
  // class.
  caption->setSize(CaptionSizeXL);
  caption->setCenterPosition(QPointF(96, 24));
  recording.editParameters()->setCaptions({caption});
  const QSizeF size = caption->dimensions();
  return QRectF(96 - size.width() / 2, 24 - size.height() / 2, size.width(), size.height());
}

bool captionShows(const QImage& image, const QRectF& area) {
  // Samples the background 4 pixels in from the bottom-left corner, far from a caption placed near
  // the top.
  const QRgb background = image.pixel(4, image.height() - 4);
  const QRect box = area.toAlignedRect().intersected(image.rect());
  int differing = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      const int distance = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                           std::abs(qBlue(p) - qBlue(background));
      // A pixel counts when its red, green and blue differences add up to more than 90. A 200 by
      // 60 box has 12000 pixels, so more than 1200 of them must differ.
      differing += distance > 90;
    }
  }
  // An area wholly outside the image gives an empty box, and 0 differing pixels never exceed 0, so
  // the caption is reported as not showing.
  return differing > box.width() * box.height() / 10;
}

}  // namespace korva::test
