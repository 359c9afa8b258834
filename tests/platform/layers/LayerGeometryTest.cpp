// Where layers land: frames, anchors, transforms, z-order, masks and coordinate conversion.
#include "tests/platform/layers/LayerTestHelpers.h"

#include <gtest/gtest.h>

#include <QtMath>

using namespace layers_test;

TEST(LayerGeometryTest, TransformTurnsAboutTheAnchorPoint) {
  struct Case {
    const char* what;
    QPointF anchor;
    QTransform transform;
    QRect expected;
  } cases[] = {
      {"identity", {0.5, 0.5}, QTransform(), QRect(80, 90, 40, 20)},
      {"scale 2 about the centre", {0.5, 0.5}, QTransform::fromScale(2, 2), QRect(60, 80, 80, 40)},
      {"scale 2 about the top left", {0.0, 0.0}, QTransform::fromScale(2, 2), QRect(100, 100, 80, 40)},
      {"quarter turn about the centre", {0.5, 0.5}, QTransform().rotate(90), QRect(90, 80, 20, 40)},
      {"translation", {0.5, 0.5}, QTransform::fromTranslate(10, -5), QRect(90, 85, 40, 20)},
  };
  for (const Case& c : cases) {
    auto root = canvas();
    auto layer = Layer::create();
    layer->setBounds(QRectF(0, 0, 40, 20));
    layer->setAnchorPoint(c.anchor);
    layer->setPosition(QPointF(100, 100));
    layer->setTransform(c.transform);
    layer->setBackgroundColor(Qt::white);
    root->addSublayer(layer);
    EXPECT_EQ(opaqueBox(renderToImage(*root, QSize(200, 200), 0.0)), c.expected) << c.what;
    EXPECT_EQ(layer->frame().toAlignedRect(), c.expected) << c.what;
  }
}

TEST(LayerGeometryTest, SublayersPaintInZOrderThenTreeOrder) {
  auto root = canvas(30, 10);
  auto red = solid(QRectF(0, 0, 20, 10), Qt::red);
  auto green = solid(QRectF(10, 0, 20, 10), Qt::green);
  auto blue = solid(QRectF(5, 0, 10, 10), Qt::blue);
  red->setZPosition(2);
  green->setZPosition(1);
  blue->setZPosition(1);  // same z as green, added after it: above it
  root->addSublayer(red);
  root->addSublayer(green);
  root->addSublayer(blue);
  const QImage image = renderToImage(*root, QSize(30, 10), 0.0);
  EXPECT_EQ(pixel(image, 2, 5), QColor(Qt::red));
  EXPECT_EQ(pixel(image, 12, 5), QColor(Qt::red));  // red on top of everything
  EXPECT_EQ(pixel(image, 25, 5), QColor(Qt::green));
  red->setHidden(true);
  const QImage without = renderToImage(*root, QSize(30, 10), 0.0);
  EXPECT_EQ(pixel(without, 12, 5), QColor(Qt::blue));  // blue over green where they overlap
  EXPECT_EQ(pixel(without, 2, 5).alpha(), 0);
}

// The preview lays an overlay built in video pixels over a smaller picture: scale first, then frame.
TEST(LayerGeometryTest, ScaleThenFrameKeepsTheInnerCoordinateSpace) {
  auto view = canvas(400, 300);
  auto overlay = Layer::create();
  overlay->setBounds(QRectF(0, 0, 640, 360));
  overlay->setTransform(QTransform::fromScale(0.5, 0.5));
  overlay->setFrame(QRectF(40, 30, 320, 180));
  EXPECT_EQ(overlay->bounds(), QRectF(0, 0, 640, 360));
  EXPECT_EQ(overlay->frame(), QRectF(40, 30, 320, 180));
  auto caption = solid(QRectF(600, 340, 40, 20), Qt::white);
  overlay->addSublayer(caption);
  view->addSublayer(overlay);

  EXPECT_EQ(opaqueBox(renderToImage(*view, QSize(400, 300), 0.0)), QRect(340, 200, 20, 10));
  EXPECT_EQ(view->convertRect(caption->frame(), overlay.get()), QRectF(340, 200, 20, 10));
  EXPECT_EQ(overlay->convertPoint(QPointF(340, 200), view.get()), QPointF(600, 340));
  EXPECT_EQ(caption->convertPoint(QPointF(340, 200), nullptr), QPointF(0, 0));
}

TEST(LayerGeometryTest, MasksToBoundsClipsSublayersAndRoundsCorners) {
  auto root = canvas(100, 100);
  auto box = solid(QRectF(20, 20, 40, 40), Qt::transparent);
  box->addSublayer(solid(QRectF(-20, -20, 200, 200), Qt::yellow));
  root->addSublayer(box);
  EXPECT_EQ(opaqueBox(renderToImage(*root, QSize(100, 100), 0.0)), QRect(0, 0, 100, 100));
  box->setMasksToBounds(true);
  box->setCornerRadius(10);
  const QImage clipped = renderToImage(*root, QSize(100, 100), 0.0);
  EXPECT_EQ(opaqueBox(clipped), QRect(20, 20, 40, 40));
  EXPECT_EQ(pixel(clipped, 21, 21).alpha(), 0);  // cut off by the rounded corner
  EXPECT_EQ(pixel(clipped, 40, 40), QColor(Qt::yellow));
}

TEST(LayerGeometryTest, TreeChangesKeepParentsStraight) {
  auto a = Layer::create();
  auto b = Layer::create();
  auto child = Layer::create();
  a->addSublayer(child);
  b->addSublayer(child);  // moves
  EXPECT_TRUE(a->sublayers().empty());
  EXPECT_EQ(child->superlayer(), b.get());
  child->addSublayer(b);  // would make a cycle: refused
  EXPECT_TRUE(child->sublayers().empty());
  b.reset();  // the parent goes; the child held elsewhere forgets it
  EXPECT_EQ(child->superlayer(), nullptr);
  child->removeFromSuperlayer();
}
