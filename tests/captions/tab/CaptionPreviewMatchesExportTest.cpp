// What the preview shows is what a save writes: two animated captions (one Fade, one Drop) seen in the
// paused preview at a movie time and in the exported GIF's and MPEG-4 movie's frames at the output time
// that shows the same moment, under Normal, Reverse and Ping-Pong. The test movie's background changes
// from frame to frame, so both pictures are first turned into how far each pixel stands out from its own
// frame's background;
// those maps must agree over each caption's area (mean SSIM of 8 x 8 windows >= 0.95).
//
// Played backwards, the preview runs a caption's animations backwards, while a Reverse or Ping-Pong clip
// brings the caption in with its own entry animation where it went out. Fade looks the same both ways; a
// Drop does not (it rises in the preview where the clip drops it in), so backwards the Drop is compared
// only once it has landed.
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "captions/preview/VQCaptionsEditorPlayerView.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "editor/window/VQEditorWindowController.h"
#include "export/VQGIFGenerator.h"
#include "platform/layers/Layer.h"
#include "platform/media/export/AssetReader.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <QTest>

#include <cmath>
#include <optional>

using korva::test::waitUntil;
using platform::media::MediaTime;

namespace {

constexpr QSize kMovie(320, 240);
constexpr double kDuration = 3.0;  // 90 frames at 30 fps
constexpr double kExportRate = 10.0;

// How far each pixel stands out from the background colour sampled at a corner free of captions.
std::vector<double> standOut(const QImage& image, const QRect& area, QPoint backgroundAt) {
  const QRgb b = image.pixel(backgroundAt);
  std::vector<double> map;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      map.push_back(
          (std::abs(qRed(p) - qRed(b)) + std::abs(qGreen(p) - qGreen(b)) + std::abs(qBlue(p) - qBlue(b))) /
          3.0);
    }
  }
  return map;
}

// Mean SSIM of 8 x 8 windows (step 4) of two maps of `width` columns.
double meanSSIM(const std::vector<double>& a, const std::vector<double>& b, int width) {
  const int height = static_cast<int>(a.size()) / width;
  const double c1 = (0.01 * 255) * (0.01 * 255);
  const double c2 = (0.03 * 255) * (0.03 * 255);
  double sum = 0.0;
  int windows = 0;
  for (int y0 = 0; y0 + 8 <= height; y0 += 4) {
    for (int x0 = 0; x0 + 8 <= width; x0 += 4) {
      double ma = 0, mb = 0;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          ma += a[static_cast<std::size_t>(y * width + x)];
          mb += b[static_cast<std::size_t>(y * width + x)];
        }
      ma /= 64;
      mb /= 64;
      double va = 0, vb = 0, cov = 0;
      for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
          const double da = a[static_cast<std::size_t>(y * width + x)] - ma;
          const double db = b[static_cast<std::size_t>(y * width + x)] - mb;
          va += da * da;
          vb += db * db;
          cov += da * db;
        }
      va /= 63;
      vb /= 63;
      cov /= 63;
      sum += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
      ++windows;
    }
  }
  return windows > 0 ? sum / windows : 0.0;
}

// The frames of the saved clip, one per 1/10 s of output time.
std::vector<QImage> exportClip(const std::shared_ptr<VQRecording>& recording, const QString& name, bool gif) {
  VQGIFGeneratorOptions options = VQRecordingOverlays::makeExportOptions(*recording);
  options.fps = kExportRate;
  VQGIFGenerator generator(recording);
  const QString path = korva::test::scratchDir() + "/" + name + (gif ? ".gif" : ".mp4");
  std::optional<platform::Result<void>> outcome;
  const auto done = [&](platform::Result<void> result) { outcome = std::move(result); };
  if (gif) {
    generator.makeGIF(QUrl::fromLocalFile(path), options, nullptr, done);
  } else {
    generator.makeVideo(QUrl::fromLocalFile(path), options, nullptr, done);
  }
  EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(180)));
  std::vector<QImage> frames;
  if (!outcome || !outcome->ok()) {
    ADD_FAILURE() << "export failed";
    return frames;
  }
  if (!gif) {
    auto reader = platform::media::AssetReader::open(path);
    EXPECT_TRUE(reader.ok());
    if (!reader) return frames;
    while (auto frame = (*reader)->copyNextFrame()) {
      EXPECT_NEAR(frame->presentationTime.seconds(), static_cast<double>(frames.size()) / kExportRate, 1e-3);
      frames.push_back(frame->toImage().convertToFormat(QImage::Format_RGB32));
    }
    return frames;
  }
  QImageReader reader(path, "gif");
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    EXPECT_EQ(reader.nextImageDelay(), 100);
    frames.push_back(image.convertToFormat(QImage::Format_RGB32));
  }
  return frames;
}

}  // namespace

