#include "tests/ui/UiTestHelpers.h"
#include "ui/views/ImageResize.h"
#include "ui/views/QuartzUtilities.h"
#include "ui/views/VQAspectFillImageView.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace korva::test::ui;

namespace {

// A 400 x 300 image in four vertical colour bands of 100 and three horizontal bands of 100
// (blue channel), so any crop can be read back from its corners.
QImage bandedImage() {
  QImage image(400, 300, QImage::Format_ARGB32);
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      image.setPixel(x, y, qRgb(60 * (x / 100) + 20, 0, 80 * (y / 100) + 20));
    }
  }
  return image;
}

TEST(VQAspectFillImageView, CropsTheCentreToTheViewsProportions) {
  EXPECT_EQ(VQAspectFillImageView::fillSourceRect(QSizeF(400, 300), QSizeF(100, 100)),
            QRectF(50, 0, 300, 300));
  EXPECT_EQ(VQAspectFillImageView::fillSourceRect(QSizeF(400, 300), QSizeF(200, 50)),
            QRectF(0, 100, 400, 100));

  VQAspectFillImageView view;
  view.resize(100, 100);
  view.show();
  view.setImage(bandedImage());
  QImage shown = view.image();
  ASSERT_EQ(shown.size(), QSize(100, 100));
  // Central 300 x 300: left edge from band 0 (x 50...100), right edge from band 3.
  EXPECT_EQ(qRed(shown.pixel(2, 50)), 20);
  EXPECT_EQ(qRed(shown.pixel(97, 50)), 200);
  EXPECT_EQ(qBlue(shown.pixel(50, 2)), 20);
  EXPECT_EQ(qBlue(shown.pixel(50, 97)), 180);
  saveForReview(&view, "aspect-fill-square");

  view.resize(200, 50);
  shown = view.image();
  ASSERT_EQ(shown.size(), QSize(200, 50));
  // Central 400 x 100 band: all four colour bands, only the middle row band.
  EXPECT_EQ(qRed(shown.pixel(2, 25)), 20);
  EXPECT_EQ(qRed(shown.pixel(197, 25)), 200);
  EXPECT_EQ(qBlue(shown.pixel(100, 2)), 100);
  EXPECT_EQ(qBlue(shown.pixel(100, 47)), 100);
}

TEST(VQAspectFillImageView, MatchingProportionsShowTheImageItselfAndNullClears) {
  VQAspectFillImageView view;
  view.resize(200, 150);
  view.show();
  const QImage image = bandedImage();
  view.setImage(image);
  EXPECT_EQ(view.image(), image);
  view.resize(150, 150);
  EXPECT_EQ(view.image().size(), QSize(150, 150));
  EXPECT_EQ(view.originalImage(), image);
  view.setImage(QImage());
  EXPECT_TRUE(view.image().isNull());
  EXPECT_TRUE(view.originalImage().isNull());
}

TEST(QuartzUtilities, PathsComeBackClosedOnce) {
  EXPECT_FALSE(QuartzUtilities::createQuartzPath(QPainterPath()).has_value());

  QPainterPath open;
  open.moveTo(0, 0);
  open.lineTo(10, 0);
  open.lineTo(10, 10);
  const auto triangle = QuartzUtilities::createQuartzPath(open);
  ASSERT_TRUE(triangle.has_value());
  ASSERT_EQ(triangle->elementCount(), 4);
  EXPECT_EQ(QPointF(triangle->elementAt(3)), QPointF(0, 0));

  QPainterPath closed = open;
  closed.closeSubpath();
  EXPECT_EQ(QuartzUtilities::createQuartzPath(closed)->elementCount(), closed.elementCount());

  QPainterPath curve;
  curve.moveTo(0, 0);
  curve.cubicTo(5, 10, 15, 10, 20, 0);
  const auto closedCurve = QuartzUtilities::createQuartzPath(curve);
  ASSERT_TRUE(closedCurve.has_value());
  EXPECT_EQ(QPointF(closedCurve->elementAt(closedCurve->elementCount() - 1)), QPointF(0, 0));
  EXPECT_EQ(closedCurve->elementAt(1).type, QPainterPath::CurveToElement);
}

TEST(ImageResize, SqueezesToTheRequestedSize) {
  QImage image(100, 50, QImage::Format_ARGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, 50, 50, Qt::red);
  const QImage resized = ImageResize::imageResizedTo(image, QSize(50, 50));
  ASSERT_EQ(resized.size(), QSize(50, 50));
  EXPECT_PRED3(near, resized.pixelColor(5, 25), QColor(Qt::red), 3);
  EXPECT_PRED3(near, resized.pixelColor(45, 25), QColor(Qt::blue), 3);
  EXPECT_TRUE(ImageResize::imageResizedTo(image, QSize(0, 10)).isNull());
}

}  // namespace
