#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/palette/KORVAColors.h"
#include "ui/titlebar/VQTitleBarButton.h"
#include "ui/titlebar/VQTitleBarButtonsContainer.h"
#include "ui/titlebar/VQTitleBarView.h"
#include "ui/titlebar/VQTitleBarViewController.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

using namespace korva::test::ui;

namespace {

// Implements only the close operation, as some owners do.
struct CloseOnlyDelegate : VQTitleBarViewDelegate {
  int closes = 0;
  QWidget* lastView = nullptr;
  void titleBarViewCloseButtonClicked(QWidget* view) override {
    ++closes;
    lastView = view;
  }
};

struct FullDelegate : CloseOnlyDelegate {
  int minimizes = 0;
  int maximizes = 0;
  bool activeWhenTold = true;
  VQTitleBarViewController* controller = nullptr;
  void titleBarViewMinimizeButtonClicked(QWidget*) override {
    ++minimizes;
    activeWhenTold = controller->minimizeButton()->isActive();
  }
  void titleBarViewMaximizeButtonClicked(QWidget*) override { ++maximizes; }
};

struct TitleBarWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VQTitleBarViewController controller;
  explicit TitleBarWindow(VQTitleBarViewDelegate* delegate) {
    window->resize(400, 200);
    controller.setDelegate(delegate);
    controller.view()->setParent(window.get());
    controller.view()->show();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
    // Bring the pointer to a known place: over the group, then away from it.
    EXPECT_TRUE(hover(controller.closeButton()));
    EXPECT_TRUE(unhover(controller.view()));
  }
  QColor centreOf(VQTitleBarButton* b) const { return render(b).pixelColor(b->width() / 2, 1); }
  QImage look(VQTitleBarButton* b) const { return render(b); }
};

QColor discAt(VQTitleBarButton* b) {
  // A point on the disc away from any symbol: near the top, inside the 1-point ring.
  return render(b).pixelColor(b->width() / 2, 2);
}

TEST(VQTitleBar, GreyUntilTheGroupIsHovered) {
  CloseOnlyDelegate delegate;
  TitleBarWindow w(&delegate);
  const QColor inactiveDisc = QColor::fromRgbF(0.55f, 0.55f, 0.57f);
  const QColor inactiveRing = QColor::fromRgbF(0.44f, 0.44f, 0.46f);
  for (VQTitleBarButton* b :
       {w.controller.closeButton(), w.controller.minimizeButton(), w.controller.maximizeButton()}) {
    EXPECT_FALSE(b->isActive());
    EXPECT_PRED3(near, discAt(b), inactiveDisc, 3);
    EXPECT_PRED3(near, render(b).pixelColor(b->width() / 2, 0), inactiveRing, 25);  // antialiased ring
    // No symbol: the centre is disc colour too.
    EXPECT_PRED3(near, render(b).pixelColor(b->width() / 2, b->height() / 2), inactiveDisc, 3);
  }
  saveForReview(w.controller.view(), "titlebar-inactive");

  ASSERT_TRUE(hover(w.controller.minimizeButton()));
  EXPECT_TRUE(w.controller.closeButton()->isActive());
  EXPECT_PRED3(near, discAt(w.controller.closeButton()), KORVAColors::KORVARedColor(), 3);
  EXPECT_PRED3(near, discAt(w.controller.minimizeButton()), KORVAColors::KORVAYellowColor(), 3);
  EXPECT_PRED3(near, discAt(w.controller.maximizeButton()), KORVAColors::KORVAGreenColor(), 3);
  // Each symbol puts dark icon-colour ink inside the disc.
  for (VQTitleBarButton* b :
       {w.controller.closeButton(), w.controller.minimizeButton(), w.controller.maximizeButton()}) {
    const QImage image = render(b);
    int ink = 0;
    for (int y = 3; y < b->height() - 3; ++y) {
      for (int x = 3; x < b->width() - 3; ++x) {
        ink += qGray(image.pixel(x, y)) < 90 ? 1 : 0;
      }
    }
    EXPECT_GE(ink, 6) << b->icon();
  }
  saveForReview(w.controller.view(), "titlebar-active");

  // Moving between the buttons keeps the group active; leaving makes it grey again.
  ASSERT_TRUE(hover(w.controller.closeButton()));
  EXPECT_TRUE(w.controller.maximizeButton()->isActive());
  ASSERT_TRUE(unhover(w.controller.view()));
  EXPECT_FALSE(w.controller.maximizeButton()->isActive());
  EXPECT_PRED3(near, discAt(w.controller.closeButton()), inactiveDisc, 3);
}