TEST(CaptionPreviewMatchesExport, ThePausedPreviewShowsWhatTheGIFAndTheMovieWrite) {
  ASSERT_TRUE(korva::test::editor::startWindowManager());
  VQTimedCaption::registerArchiveClasses();
  auto recording = korva::test::editor::makeRecording(kMovie.width(), kMovie.height(), 90, 30.0);
  ASSERT_TRUE(recording->isReady());
  // Both come in over 0.45..0.55 s and go out over 2.45..2.55 s: 0.5 and 2.5 catch them half way.
  struct Made {
    qint64 type;
    QPointF center;
  };
  std::vector<std::shared_ptr<VQTimedCaption>> captions;
  for (const Made& m :
       {Made{CaptionAnimationTypeFade, {160, 55}}, Made{CaptionAnimationTypeDrop, {160, 185}}}) {
    auto caption = std::make_shared<VQTimedCaption>(
        recording->dimensions(), recording->duration(), m.type == CaptionAnimationTypeFade ? "FADE" : "DROP",
        MediaTime::fromSeconds(0.45, 600), MediaTime::fromSeconds(2.55, 600));
    caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(m.type));
    caption->setCenterPosition(m.center);
    captions.push_back(caption);
  }
  recording->editParameters()->setCaptions(captions);

  VQEditorWindowController editor(recording);
  editor.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.window(), 30000));
  VQCaptionsEditorPlayerView* preview = editor.playerView();
  ASSERT_TRUE(waitUntil([&] { return preview->isReadyForDisplay() && preview->captionsLayer(); }));
  auto* player = static_cast<VQLoopingAVPlayer*>(preview->player());
  player->pause();

  // Each caption's area in video pixels, with room for the Drop's travel.
  std::vector<QRect> areas;
  for (const auto& caption : captions) {
    const QSizeF size = caption->dimensions();
    areas.push_back(QRectF(caption->centerPosition() - QPointF(size.width() / 2 + 8, size.height() / 2 + 40),
                           size + QSizeF(16, 80))
                        .toAlignedRect()
                        .intersected(QRect(QPoint(0, 0), kMovie)));
  }
  const QPoint background(4, 120);

  struct Case {
    const char* name;
    VQLoopType loopType;
    double outputTime;
    double movieTime;  // the moment of the captions' movie timeline that output frame shows
    bool compareDrop;
  };
  const Case cases[] = {
      {"normal, coming in", VQLoopType::Normal, 0.5, 0.5, true},
      {"normal, shown", VQLoopType::Normal, 1.5, 1.5, true},
      {"normal, going out", VQLoopType::Normal, 2.5, 2.5, true},
      {"reverse, going out backwards", VQLoopType::Reverse, 0.5, 2.5, false},
      {"reverse, shown", VQLoopType::Reverse, 1.5, 1.5, true},
      {"reverse, coming in backwards", VQLoopType::Reverse, 2.5, 0.5, false},
      {"ping-pong, forward", VQLoopType::PingPong, 0.5, 0.5, true},
      {"ping-pong, back, shown", VQLoopType::PingPong, 4.5, 1.5, true},
      {"ping-pong, back", VQLoopType::PingPong, 5.5, 0.5, false},
  };
  std::optional<VQLoopType> exported;
  std::vector<QImage> gifFrames;
  std::vector<QImage> movieFrames;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (exported != c.loopType) {
      recording->editParameters()->setLoopType(c.loopType);
      gifFrames =
          exportClip(recording, QStringLiteral("wysiwyg-%1").arg(static_cast<qint64>(c.loopType)), true);
      movieFrames =
          exportClip(recording, QStringLiteral("wysiwyg-%1").arg(static_cast<qint64>(c.loopType)), false);
      exported = c.loopType;
    }
    const auto index = static_cast<std::size_t>(std::lround(c.outputTime * kExportRate));
    ASSERT_LT(index, gifFrames.size());
    ASSERT_LT(index, movieFrames.size());

    player->seekToTime(MediaTime::fromSeconds(c.movieTime, 600), MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(
        waitUntil([&] { return std::abs(preview->displayedItemTime().seconds() - c.movieTime) < 1e-6; }));
    const QRectF picture = preview->videoRect();
    const QImage shown = korva::test::ui::render(preview)
                             .copy(picture.toAlignedRect())
                             .scaled(kMovie, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    for (const QImage* written : {&gifFrames[index], &movieFrames[index]}) {
      ASSERT_EQ(written->size(), kMovie);
      for (std::size_t i = 0; i < areas.size(); ++i) {
        if (captions[i]->animation()->type() == CaptionAnimationTypeDrop && !c.compareDrop) continue;
        const double ssim = meanSSIM(standOut(shown, areas[i], background),
                                     standOut(*written, areas[i], background), areas[i].width());
        EXPECT_GE(ssim, 0.95) << "caption " << i
                              << (written == &gifFrames[index] ? " in the GIF" : " in the movie");
      }
    }
  }
}
