/*
 * Checks VQRecording: which file names count as library movies, what it reads from a real movie
 * file, and the edited size, rate, frame count and duration it derives from its VQEditParameters.
 * Test movies are made with makeTestMovie in the scratch directory and reused by the movie helper
 * once they exist. Edited values are read from the recording after its edit parameters object is
 * changed in place, so each check depends on the settings made just before it. The last test
 * stores trims through a keyed archive and checks how they come back.
 */
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

using korva::test::TestMovieOptions;
using platform::media::MediaTime;

namespace {

// The movie is made only when its file is missing, so several tests share the same hd.mp4; a
// failure to make it is recorded, but the URL is still returned.
QUrl movie(const QString& name, int width, int height, int frames, double fps) {
  TestMovieOptions options;
  options.width = width;
  options.height = height;
  options.frameCount = frames;
  options.fps = fps;
  const QString path = korva::test::scratchDir() + "/" + name;
  if (!QFile::exists(path)) {
    QString error;
    EXPECT_TRUE(korva::test::makeTestMovie(path, options, &error)) << error.toStdString();
  }
  return QUrl::fromLocalFile(path);
}

}  // namespace

// Only the upper-case GUID followed by a lower-case .mp4 matches; trailing newlines, a space, a
// second line, a prefix, lower-case hex digits or an extra extension all fail, so the whole name
// must match rather than one line or a substring of it.
TEST(VQRecording, OnlyWholeNamesOfTheLibrarysOwnFormAreMovieNames) {
  const QString guid = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  const struct {
    QString name;
    bool movie;
  } cases[] = {
      {guid + ".mp4", true},
      {guid + ".mp4\n", false},
      {guid + ".mp4\r\n", false},
      {guid + ".mp4\n.mp4", false},
      {"\n" + guid + ".mp4", false},
      {guid + ".mp4 ", false},
      {guid.toLower() + ".mp4", false},
      {guid + ".MP4", false},
      {guid + ".mp4.txt", false},
      {"x" + guid + ".mp4", false},
      {guid, false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VQRecording::isMovieFileName(c.name), c.movie) << c.name.toStdString();
}

TEST(VQRecording, SetUpFromAMovieCoversTheWholeMovie) {
  const auto recording = VQRecording::recordingWithURL(movie("hd.mp4", 1920, 1080, 15, 30));
  EXPECT_TRUE(recording->isReady());
  EXPECT_EQ(recording->guid().size(), 36);
  EXPECT_EQ(recording->dimensions(), QSizeF(1920, 1080));
  // 15 frames at 30 fps give a duration of 1/2 s.
  EXPECT_EQ(recording->duration(), MediaTime(1, 2));
  EXPECT_FLOAT_EQ(recording->FPS(), 30.0f);
  EXPECT_EQ(recording->frameCount(), 15u);
  // This is the 250 by 250 limit the thumbnail must fit in, not the image's own size.
  EXPECT_EQ(recording->thumbnailSize(), QSizeF(250, 250));
  ASSERT_TRUE(recording->assetTrack().has_value());
  EXPECT_EQ(recording->editedStartTime(), MediaTime::zero());
  EXPECT_EQ(recording->editedDuration(), recording->duration());
  // The default Standard frame rate preset gives 15 fps, whatever the movie's own 30 fps.
  EXPECT_FLOAT_EQ(recording->editedFPS(), 15.0f);
  // 15 fps over 0.5 s is 7.5 frames, truncated to 7.
  EXPECT_EQ(recording->editedFrameCount(), 7u);  // 15 fps x 0.5 s, truncated

  // PingPong plays the trimmed span forward and then back, which doubles the edited duration.
  recording->editParameters()->setLoopType(VQLoopType::PingPong);
  recording->editParameters()->setTrimmedStartTime(MediaTime(1, 10));
  EXPECT_EQ(recording->editedDuration(), MediaTime(8, 10));  // (0.5 - 0.1) x 2
}

// Width comes from the preset and height keeps the movie's aspect ratio: 1920x1080 at 480 gives
// 480 x 1080 / 1920 = 270. An unknown preset such as 9 keeps the original size.
TEST(VQRecording, EditedSizeFollowsTheResizeChoice) {
  const auto hd = VQRecording::recordingWithURL(movie("hd.mp4", 1920, 1080, 15, 30));
  const auto laptop = VQRecording::recordingWithURL(movie("laptop.mp4", 1366, 768, 2, 30));
  struct Case {
    std::shared_ptr<VQRecording> recording;
    qint64 preset;
    float width;
    float height;
  };
  const Case cases[] = {
      {hd, VQResizePresetOriginal, 1920.0f, 1080.0f},
      {hd, VQResizePreset640, 640.0f, 360.0f},
      {hd, VQResizePreset480, 480.0f, 270.0f},
      {hd, VQResizePreset320, 320.0f, 180.0f},
      {hd, 9, 1920.0f, 1080.0f},
      {laptop, VQResizePreset480, 480.0f, float(480.0 * 768.0 / 1366.0)},  // 269.86..., not rounded
  };
  for (const Case& c : cases) {
    c.recording->editParameters()->setResizeValue(c.preset);
    EXPECT_FLOAT_EQ(c.recording->editedWidth(), c.width) << c.preset;
    EXPECT_FLOAT_EQ(c.recording->editedHeight(), c.height) << c.preset;
    // editedDimensions must agree with the two separate getters.
    EXPECT_EQ(c.recording->editedDimensions(),
              QSizeF(c.recording->editedWidth(), c.recording->editedHeight()));
  }
}

TEST(VQRecording, EditedRateAndFrameCountFollowTheFrameRateChoice) {
  const auto recording = VQRecording::recordingWithURL(movie("small.mp4", 64, 48, 10, 10));
  auto p = recording->editParameters();
  struct Case {
    qint64 preset;
    MediaTime start;
    MediaTime end;
    float fps;
    quint64 frames;
  };
  const Case cases[] = {
      {VQFrameRatePresetStandard, MediaTime::zero(), MediaTime(335, 100), 15.0f, 50},  // 3.35 s
      {VQFrameRatePresetLow, MediaTime(1, 1), MediaTime(11, 1), 10.0f, 100},           // 10.0 s
      {VQFrameRatePresetHigh, MediaTime::zero(), MediaTime(1, 1), 23.0f, 23},
      {VQFrameRatePresetHD, MediaTime::zero(), MediaTime(1, 2), 60.0f, 30},
      {-1, MediaTime::zero(), MediaTime(1, 1), 15.0f, 15},
      {42, MediaTime::zero(), MediaTime(1, 1), 15.0f, 15},
      {VQFrameRatePresetStandard, MediaTime(2, 1), MediaTime(1, 1), 15.0f, 0},  // end before start
  };
  for (const Case& c : cases) {
    p->setFrameRate(c.preset);
    p->setTrimmedStartTime(c.start);
    p->setTrimmedEndTime(c.end);
    EXPECT_FLOAT_EQ(recording->editedFPS(), c.fps) << c.preset;
    EXPECT_EQ(recording->editedFrameCount(), c.frames) << c.preset;
  }
}

// A recording made without a URL is not ready, has no edit parameters and an invalid start time,
// and yields a null thumbnail and zero frames instead of failing.
TEST(VQRecording, ThumbnailIsMadeOnceReadyAndFitsInsideTheLimit) {
  VQRecording recording;
  EXPECT_FALSE(recording.isReady());
  EXPECT_TRUE(recording.url().isEmpty());
  EXPECT_EQ(recording.editParameters(), nullptr);
  EXPECT_FALSE(recording.editedStartTime().isValid());
  EXPECT_EQ(recording.editedFrameCount(), 0u);
  EXPECT_TRUE(recording.thumbnail().isNull());

  // Scaled to fit 250 pixels, 1920x1080 becomes 250 x 1080 * 250 / 1920 = 140.625, which comes out
  // as 141; testFrameIndex shows the picture is the movie's first frame.
  recording.setupWithURL(movie("hd.mp4", 1920, 1080, 15, 30));
  const QImage thumbnail = recording.thumbnail();
  EXPECT_EQ(thumbnail.size(), QSize(250, 141));
  EXPECT_EQ(korva::test::testFrameIndex(thumbnail), 0);

  // A tall 300x600 movie is bounded by its height instead: 250 high and 125 wide.
  const QImage tall = VQRecording::recordingWithURL(movie("tall.mp4", 300, 600, 2, 10))->thumbnail();
  EXPECT_EQ(tall.size(), QSize(125, 250));
}

// An audio-only file, a file of 1000 junk bytes and a missing file all take the same path: setup
// still marks the recording ready, every picture value is zero, and there is no track and no
// thumbnail.
TEST(VQRecording, MoviesWithoutPicturesGiveZeroValuesButAreReady) {
  TestMovieOptions audioOnly;
  audioOnly.videoTrack = false;
  const QString audioPath = korva::test::scratchDir() + "/audio-only.mp4";
  ASSERT_TRUE(korva::test::makeTestMovie(audioPath, audioOnly));
  QFile damaged(korva::test::scratchDir() + "/damaged.mp4");
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(1000, 'x'));
  damaged.close();

  const QUrl urls[] = {QUrl::fromLocalFile(audioPath), QUrl::fromLocalFile(damaged.fileName()),
                       QUrl::fromLocalFile(korva::test::scratchDir() + "/gone.mp4")};
  for (const QUrl& url : urls) {
    SCOPED_TRACE(url.toString().toStdString());
    const auto recording = VQRecording::recordingWithURL(url);
    EXPECT_TRUE(recording->isReady());
    EXPECT_EQ(recording->dimensions(), QSizeF(0, 0));
    EXPECT_EQ(recording->FPS(), 0.0f);
    EXPECT_EQ(recording->frameCount(), 0u);
    EXPECT_FALSE(recording->assetTrack().has_value());
    EXPECT_EQ(recording->editedHeight(), 0.0f);  // no NaN from a zero width
    EXPECT_TRUE(recording->thumbnail().isNull());
    EXPECT_TRUE(recording->thumbnail().isNull());  // asked again: still none, no crash
  }
}

