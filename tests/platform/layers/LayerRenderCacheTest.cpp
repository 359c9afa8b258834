// Drawing through kept pictures: the same picture as drawing the tree afresh, at every moment of its
// animations, with each picture made once and made again only when the layer's place on the device
// needs it.
#include "tests/platform/layers/LayerTestHelpers.h"

#include "platform/layers/BasicAnimation.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>

using namespace layers_test;

namespace {

std::shared_ptr<BasicAnimation> animation(const QString& keyPath, double from, double to, double begin) {
  auto a = BasicAnimation::withKeyPath(keyPath);
  a->setFromValue(from);
  a->setToValue(to);
  a->setBeginTime(begin);
  a->setDuration(1.0);
  return a;
}

// A caption-like text with a shadow at `center`, outlined, with its own entry animations.
std::shared_ptr<TextLayer> caption(const QString& string, const QPointF& center) {
  auto text = TextLayer::create();
  TextAttributes attributes;
  attributes.font = testFont(28);
  attributes.foregroundColor = Qt::white;
  attributes.strokeColor = Qt::black;
  attributes.strokeWidth = -4;
  text->setString(string);
  text->setAttributes(attributes);
  text->setAlignmentMode(TextLayer::Alignment::Center);
  const QSizeF size = text->preferredSize();
  text->setFrame(QRectF(center - QPointF(size.width() / 2, size.height() / 2), size));
  text->setShadowColor(QColor(0, 0, 0, 200));
  text->setShadowOpacity(1.0);
  text->setShadowOffset(QPointF(4, 4));
  text->setShadowRadius(4);
  return text;
}

struct Tree {
  std::shared_ptr<Layer> root;
  std::shared_ptr<TextLayer> fading;
  std::shared_ptr<TextLayer> dropping;
  std::shared_ptr<TextLayer> growing;
  std::shared_ptr<ShapeLayer> box;
};

// Movie-sized overlay (320 x 180) drawn onto a preview of another size, as the editor lays it.
Tree makeTree() {
  Tree tree;
  tree.root = canvas(320, 180);
  tree.root->setMasksToBounds(true);
  tree.fading = caption("Fade", QPointF(80.3, 40.6));
  // Held invisible until it comes in.
  auto fadeIn = animation("opacity", 0, 1, 1.0);
  fadeIn->setFillMode(FillMode::Backwards);
  tree.fading->addAnimation(*fadeIn, "inAnimation");
  tree.dropping = caption("Drop", QPointF(240, 40));
  tree.dropping->addAnimation(*animation("transform.translation.y", -35, 0, 1.0), "inAnimation");
  tree.dropping->addAnimation(*animation("opacity", 0, 1, 1.0), "fadeIn");
  tree.growing = caption("Grow", QPointF(160, 130));
  tree.growing->addAnimation(*animation("transform.scale", 0.2, 1, 1.0), "inAnimation");
  // The selected one stands in a dashed box that does not move while its text does.
  tree.box = ShapeLayer::create();
  tree.box->setFrame(tree.growing->frame());
  tree.box->setLineWidth(3);
  tree.box->setStrokeColor(Qt::white);
  tree.box->setFillColor(QColor(0, 0, 0, 77));
  tree.box->setLineDashPattern({12, 8});
  QPainterPath path;
  path.addRect(tree.box->bounds().adjusted(-40, -20, 40, 20));
  tree.box->setPath(path);
  tree.growing->setFrame(QRectF(QPointF(0, 0), tree.growing->frame().size()));
  tree.box->addSublayer(tree.growing);
  tree.root->addSublayer(tree.fading);
  tree.root->addSublayer(tree.dropping);
  tree.root->addSublayer(tree.box);
  // A still, half-transparent image over everything, as a watermark lies.
  auto mark = Layer::create();
  mark->setFrame(QRectF(0, 0, 320, 180));
  auto image = Layer::create();
  QImage pixels(64, 32, QImage::Format_ARGB32_Premultiplied);
  pixels.fill(QColor(255, 255, 255, 128));
  image->setContents(pixels);
  image->setFrame(QRectF(250, 140, 64, 32));
  mark->addSublayer(image);
  tree.root->addSublayer(mark);
  return tree;
}

// The tree laid onto `size` pixels of a grey picture (scaled as the preview scales it).
QImage draw(const Layer& root, const QSize& size, double time, RenderCache* cache, double ratio = 1.0) {
  QImage image(size, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(90, 120, 150));
  QPainter painter(&image);
  const QSizeF logical = QSizeF(size) / ratio;
  painter.scale(logical.width() / root.bounds().width(), logical.height() / root.bounds().height());
  if (cache) {
    render(painter, root, time, *cache);
  } else {
    render(painter, root, time);
  }
  painter.end();
  return image;
}

struct Difference {
  double mean = 0;  // mean absolute difference of a channel over what the overlay covers in either picture
  int largest = 0;
};

Difference compare(const QImage& a, const QImage& b) {
  const QRgb background = QColor(90, 120, 150).rgb();
  Difference d;
  double sum = 0;
  int covered = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (p == background && q == background) continue;
      ++covered;
      for (const int delta : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
        sum += std::abs(delta);
        d.largest = std::max(d.largest, std::abs(delta));
      }
    }
  }
  d.mean = covered > 0 ? sum / (3.0 * covered) : 0.0;
  return d;
}

}  // namespace