TEST(VQTitleBar, DisabledMaximiseStaysGreyAndDoesNothing) {
  FullDelegate delegate;
  TitleBarWindow w(&delegate);
  delegate.controller = &w.controller;
  w.controller.setMaximizeButtonEnabled(false);
  ASSERT_TRUE(hover(w.controller.closeButton()));
  EXPECT_PRED3(near, discAt(w.controller.closeButton()), KORVAColors::KORVARedColor(), 3);
  EXPECT_PRED3(near, discAt(w.controller.minimizeButton()), KORVAColors::KORVAYellowColor(), 3);
  VQTitleBarButton* max = w.controller.maximizeButton();
  EXPECT_PRED3(near, discAt(max), QColor::fromRgbF(0.55f, 0.55f, 0.57f), 3);
  EXPECT_PRED3(near, render(max).pixelColor(max->width() / 2, max->height() / 2),
               QColor::fromRgbF(0.55f, 0.55f, 0.57f), 3);
  saveForReview(w.controller.view(), "titlebar-maximise-disabled");
  QTest::mouseClick(max, Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(delegate.maximizes, 0);
  EXPECT_TRUE(w.controller.closeButton()->isActive());
}

TEST(VQTitleBar, ClicksReachTheDelegate) {
  FullDelegate delegate;
  TitleBarWindow w(&delegate);
  delegate.controller = &w.controller;
  ASSERT_TRUE(hover(w.controller.minimizeButton()));

  // Pressed and active: the disc takes the darker ring colour.
  QTest::mousePress(w.controller.closeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_PRED3(near, discAt(w.controller.closeButton()), KORVAColors::KORVARedHoveredColor(), 3);
  saveForReview(w.controller.view(), "titlebar-close-pressed");
  // Released outside: nothing reported.
  QTest::mouseRelease(w.controller.closeButton(), Qt::LeftButton, {}, QPoint(40, 6));
  EXPECT_EQ(delegate.closes, 0);
  // Only the left button clicks: a right click closes nothing.
  QTest::mouseClick(w.controller.closeButton(), Qt::RightButton, {}, QPoint(6, 6));
  EXPECT_EQ(delegate.closes, 0);

  QTest::mouseClick(w.controller.closeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(delegate.closes, 1);
  EXPECT_EQ(delegate.lastView, w.controller.view());

  QTest::mouseClick(w.controller.minimizeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(delegate.minimizes, 1);
  EXPECT_FALSE(delegate.activeWhenTold);  // inactive before the delegate hears of it
  ASSERT_TRUE(hover(w.controller.maximizeButton()));
  QTest::mouseClick(w.controller.maximizeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(delegate.maximizes, 1);
  EXPECT_FALSE(w.controller.closeButton()->isActive());
}

TEST(VQTitleBar, DelegateWithOnlyCloseStillDeactivatesOnOtherClicks) {
  CloseOnlyDelegate delegate;
  TitleBarWindow w(&delegate);
  ASSERT_TRUE(hover(w.controller.minimizeButton()));
  QTest::mouseClick(w.controller.minimizeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_FALSE(w.controller.minimizeButton()->isActive());
  ASSERT_TRUE(hover(w.controller.maximizeButton()));
  QTest::mouseClick(w.controller.maximizeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_FALSE(w.controller.maximizeButton()->isActive());
  EXPECT_EQ(delegate.closes, 0);
  QTest::mouseClick(w.controller.closeButton(), Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(delegate.closes, 1);
}

TEST(VQTitleBar, GradientCoversTheBarAfterResizing) {
  CloseOnlyDelegate delegate;
  TitleBarWindow w(&delegate);
  w.window->resize(700, 300);
  QWidget* view = w.controller.view();
  EXPECT_EQ(view->width(), 700);
  const QImage image = render(view);
  const int h = image.height();
  EXPECT_PRED3(near, image.pixelColor(690, 0), QColor(46, 46, 46), 3);
  EXPECT_PRED3(near, image.pixelColor(690, h - 1), QColor(0, 0, 0), 3);
  EXPECT_GT(qGray(image.pixel(690, 2)), qGray(image.pixel(690, h - 3)));
}

TEST(VQTitleBar, ViewOutlivingItsControllerStaysQuiet) {
  auto window = std::make_unique<QWidget>();
  window->resize(300, 100);
  CloseOnlyDelegate delegate;
  auto controller = std::make_unique<VQTitleBarViewController>();
  controller->setDelegate(&delegate);
  controller->view()->setParent(window.get());
  controller->view()->show();
  VQTitleBarButton* close = controller->closeButton();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  controller.reset();
  ASSERT_TRUE(hover(close));
  clickAt(close, QPoint(6, 6));
  EXPECT_EQ(delegate.closes, 0);
}

TEST(VQTitleBar, FlagsSetBeforeTheViewLoadsApply) {
  VQTitleBarViewController controller;
  controller.setCloseButtonEnabled(false);
  controller.setMinimizeButtonEnabled(false);
  controller.view();
  EXPECT_FALSE(controller.closeButton()->clicksEnabled());
  EXPECT_FALSE(controller.minimizeButton()->clicksEnabled());
  EXPECT_TRUE(controller.maximizeButton()->clicksEnabled());
}

}  // namespace