// Trims read from the library archive lie inside the movie, whatever was stored; those inside it are
// read back exactly.
TEST(VQRecording, StoredTrimsAreReadBackInsideTheMovie) {
  // Registers the library's archive classes so the recording and its edit parameters can be
  // decoded.
  VQDataStore::registerArchiveClasses();
  // The movie is made through the file manager, like the movies the library tests add, rather than
  // in the scratch directory.
  const QUrl url = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
  TestMovieOptions options;
  options.frameCount = 1;  // 1/30 s
  options.fps = 30;
  QString error;
  ASSERT_TRUE(korva::test::makeTestMovie(url.toLocalFile(), options, &error)) << error.toStdString();
  const auto recording = VQRecording::recordingWithURL(url);
  const MediaTime duration = recording->duration();
  ASSERT_EQ(duration, MediaTime(1, 30));

  struct Case {
    const char* name;
    MediaTime storedStart, storedEnd, readStart, readEnd;
  };
  // A start of -0.47 s is raised to zero and an end of 1 s lowered to the 1/30 s duration, while
  // 0.01 s to 0.02 s lies inside and is read back unchanged.
  const Case cases[] = {
      {"start before the beginning", MediaTime(-47, 100), duration, MediaTime::zero(), duration},
      {"end after the end", MediaTime::zero(), MediaTime(1, 1), MediaTime::zero(), duration},
      {"inside", MediaTime(1, 100), MediaTime(2, 100), MediaTime(1, 100), MediaTime(2, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recording->editParameters()->setTrimmedStartTime(c.storedStart);
    recording->editParameters()->setTrimmedEndTime(c.storedEnd);
    // Each pass archives the whole recording and decodes a new one, so the stored trims are
    // brought inside the movie when they are read, not when they are set.
    const auto data =
        platform::archive::KeyedArchiver::archivedData(platform::archive::ArchiveValue(recording));
    ASSERT_TRUE(data);
    const auto decoded = platform::archive::KeyedUnarchiver::unarchiveObjectWithData(data.value());
    ASSERT_TRUE(decoded);
    const auto read = decoded.value().root.toObjectOfClass<VQRecording>();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->editedStartTime(), c.readStart);
    EXPECT_EQ(read->editedEndTime(), c.readEnd);
  }
}
