// What layers draw: group opacity, shadows, text with outline, shapes, gradients, images.
#include "tests/platform/layers/LayerTestHelpers.h"

#include "platform/layers/GradientLayer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"
#include "tests/support/OutlineCountingDevice.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <functional>
#include <future>
#include <vector>

using namespace layers_test;

namespace {

// Colours met along row y, with runs of equal colour merged (alpha 0 pixels count as "none").
std::vector<QString> runsAlongRow(const QImage& image, int y) {
  std::vector<QString> runs;
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = pixel(image, x, y);
    QString name = c.alpha() < 200       ? "none"
                   : c.lightness() > 200 ? "white"
                   : c.lightness() < 55  ? "black"
                                         : "grey";
    if (name == "grey") {
      continue;  // antialiased edges
    }
    if (runs.empty() || runs.back() != name) {
      runs.push_back(name);
    }
  }
  return runs;
}

// A row of `count` "W" in 20-unit type centred on `center`, filled and outlined as captions are.
std::shared_ptr<TextLayer> rowOfW(int count, QPointF center, double strokeWidth = -3.0) {
  auto text = TextLayer::create();
  TextAttributes attributes;
  attributes.font = testFont(20);
  attributes.foregroundColor = Qt::white;
  attributes.strokeColor = Qt::black;
  attributes.strokeWidth = strokeWidth;
  text->setString(QString(count, QLatin1Char('W')));
  text->setAttributes(attributes);
  text->setAlignmentMode(TextLayer::Alignment::Center);
  const QSizeF size = text->preferredSize();
  text->setFrame(QRectF(center - QPointF(size.width() / 2, size.height() / 2), size));
  text->display();
  return text;
}

// The outline elements a text hands to the paint engine when drawn onto a device of `size`, after
// `setUp` placed (or clipped) the painter.
qint64 outlineDrawn(const TextLayer& text, QSize size, const std::function<void(QPainter&)>& setUp = {}) {
  korva::test::OutlineCountingDevice device(size);
  QPainter painter(&device);
  if (setUp) {
    setUp(painter);
  }
  painter.setTransform(text.transformToSuperlayer(), true);
  text.drawContents(painter);
  painter.end();
  return device.outlineElements();
}

}  // namespace

TEST(LayerDrawingTest, OpacityAppliesToTheLayerAndItsSublayersAsOneGroup) {
  auto root = canvas(40, 10);
  auto group = solid(QRectF(0, 0, 40, 10), Qt::transparent);
  group->addSublayer(solid(QRectF(0, 0, 30, 10), Qt::white));
  group->addSublayer(solid(QRectF(10, 0, 30, 10), Qt::white));
  group->setOpacity(0.5);
  root->addSublayer(group);
  const QImage image = renderToImage(*root, QSize(40, 10), 0.0);
  // The overlap is no more opaque than the rest.
  EXPECT_NEAR(pixel(image, 5, 5).alpha(), 128, 2);
  EXPECT_NEAR(pixel(image, 20, 5).alpha(), 128, 2);
  EXPECT_NEAR(pixel(image, 35, 5).alpha(), 128, 2);
}

TEST(LayerDrawingTest, ShadowFollowsTheDrawingWithOffsetColourAndBlur) {
  auto root = canvas(100, 100);
  auto layer = solid(QRectF(20, 20, 40, 40), Qt::white);
  layer->setShadowColor(QColor(0, 0, 0, 77));
  layer->setShadowOpacity(1.0);
  layer->setShadowOffset(QPointF(4, 4));  // down and to the right
  layer->setShadowRadius(0);
  root->addSublayer(layer);
  QImage image = renderToImage(*root, QSize(100, 100), 0.0);
  EXPECT_EQ(pixel(image, 40, 40), QColor(Qt::white));
  EXPECT_NEAR(pixel(image, 62, 40).alpha(), 77, 2);  // right of the layer, inside the shadow
  EXPECT_NEAR(pixel(image, 40, 62).alpha(), 77, 2);  // below
  EXPECT_EQ(pixel(image, 18, 40).alpha(), 0);        // nothing on the other side
  EXPECT_EQ(pixel(image, 65, 40).alpha(), 0);        // a hard edge without blur

  layer->setShadowOffset(QPointF(0, 0));
  layer->setShadowRadius(6);
  image = renderToImage(*root, QSize(100, 100), 0.0);
  EXPECT_GT(pixel(image, 63, 40).alpha(), 0);  // blurred beyond the edge
  EXPECT_LT(pixel(image, 63, 40).alpha(), 77);
  EXPECT_EQ(pixel(image, 95, 40).alpha(), 0);
}

