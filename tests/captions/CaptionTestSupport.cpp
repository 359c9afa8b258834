#include "tests/captions/CaptionTestSupport.h"

#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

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
  EXPECT_TRUE(makeTestMovie(path, options, &error)) << error.toStdString();
  return VQRecording::recordingWithURL(QUrl::fromLocalFile(path));
}

void setEdit(VQRecording& recording, double start, double end, qint64 loopType) {
  auto parameters = recording.editParameters();
  parameters->setTrimmedStartTime(MediaTime::fromSeconds(start, 600));
  parameters->setTrimmedEndTime(MediaTime::fromSeconds(end, 600));
  parameters->setLoopType(loopType);
}

std::shared_ptr<VQTimedCaption> makeCaption(const VQRecording& recording, const QString& text,
                                            qint64 animationType, double start, double end) {
  auto caption =
      std::make_shared<VQTimedCaption>(recording.dimensions(), recording.duration(), text,
                                       MediaTime::fromSeconds(start, 600), MediaTime::fromSeconds(end, 600));
  caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(animationType));
  return caption;
}

}  // namespace korva::test
