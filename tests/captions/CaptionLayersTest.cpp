/*
 * Builds caption and watermark layer trees with VQRecordingOverlays and checks them. The checks
 * cover layout and z-order, the shadow, the selection box, animation begin times counted on the
 * output, presentation values over time, and how much drawing a very long caption costs. All tests
 * share one recording from wideRecording, which clears its edit parameters each time it is handed
 * out. Each test then sets its own trim, loop and captions. Exports use
 * generateNormalizedCaptionsLayer and the editor preview uses generateCaptionsLayer.
 */
#include "captions/overlay/VQRecordingOverlays.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/MediaTiming.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "tests/captions/CaptionTestSupport.h"
#include "tests/support/OutlineCountingDevice.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using platform::layers::BasicAnimation;
using platform::layers::kBeginTimeAtZero;
using platform::layers::Layer;
using namespace korva::test;

namespace {

// One 640 x 360 movie for every layer test; trims and captions are set per test.
std::shared_ptr<VQRecording> wideRecording() {
  static std::shared_ptr<VQRecording> recording =
      makeCaptionRecording(QStringLiteral("wide.mp4"), QSize(640, 360), 2, 10.0);
  recording->setEditParameters(std::make_shared<VQEditParameters>());
  return recording;
}

// Null when the key has no animation or the animation is not a BasicAnimation. Callers ASSERT on
// the result before using it.
std::shared_ptr<const BasicAnimation> basicFor(const Layer& layer, const char* key) {
  return std::dynamic_pointer_cast<const BasicAnimation>(layer.animationForKey(QString::fromLatin1(key)));
}

}  // namespace