TEST(LayerDrawingTest, TextIsFilledAndOutlinedByItsAttributes) {
  auto text = TextLayer::create();
  TextAttributes attributes;
  attributes.font = testFont(80);
  attributes.foregroundColor = Qt::white;
  attributes.strokeColor = Qt::black;
  attributes.strokeWidth = -5.0;  // filled and outlined; the outline is 4 units wide
  text->setString("I");
  text->setAttributes(attributes);
  text->setAlignmentMode(TextLayer::Alignment::Center);
  const QSizeF size = text->preferredSize();
  EXPECT_GT(size.width(), 10);
  EXPECT_NEAR(size.height(), 80 * 1.16, 8);  // one line of an 80-unit font
  text->setFrame(QRectF(QPointF(100 - size.width() / 2, 10), size));
  text->display();
  auto root = canvas(200, 120);
  root->addSublayer(text);
  const QImage image = renderToImage(*root, QSize(200, 120), 0.0);
  const int midRow = 10 + static_cast<int>(size.height() / 2);
  EXPECT_EQ(runsAlongRow(image, midRow), (std::vector<QString>{"none", "black", "white", "black", "none"}));
  // Centred: the stem's middle sits at x = 100.
  const QRect box = opaqueBox(image);
  EXPECT_NEAR(box.center().x(), 100, 3);

  // A positive width outlines without filling.
  attributes.strokeWidth = 5.0;
  text->setAttributes(attributes);
  const QImage outlined = renderToImage(*root, QSize(200, 120), 0.0);
  EXPECT_EQ(runsAlongRow(outlined, midRow), (std::vector<QString>{"none", "black", "none", "black", "none"}));
}

TEST(LayerDrawingTest, ATextFarWiderThanTheDeviceHandsOverOnlyTheGlyphsThatCanShow) {
  // The rasteriser's cost grows faster than the width of what it is given: 1,000 glyphs (some 70 times
  // the device's width) must cost no more than the few that reach into the device.
  const QSize device(300, 100);
  const QPointF center(150, 50);
  const auto one = rowOfW(1, center);
  const qint64 glyph = outlineDrawn(*one, device);  // filled and outlined
  ASSERT_GT(glyph, 0);
  const auto longRow = rowOfW(1000, center);
  const double advance = longRow->preferredSize().width() / 1000;
  // The glyphs that reach into the device, with one more at each side for the outline and antialiasing.
  const qint64 showing = static_cast<qint64>(std::ceil(device.width() / advance)) + 2;
  EXPECT_LE(outlineDrawn(*longRow, device), showing * glyph);
  // A clip narrows it further.
  EXPECT_LE(
      outlineDrawn(*longRow, device, [](QPainter& painter) { painter.setClipRect(QRect(140, 0, 20, 100)); }),
      3 * glyph);
  // Nothing of it can show: nothing is handed over.
  EXPECT_EQ(outlineDrawn(*longRow, device, [](QPainter& painter) { painter.translate(0, 200); }), 0);
  // Shown small enough to fit, every glyph is drawn.
  EXPECT_EQ(outlineDrawn(*longRow, device,
                         [&](QPainter& painter) {
                           painter.translate(center);
                           painter.scale(0.01, 0.01);
                           painter.translate(-center);
                         }),
            1000 * glyph);
}

TEST(LayerDrawingTest, GlyphsLeftOutOfADrawingChangeNoPixelOfIt) {
  // A row of 60 "W" drawn onto a device that shows part of it, and onto one where all of it shows:
  // the part is the same to the last bit, filled or outlined, moved, scaled, turned or clipped.
  struct Case {
    const char* name;
    double strokeWidth;
    QTransform place;
    QRect clip;  // in device pixels; empty: none
  };
  const Case cases[] = {
      {"filled", 0.0, QTransform(), {}},
      {"filled and outlined", -3.0, QTransform::fromTranslate(0.37, 0.61), {}},
      {"outlined", 4.0, QTransform::fromScale(0.73, 0.73) * QTransform::fromTranslate(31.3, 17.8), {}},
      {"turned", -3.0, QTransform().translate(100, 60).rotate(7).translate(-100, -60), {}},
      {"clipped", -3.0, QTransform(), QRect(50, 10, 61, 80)},
  };
  const QSize size(200, 120);
  const QPoint whole(600, 200);  // where the small device lies on the large one
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = canvas(200, 120);
    root->addSublayer(rowOfW(60, QPointF(100.3, 60.2), c.strokeWidth));
    const auto draw = [&](QSize deviceSize, QPoint offset) {
      QImage image(deviceSize, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      if (!c.clip.isEmpty()) {
        painter.setClipRect(c.clip.translated(offset));
      }
      painter.setTransform(c.place * QTransform::fromTranslate(offset.x(), offset.y()));
      render(painter, *root, 0.0);
      painter.end();
      return image;
    };
    const QImage part = draw(size, QPoint());
    const QImage all = draw(QSize(1400, 520), whole);
    ASSERT_GT(opaqueBox(part).width(), 50);
    // The outermost pixels aside: where an outline crosses the device's edge, the rasteriser itself
    // draws it a little differently on devices of other sizes, whatever it is given.
    const QRect inner = QRect(QPoint(), size).adjusted(2, 2, -2, -2);
    EXPECT_EQ(part.copy(inner), all.copy(inner.translated(whole)));
  }
}