TEST(LayerRenderCacheTest, KeptPicturesShowWhatAFreshDrawingShowsAtEveryMoment) {
  const Tree tree = makeTree();
  for (const double ratio : {1.0, 2.0}) {
    RenderCache cache;
    const QSize size = QSize(480, 270) * ratio;
    // Before, during and after the entry animations (fade, drop, grow).
    for (const double t : {0.5, 1.25, 1.5, 1.9, 2.5, 3.0}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", time " << t);
      const QImage fresh = draw(*tree.root, size, t, nullptr, ratio);
      const QImage kept = draw(*tree.root, size, t, &cache, ratio);
      const Difference d = compare(fresh, kept);
      const bool still = t < 1.0 || t > 2.0;
      if (still) {
        // Made where it is shown, to the same fraction of a pixel: alike but for rounding.
        EXPECT_LE(d.largest, 3);
      } else {
        // Moving or growing, a picture is placed on whole pixels or resampled: alike to the eye (a
        // caption left where it rests, without the moment's values, differs by 10 and more).
        EXPECT_LT(d.mean, 3.0);
      }
    }
  }
}

TEST(LayerRenderCacheTest, PicturesAreMadeOnceAndAgainOnlyWhenTheDevicePlaceNeedsIt) {
  const Tree tree = makeTree();
  RenderCache cache;
  const QSize size(480, 270);
  draw(*tree.root, size, 0.0, &cache);
  const std::size_t first = cache.picturesMade();
  EXPECT_GT(first, 0U);
  // Every frame of the animations and after: nothing is made again, not even for the caption that
  // was invisible at first.
  EXPECT_EQ(pixel(draw(*tree.root, size, 0.0, nullptr), 120, 61), QColor(90, 120, 150));
  for (int frame = 0; frame <= 180; ++frame) draw(*tree.root, size, frame / 60.0, &cache);
  EXPECT_EQ(cache.picturesMade(), first);

  // Moved by whole device pixels (2 units at 1.5 pixels a unit = 3 pixels): laid down elsewhere, not remade.
  tree.fading->setPosition(tree.fading->position() + QPointF(2, 0));
  QImage kept = draw(*tree.root, size, 3.0, &cache);
  EXPECT_EQ(cache.picturesMade(), first);
  EXPECT_LE(compare(kept, draw(*tree.root, size, 3.0, nullptr)).largest, 3);

  // Moved within a pixel (a drag): that caption alone is made again, at its new place.
  tree.fading->setPosition(tree.fading->position() + QPointF(0.3, 0.1));
  kept = draw(*tree.root, size, 3.0, &cache);
  EXPECT_EQ(cache.picturesMade(), first + 1);
  EXPECT_LE(compare(kept, draw(*tree.root, size, 3.0, nullptr)).largest, 3);

  // Another size (the window was resized): everything is made again, once.
  const std::size_t beforeResize = cache.picturesMade();
  kept = draw(*tree.root, QSize(640, 360), 3.0, &cache);
  draw(*tree.root, QSize(640, 360), 3.1, &cache);
  EXPECT_EQ(cache.picturesMade(), beforeResize + first);
  EXPECT_LE(compare(kept, draw(*tree.root, QSize(640, 360), 3.0, nullptr)).largest, 3);
}