TEST(CaptionLayersTest, CaptionLayersAreCentredInListOrderWithTheLayerCastingTheShadow) {
  auto recording = wideRecording();
  setEdit(*recording, 0, 5, VQLoopType::Normal);
  auto hi = makeCaption(*recording, QStringLiteral("Hi"), CaptionAnimationTypeNone, 1, 3);
  hi->setCenterPosition(QPointF(320, 180));
  auto second = makeCaption(*recording, QStringLiteral("Two"), CaptionAnimationTypeFade, 0, 1);
  second->setFontName(QStringLiteral("OpenSans-BoldItalic"));
  auto third = makeCaption(*recording, QString(), CaptionAnimationTypeFade, 0, 1);
  recording->editParameters()->setCaptions({hi, second, third});

  // Sublayers follow the captions list, with zPosition 0, 1 and 2 by index.
  const auto root = VQRecordingOverlays::generateCaptionsLayer(*recording);
  EXPECT_EQ(root->frame(), QRectF(0, 0, 640, 360));
  ASSERT_EQ(root->sublayers().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(root->sublayers()[i]->zPosition(), static_cast<double>(i));

  const auto& layer = *root->sublayers()[0];
  const QSizeF size = hi->dimensions();
  EXPECT_GT(size.width(), 0);
  EXPECT_NEAR(layer.frame().center().x(), 320, 1e-9);
  EXPECT_NEAR(layer.frame().center().y(), 180, 1e-9);
  EXPECT_NEAR(layer.frame().width(), size.width(), 1e-9);
  EXPECT_NEAR(layer.frame().height(), size.height(), 1e-9);
  // The first caption's shadow is a hard 4, 4 offset at full opacity. The second, which differs in
  // font and kind, gets radius 2.
  EXPECT_EQ(layer.shadowOffset(), QPointF(4, 4));
  EXPECT_EQ(layer.shadowRadius(), 0.0);
  EXPECT_EQ(layer.shadowOpacity(), 1.0);
  EXPECT_EQ(root->sublayers()[1]->shadowRadius(), 2.0);
  // Empty text: a zero-sized layer that still has its animations.
  EXPECT_EQ(root->sublayers()[2]->frame().size(), QSizeF(0, 0));
  EXPECT_TRUE(root->sublayers()[2]->animationForKey(QStringLiteral("outAnimation")));

  // The drawn caption shows the text's fill and outline around its centre.
  const QImage image = platform::layers::renderToImage(*root, QSize(640, 360), 2.0);
  // Counts mostly opaque pixels in a 60 x 40 window around the first caption's centre (320, 180).
  // More than 200 of those 2,400 pixels must be drawn.
  int drawn = 0;
  for (int y = 160; y < 200; ++y)
    for (int x = 290; x < 350; ++x) drawn += qAlpha(image.pixel(x, y)) > 200;
  EXPECT_GT(drawn, 200);
}

TEST(CaptionLayersTest, OnlyTheSelectedCaptionGetsItsBoxWhenAsked) {
  auto recording = wideRecording();
  auto a = makeCaption(*recording, QStringLiteral("Hi"), CaptionAnimationTypeFade, 0, 1);
  auto b = makeCaption(*recording, QStringLiteral("Selected"), CaptionAnimationTypeFade, 0, 1);
  auto empty = makeCaption(*recording, QString(), CaptionAnimationTypeFade, 0, 1);
  b->setSelected(true);
  empty->setSelected(true);
  empty->setCenterPosition(QPointF(100, 100));
  recording->editParameters()->setCaptions({a, b, empty});

  // With edit mode off, no caption gets a box, even a selected one.
  const auto plain = VQRecordingOverlays::generateCaptionsLayer(*recording, false);
  for (const auto& layer : plain->sublayers())
    EXPECT_FALSE(std::dynamic_pointer_cast<platform::layers::ShapeLayer>(layer));

  const auto boxed = VQRecordingOverlays::generateCaptionsLayer(*recording, true);
  EXPECT_FALSE(std::dynamic_pointer_cast<platform::layers::ShapeLayer>(boxed->sublayers()[0]));
  // The selected caption is wrapped in a dashed ShapeLayer. Its path is 80 wider and 40 taller
  // than the text, and the TextLayer is its only sublayer. The animations stay on the inner text
  // layer, so the box itself has none.
  auto box = std::dynamic_pointer_cast<platform::layers::ShapeLayer>(boxed->sublayers()[1]);
  ASSERT_TRUE(box);
  const QSizeF text = b->dimensions();
  EXPECT_NEAR(box->path().boundingRect().width(), text.width() + 80, 1e-9);
  EXPECT_NEAR(box->path().boundingRect().height(), text.height() + 40, 1e-9);
  EXPECT_EQ(box->lineDashPattern(), (std::vector<double>{12, 8}));
  EXPECT_EQ(box->lineWidth(), 3.0);
  EXPECT_TRUE(box->animationKeys().empty());
  ASSERT_EQ(box->sublayers().size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::layers::TextLayer>(box->sublayers()[0]));
  EXPECT_TRUE(box->sublayers()[0]->animationForKey(QStringLiteral("inAnimation")));

  auto emptyBox = std::dynamic_pointer_cast<platform::layers::ShapeLayer>(boxed->sublayers()[2]);
  ASSERT_TRUE(emptyBox);
  // With empty text the box is only its margins: 40 on each side and 20 above and below, centred
  // on the origin and placed at the caption's centre (100, 100).
  EXPECT_EQ(emptyBox->path().boundingRect(), QRectF(-40, -20, 80, 40));
  EXPECT_EQ(emptyBox->frame().center(), QPointF(100, 100));
}

TEST(CaptionLayersTest, ACaptionAtTheLengthCapCostsNoMoreToDrawThanOneAcrossThePicture) {
  // 40 "W" already reach past both sides of the picture; 1,000 (the cap: 1,500 typed) reach 25 times as
  // far. What is drawn of the longer one, for an export frame and for the editor's preview, in or out of
  // edit mode, is no more than of the shorter: no outline beyond the picture, no picture of it beyond it.
  auto recording = wideRecording();
  struct Cost {
    qsizetype length = 0;  // of the caption's text
    qint64 outline = 0;
    std::size_t previewPixels = 0;
    std::size_t editModePixels = 0;
  };
  // Measures one selected caption three ways. First, the export layer's contents are drawn through
  // its transform onto a device that counts outline elements. Then the preview, with edit mode off
  // and on, is rendered at three times while the caption is showing. The RenderCache's pixel count
  // measures what was pictured.
  const auto costOf = [&](const QString& text) {
    auto caption = makeCaption(*recording, text, CaptionAnimationTypeFade, 0, 1.5);
    caption->setSelected(true);
    recording->editParameters()->setCaptions({caption});
    Cost cost;
    cost.length = caption->text().size();
    const auto root = VQRecordingOverlays::generateNormalizedCaptionsLayer(*recording);
    EXPECT_EQ(root->sublayers().size(), 1u);
    auto& layer = *root->sublayers().front();
    layer.display();
    korva::test::OutlineCountingDevice device(QSize(640, 360));
    QPainter painter(&device);
    // Draws in the picture's coordinates, so anything beyond the 640 x 360 device counts only if
    // it is emitted anyway.
    painter.setTransform(layer.transformToSuperlayer());
    layer.drawContents(painter);
    painter.end();
    cost.outline = device.outlineElements();
    for (const bool editMode : {false, true}) {
      const auto preview = VQRecordingOverlays::generateCaptionsLayer(*recording, editMode);
      platform::layers::RenderCache cache;
      QImage frame(640, 360, QImage::Format_RGB32);
      for (const double t : {0.0, 0.5, 1.0}) {
        frame.fill(Qt::gray);
        QPainter onFrame(&frame);
        platform::layers::render(onFrame, *preview, kBeginTimeAtZero + t, cache);
      }
      (editMode ? cost.editModePixels : cost.previewPixels) = cache.pixelCount();
    }
    return cost;
  };
  const Cost capped = costOf(QString(1500, QLatin1Char('W')));
  const Cost short40 = costOf(QString(40, QLatin1Char('W')));
  // 1,500 typed characters come back as 1,000.
  EXPECT_EQ(capped.length, 1000);
  // These make sure the shorter caption draws something, so the comparisons below cannot pass as 0
  // <= 0.
  ASSERT_GT(short40.outline, 0);
  ASSERT_GT(short40.previewPixels, 0u);
  EXPECT_LE(capped.outline, short40.outline);
  EXPECT_LE(capped.previewPixels, short40.previewPixels);
  EXPECT_LE(capped.editModePixels, short40.editModePixels);
}

// Begin times are on the output clock, and e is used where an animation starts at the output's
// start. Each Fade's out animation begins 0.1 s before the caption's end on the output. For "the
// same reversed", movie 1 to 4 under a reversed 2 to 5 trim covers output 1 to 3, so out begins at
// 2.9. A None caption ends 0.0001 s before its end. inFrom or outTo is 1 when the caption already
// shows at the output's start or still shows at its end.
TEST(CaptionLayersTest, ExportTimesCountFromTheOutputAndMirrorForReverse) {
  const double e = kBeginTimeAtZero;
  const struct Case {
    const char* name;
    qint64 kind;
    double start, end, trimStart, trimEnd;
    VQLoopType loop;
    double in, out;        // begin times on the output
    double inFrom, outTo;  // a held cut runs 1 to 1
  } cases[] = {
      {"None inside the trim", CaptionAnimationTypeNone, 1, 3, 0, 5, VQLoopType::Normal, 1.0, 3.0 - 0.0001, 0,
       0},
      {"None over the whole trim", CaptionAnimationTypeNone, 1, 3, 1, 3, VQLoopType::Normal, e, 2.0 - 0.0001,
       1, 1},
      {"Fade before the trim start", CaptionAnimationTypeFade, 1, 4, 2, 5, VQLoopType::Normal, e, 1.9, 0, 0},
      {"the same reversed", CaptionAnimationTypeFade, 1, 4, 2, 5, VQLoopType::Reverse, 1.0, 2.9, 0, 0},
      {"Fade inside, reversed", CaptionAnimationTypeFade, 2.5, 3.5, 2, 5, VQLoopType::Reverse, 1.5, 2.4, 0,
       0},
      {"Fade past the output's end", CaptionAnimationTypeFade, 9, 12, 0, 10, VQLoopType::Normal, 9.0, 9.9, 0,
       0},
      {"None covering the trim, reversed", CaptionAnimationTypeNone, 2, 5, 2, 5, VQLoopType::Reverse, e,
       3.0 - 0.0001, 1, 1},
      {"None from the trim start, reversed", CaptionAnimationTypeNone, 2, 3.5, 2, 5, VQLoopType::Reverse, 1.5,
       3.0 - 0.0001, 0, 1},
  };
  auto recording = wideRecording();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setEdit(*recording, c.trimStart, c.trimEnd, c.loop);
    recording->editParameters()->setCaptions(
        {makeCaption(*recording, QStringLiteral("Hi"), c.kind, c.start, c.end)});
    const auto root = VQRecordingOverlays::generateNormalizedCaptionsLayer(*recording);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->sublayers().size(), 1u);
    const auto in = basicFor(*root->sublayers()[0], "inAnimation");
    const auto out = basicFor(*root->sublayers()[0], "outAnimation");
    ASSERT_TRUE(in && out);
    EXPECT_NEAR(in->beginTime(), c.in, 1e-9);
    EXPECT_NEAR(out->beginTime(), c.out, 1e-9);
    EXPECT_EQ(in->fromValue(), c.inFrom);
    EXPECT_EQ(in->toValue(), 1.0);
    EXPECT_EQ(out->fromValue(), 1.0);
    EXPECT_EQ(out->toValue(), c.outTo);
  }

  setEdit(*recording, 0, 5, static_cast<VQLoopType>(3));  // a stored value naming no loop type
  // An unknown loop value gives no layer at all rather than a guessed mapping.
  EXPECT_EQ(VQRecordingOverlays::generateNormalizedCaptionsLayer(*recording), nullptr);
}