TEST(LayerDrawingTest, TextSizeFollowsFractionalFontSizesExactly) {
  TextAttributes small;
  small.font = testFont(33.6);
  TextAttributes large = small;
  large.font = testFont(67.2);
  const QSizeF a = measureText("Caption", small);
  const QSizeF b = measureText("Caption", large);
  EXPECT_NEAR(b.width() / a.width(), 2.0, 0.02);
  EXPECT_NEAR(b.height() / a.height(), 2.0, 0.02);
  EXPECT_EQ(measureText("", small), QSizeF(0, 0));
  EXPECT_NEAR(measureText("A\nB", small).height(), 2 * a.height(), 0.01);
}

TEST(LayerDrawingTest, ShapeLayerFillsAndStrokesItsDashedPath) {
  auto root = canvas(200, 100);
  auto box = ShapeLayer::create();
  box->setFrame(QRectF(50, 30, 100, 40));
  QPainterPath path;
  path.addRect(QRectF(0, 0, 100, 40));
  box->setPath(path);
  box->setFillColor(QColor(0, 0, 0, 77));
  box->setStrokeColor(Qt::white);
  box->setLineWidth(3.0);
  box->setLineDashPattern({12, 8});
  root->addSublayer(box);
  const QImage image = renderToImage(*root, QSize(200, 100), 0.0);
  EXPECT_NEAR(pixel(image, 100, 50).alpha(), 77, 2);   // fill
  EXPECT_EQ(pixel(image, 56, 30), QColor(Qt::white));  // first dash along the top edge
  EXPECT_EQ(pixel(image, 66, 29).alpha(), 0);          // the gap after it
  EXPECT_EQ(pixel(image, 75, 30), QColor(Qt::white));  // the next dash
}

TEST(LayerDrawingTest, GradientAndImageContentsCoverTheBounds) {
  auto root = canvas(100, 100);
  auto gradient = GradientLayer::create();
  gradient->setFrame(QRectF(0, 0, 100, 50));
  gradient->setColors({Qt::red, Qt::blue});
  root->addSublayer(gradient);
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.fill(Qt::green);
  auto image = Layer::create();
  image->setFrame(QRectF(0, 50, 100, 50));
  image->setContents(picture);
  root->addSublayer(image);
  const QImage out = renderToImage(*root, QSize(100, 100), 0.0);
  EXPECT_GT(pixel(out, 50, 1).red(), 240);
  EXPECT_GT(pixel(out, 50, 48).blue(), 240);
  EXPECT_EQ(pixel(out, 50, 75), QColor(Qt::green));
  EXPECT_EQ(pixel(out, 99, 99), QColor(Qt::green));
}

// On a dense screen a faded or shadowed layer is drawn at the screen's own resolution, in place.
TEST(LayerDrawingTest, GroupedLayersKeepTheDevicePixelDensity) {
  auto root = canvas(50, 50);
  auto layer = solid(QRectF(10.5, 10.5, 20, 20), Qt::white);
  layer->setOpacity(0.5);
  root->addSublayer(layer);
  QImage dense(100, 100, QImage::Format_ARGB32_Premultiplied);
  dense.setDevicePixelRatio(2.0);
  dense.fill(Qt::transparent);
  QPainter painter(&dense);
  render(painter, *root, 0.0);
  painter.end();
  // The half-unit offset lands on whole pixels at density 2: sharp edges at 21 and 61.
  EXPECT_EQ(opaqueBox(dense, 100), QRect(21, 21, 40, 40));
  EXPECT_EQ(pixel(dense, 20, 30).alpha(), 0);
  EXPECT_NEAR(pixel(dense, 21, 30).alpha(), 128, 2);
}

// Export renders frames of one tree on several threads at once.
TEST(LayerDrawingTest, OneTreeRendersTheSameOnManyThreads) {
  auto root = canvas(160, 90);
  auto text = TextLayer::create();
  TextAttributes attributes;
  attributes.font = testFont(30);
  attributes.foregroundColor = Qt::yellow;
  attributes.strokeWidth = -3;
  text->setString("Hello");
  text->setAttributes(attributes);
  text->setFrame(QRectF(QPointF(10, 10), text->preferredSize()));
  text->setShadowOpacity(1.0);
  text->setShadowRadius(2.0);
  text->setShadowColor(QColor(0, 0, 0, 128));
  text->setShadowOffset(QPointF(0, 0));
  text->setOpacity(0.7);
  root->addSublayer(text);
  const QImage expected = renderToImage(*root, QSize(160, 90), 0.0);
  std::vector<std::future<QImage>> renders;
  for (int i = 0; i < 6; ++i) {
    renders.push_back(
        std::async(std::launch::async, [&root] { return renderToImage(*root, QSize(160, 90), 0.0); }));
  }
  for (auto& r : renders) {
    EXPECT_EQ(r.get(), expected);
  }
}
