// Animation timing on a media timeline: fill modes, cuts, groups, pacing and copies.
#include "tests/platform/layers/LayerTestHelpers.h"

#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/MediaTiming.h"
#include "platform/layers/TimingFunction.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace layers_test;

namespace {

std::shared_ptr<BasicAnimation> opacityAnimation(double from, double to, double begin, double duration,
                                                 FillMode fill) {
  auto a = BasicAnimation::withKeyPath("opacity");
  a->setFromValue(from);
  a->setToValue(to);
  a->setBeginTime(begin);
  a->setDuration(duration);
  a->setFillMode(fill);
  a->setRemovedOnCompletion(false);
  return a;
}

}  // namespace

TEST(TimingFunctionTest, NamedCurvesMatchTheirControlPoints) {
  struct Case {
    TimingFunction::Name name;
    double x;
    double y;
  } cases[] = {
      {TimingFunction::Name::Linear, 0.3, 0.3},     {TimingFunction::Name::EaseIn, 0.5, 0.3153},
      {TimingFunction::Name::EaseOut, 0.5, 0.6847}, {TimingFunction::Name::EaseInEaseOut, 0.5, 0.5},
      {TimingFunction::Name::Default, 0.5, 0.8024}, {TimingFunction::Name::EaseIn, 0.0, 0.0},
      {TimingFunction::Name::EaseOut, 1.0, 1.0},    {TimingFunction::Name::EaseIn, 1.7, 1.0},  // clamped
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TimingFunction(c.name).evaluate(c.x), c.y, 2e-3) << static_cast<int>(c.name) << " at " << c.x;
  }
}

// A caption with no animation is an opacity cut of 0.0001 s in and out: hidden before its start,
// shown from its start up to its end, hidden from its end on.
TEST(LayerAnimationTest, OpacityCutShowsTheLayerExactlyBetweenItsTimes) {
  const double cut = 0.0001;
  auto root = canvas(20, 20);
  auto layer = solid(QRectF(0, 0, 20, 20), Qt::red);
  layer->addAnimation(*opacityAnimation(0, 1, kBeginTimeAtZero + 1.0, cut, FillMode::Backwards),
                      "inAnimation");
  layer->addAnimation(*opacityAnimation(1, 0, kBeginTimeAtZero + 3.0 - cut, cut, FillMode::Forwards),
                      "outAnimation");
  root->addSublayer(layer);

  struct Case {
    double t;
    bool shown;
  } cases[] = {{0.0, false},   {0.5, false}, {0.99, false}, {1.001, true}, {2.0, true},
               {2.9998, true}, {3.0, false}, {4.0, false},  {100.0, false}};
  for (const Case& c : cases) {
    const QImage image = renderToImage(*root, QSize(20, 20), c.t);
    EXPECT_EQ(pixel(image, 10, 10).alpha() == 255, c.shown) << "t=" << c.t;
    EXPECT_EQ(pixel(image, 10, 10).alpha() == 0, !c.shown) << "t=" << c.t;
  }
}

TEST(LayerAnimationTest, FillModesDecideWhatShowsOutsideTheActiveTime) {
  struct Case {
    FillMode fill;
    bool removedOnCompletion;
    double t;
    double opacity;
  } cases[] = {
      {FillMode::Backwards, false, 0.0, 0.2},  // before begin: held at the start value
      {FillMode::Removed, false, 0.0, 1.0},    // before begin: the layer's own value
      {FillMode::Forwards, false, 0.0, 1.0},
      {FillMode::Both, false, 0.0, 0.2},
      {FillMode::Backwards, false, 2.5, 0.5},  // halfway
      {FillMode::Forwards, false, 3.0, 0.8},   // at the end: held
      {FillMode::Backwards, false, 3.0, 1.0},  // ended, not held
      {FillMode::Both, false, 9.0, 0.8},
      {FillMode::Forwards, true, 9.0, 1.0},  // taken off on completion: the fill does not matter
  };
  for (const Case& c : cases) {
    auto layer = Layer::create();
    auto fade = opacityAnimation(0.2, 0.8, 2.0, 1.0, c.fill);
    fade->setRemovedOnCompletion(c.removedOnCompletion);
    layer->addAnimation(*fade, "fade");
    EXPECT_NEAR(layer->presentationAt(c.t).opacity, c.opacity, 1e-9)
        << "fill " << static_cast<int>(c.fill) << " t=" << c.t;
  }
}