TEST(CaptionLayersTest, WatermarkIsFittedIntoThePictureOrLeftOut) {
  const QString squarePath = scratchDir() + "/square.png";
  QImage square(100, 100, QImage::Format_ARGB32);
  square.fill(Qt::blue);
  ASSERT_TRUE(square.save(squarePath));

  const auto root =
      VQRecordingOverlays::generateWatermarkLayer(QSizeF(640, 360), QUrl::fromLocalFile(squarePath));
  EXPECT_EQ(root->frame(), QRectF(0, 0, 640, 360));
  ASSERT_EQ(root->sublayers().size(), 1u);
  // The 100 x 100 square is scaled to the picture's 360 height and centred: (640 - 360) / 2 = 140.
  // Its contents are stored already at 360 x 360.
  EXPECT_EQ(root->sublayers()[0]->frame(), QRectF(140, 0, 360, 360));
  EXPECT_EQ(root->sublayers()[0]->contents().size(), QSize(360, 360));

  for (const QUrl& none :
       {QUrl(), QUrl::fromLocalFile(scratchDir() + "/missing.png"), QUrl::fromLocalFile(scratchDir())}) {
    const auto empty = VQRecordingOverlays::generateWatermarkLayer(QSizeF(640, 360), none);
    EXPECT_EQ(empty->frame(), QRectF(0, 0, 640, 360));
    EXPECT_TRUE(empty->sublayers().empty());
  }
}