TEST(LayerRenderCacheTest, ALongTextIsKeptOnlyAsFarAsItShows) {
  // 300 "W", some 25 times as wide as the picture, in its selection box, as the editor shows a caption
  // at the length cap: still, then dropping, sliding in and growing.
  struct Case {
    const char* name;
    const char* keyPath;
    double from;
    double to;
  };
  const Case cases[] = {
      {"still", "opacity", 1, 1},
      {"dropping", "transform.translation.y", -35, 0},
      {"sliding in", "transform.translation.x", -500, 0},
      {"growing", "transform.scale", 0, 1},
  };
  const QSize size(480, 270);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = canvas(320, 180);
    root->setMasksToBounds(true);
    auto text = caption(QString(300, QLatin1Char('W')), QPointF(160.3, 90.6));
    text->addAnimation(*animation(c.keyPath, c.from, c.to, 1.0), "inAnimation");
    auto box = ShapeLayer::create();
    box->setFrame(text->frame());
    box->setLineWidth(3);
    box->setStrokeColor(Qt::white);
    box->setFillColor(QColor(0, 0, 0, 77));
    box->setLineDashPattern({12, 8});
    QPainterPath path;
    path.addRect(box->bounds().adjusted(-40, -20, 40, 20));
    box->setPath(path);
    text->setFrame(QRectF(QPointF(0, 0), text->frame().size()));
    text->display();
    box->addSublayer(text);
    root->addSublayer(box);
    // Pictures of all of it would hold over two million pixels.
    const std::size_t devicePixels = static_cast<std::size_t>(size.width() * size.height());
    RenderCache cache;
    for (const double t : {0.0, 1.0, 1.1, 1.3, 1.6, 1.9, 2.0, 2.5}) {
      SCOPED_TRACE(testing::Message() << "time " << t);
      const QImage fresh = draw(*root, size, t, nullptr);
      const QImage kept = draw(*root, size, t, &cache);
      EXPECT_LE(cache.pixelCount(), devicePixels);
      const Difference d = compare(fresh, kept);
      if (t < 1.0 || t >= 2.0) {
        EXPECT_LE(d.largest, 3);
      } else {
        EXPECT_LT(d.mean, 3.0);
      }
    }
    // At rest it is made once.
    const std::size_t made = cache.picturesMade();
    for (int frame = 0; frame < 30; ++frame) draw(*root, size, 2.5 + frame / 60.0, &cache);
    EXPECT_EQ(cache.picturesMade(), made);
  }
}

TEST(LayerRenderCacheTest, PicturesGoWithTheirLayers) {
  RenderCache cache;
  {
    const Tree tree = makeTree();
    draw(*tree.root, QSize(320, 180), 3.0, &cache);
    EXPECT_GT(cache.pictureCount(), 0U);
  }
  // A new tree in place of the old one: only its own pictures are held.
  auto root = canvas(320, 180);
  root->addSublayer(solid(QRectF(10, 10, 20, 20), Qt::white));
  draw(*root, QSize(320, 180), 0.0, &cache);
  EXPECT_EQ(cache.pictureCount(), 1U);
  cache.clear();
  EXPECT_EQ(cache.pictureCount(), 0U);
  // A layer no shared pointer owns is drawn all the same, without a kept picture.
  Layer plain;
  plain.setFrame(QRectF(0, 0, 20, 20));
  plain.setBackgroundColor(Qt::white);
  QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  render(painter, plain, 0.0, cache);
  painter.end();
  EXPECT_EQ(pixel(image, 10, 10), QColor(Qt::white));
  EXPECT_EQ(cache.pictureCount(), 0U);
}