// The slide-in of a caption: a 0.1 s group holding a 0.2 s slide. The group's end cuts the slide off.
TEST(LayerAnimationTest, GroupEndingBeforeItsChildCutsTheChildOff) {
  auto slide = BasicAnimation::withKeyPath("transform.translation.x");
  slide->setFromValue(35.0);
  slide->setToValue(-35.0);
  slide->setDuration(0.2);
  slide->setBeginTime(kBeginTimeAtZero);
  slide->setFillMode(FillMode::Backwards);
  slide->setTimingFunction(TimingFunction(TimingFunction::Name::EaseOut));
  slide->setRemovedOnCompletion(false);
  auto fadeIn = opacityAnimation(0, 1, kBeginTimeAtZero, 0.05, FillMode::Both);
  fadeIn->setRemovedOnCompletion(true);
  AnimationGroup group;
  group.setAnimations({fadeIn, slide});
  group.setDuration(0.1);
  group.setBeginTime(kBeginTimeAtZero + 1.0);
  group.setFillMode(FillMode::Backwards);
  group.setRemovedOnCompletion(false);

  auto root = canvas(200, 20);
  auto layer = solid(QRectF(90, 0, 20, 20), Qt::green);
  layer->addAnimation(group, "inAnimation");
  root->addSublayer(layer);

  // Before the group: held at its start (transparent, moved right by 35).
  EXPECT_NEAR(layer->presentationAt(0.5).opacity, 0.0, 1e-9);
  EXPECT_NEAR(layer->presentationAt(0.5).translationX, 35.0, 1e-9);
  // Inside: the slide runs on the group's clock, eased out over its own 0.2 s.
  const double eased = TimingFunction(TimingFunction::Name::EaseOut).evaluate(0.05 / 0.2);
  EXPECT_NEAR(layer->presentationAt(1.05).translationX, 35.0 - 70.0 * eased, 1e-6);
  EXPECT_NEAR(layer->presentationAt(1.025).opacity, 0.5, 1e-6);
  // A child's own removal on completion does not count inside a group: the faded-in child holds.
  EXPECT_NEAR(layer->presentationAt(1.07).opacity, 1.0, 1e-9);
  // After the group (the slide alone would still run until 1.2 s): the layer's own place and opacity.
  const QImage after = renderToImage(*root, QSize(200, 20), 1.15);
  EXPECT_EQ(opaqueBox(after), QRect(90, 0, 20, 20));
  // Midway the picture really moved.
  const QImage during = renderToImage(*root, QSize(200, 20), 1.05);
  const int shift = static_cast<int>(std::lround(35.0 - 70.0 * eased));
  EXPECT_EQ(opaqueBox(during, 0).left(), 90 + shift);
}

TEST(LayerAnimationTest, LaterAnimationsOnOneKeyPathWinAndMissingValuesComeFromTheLayer) {
  auto layer = Layer::create();
  layer->setOpacity(0.6);
  auto first = opacityAnimation(0.0, 1.0, 0.0, 1.0, FillMode::Both);
  auto second = BasicAnimation::withKeyPath("opacity");
  second->setFromValue(0.0);  // no toValue: ends at the layer's own 0.6
  second->setBeginTime(0.0);
  second->setDuration(1.0);
  layer->addAnimation(*first, "a");
  layer->addAnimation(*second, "b");
  EXPECT_NEAR(layer->presentationAt(0.5).opacity, 0.3, 1e-9);
  // After the second ended (removed on completion) the first's forward fill shows.
  EXPECT_NEAR(layer->presentationAt(2.0).opacity, 1.0, 1e-9);
  // Replacing under a key keeps one animation per key.
  layer->addAnimation(*first, "b");
  EXPECT_EQ(layer->animationKeys().size(), 2u);
}

TEST(LayerAnimationTest, LayerKeepsItsOwnCopyOfAnAnimation) {
  auto layer = Layer::create();
  auto fade = opacityAnimation(0.0, 1.0, 5.0, 1.0, FillMode::Backwards);
  layer->addAnimation(*fade, "in");
  fade->setBeginTime(0.0);  // changes the caller's object only
  EXPECT_DOUBLE_EQ(layer->animationForKey("in")->beginTime(), 5.0);
  // A copy taken from the layer, changed and added back, replaces it.
  auto copy = layer->animationForKey("in")->clone();
  copy->setBeginTime(7.0);
  layer->removeAllAnimations();
  layer->addAnimation(*copy, "in");
  EXPECT_DOUBLE_EQ(layer->animationForKey("in")->beginTime(), 7.0);
  EXPECT_NEAR(layer->presentationAt(6.0).opacity, 0.0, 1e-9);
}

TEST(LayerAnimationTest, ScaleAnimationScalesAboutTheAnchor) {
  auto root = canvas(100, 100);
  auto layer = solid(QRectF(30, 30, 40, 40), Qt::blue);
  auto grow = BasicAnimation::withKeyPath("transform.scale");
  grow->setFromValue(0.0);
  grow->setToValue(1.0);
  grow->setDuration(1.0);
  grow->setBeginTime(kBeginTimeAtZero);
  grow->setFillMode(FillMode::Backwards);
  grow->setRemovedOnCompletion(false);
  layer->addAnimation(*grow, "in");
  root->addSublayer(layer);
  EXPECT_TRUE(opaqueBox(renderToImage(*root, QSize(100, 100), 0.0)).isNull());  // scaled to nothing
  EXPECT_EQ(opaqueBox(renderToImage(*root, QSize(100, 100), 0.5)), QRect(40, 40, 20, 20));
  EXPECT_EQ(opaqueBox(renderToImage(*root, QSize(100, 100), 2.0)), QRect(30, 30, 40, 40));
}