// The trim is 0 to 5 and not reversed, so output times equal movie times. The caption covers 1 to
// 3. A member pointer per case lets one table check opacity, scale or translation. A Fade is half
// in at 1.05 and half out at 2.95, halfway through its 0.1 s.
TEST(CaptionLayersTest, EachKindComesInAndGoesOutAtTheCaptionsTimesOnTheMovie) {
  auto recording = wideRecording();
  setEdit(*recording, 0, 5, VQLoopType::Normal);
  using platform::layers::PresentationValues;
  const struct Case {
    qint64 kind;
    double t;
    double PresentationValues::*field;
    double expected;
  } cases[] = {
      {CaptionAnimationTypeNone, 0.99, &PresentationValues::opacity, 0.0},
      {CaptionAnimationTypeNone, 1.001, &PresentationValues::opacity, 1.0},
      {CaptionAnimationTypeNone, 2.999, &PresentationValues::opacity, 1.0},
      {CaptionAnimationTypeNone, 3.001, &PresentationValues::opacity, 0.0},
      {CaptionAnimationTypeFade, 1.05, &PresentationValues::opacity, 0.5},
      {CaptionAnimationTypeFade, 2.95, &PresentationValues::opacity, 0.5},
      {CaptionAnimationTypeFade, 3.5, &PresentationValues::opacity, 0.0},
      {CaptionAnimationTypeScale, 0.5, &PresentationValues::scaleX, 0.0},
      {CaptionAnimationTypeScale, 2.0, &PresentationValues::scaleX, 1.0},
      {CaptionAnimationTypeScale, 3.5, &PresentationValues::scaleY, 0.0},
      // Drop starts 35 above its place (y down), Move 35 to the right; both land in place once the
      // animation's 0.1 s are over, cutting the 0.2 s slide short.
      {CaptionAnimationTypeDrop, 1.0, &PresentationValues::translationY, -35.0},
      {CaptionAnimationTypeDrop, 1.0, &PresentationValues::opacity, 0.0},
      {CaptionAnimationTypeDrop, 1.2, &PresentationValues::translationY, 0.0},
      {CaptionAnimationTypeMove, 1.0, &PresentationValues::translationX, 35.0},
      {CaptionAnimationTypeMove, 1.2, &PresentationValues::translationX, 0.0},
      {CaptionAnimationTypeMove, 2.0, &PresentationValues::opacity, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.t);
    // Replaces the captions for each case, so each presentation shows only that case's kind.
    recording->editParameters()->setCaptions({makeCaption(*recording, QStringLiteral("Hi"), c.kind, 1, 3)});
    const auto root = VQRecordingOverlays::generateCaptionsLayer(*recording);
    // Times go in as plain seconds here, without kBeginTimeAtZero.
    const PresentationValues values = root->sublayers()[0]->presentationAt(c.t);
    EXPECT_NEAR(values.*(c.field), c.expected, 1e-6);
  }
}
