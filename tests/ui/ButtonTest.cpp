#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/palette/KORVAColors.h"
#include "ui/views/VQDimmedGlassView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>
#include <vector>

using namespace korva::test::ui;

namespace {

struct CountingDelegate : VQKORVAButtonDelegate {
  int clicks = 0;
  VQKORVAButton* last = nullptr;
  void KORVAButtonClicked(VQKORVAButton* button) override {
    ++clicks;
    last = button;
  }
};

// A shown window with a margin around one button, so the pointer can leave it.
struct ButtonWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VQKORVAButton* button;
  CountingDelegate delegate;

  explicit ButtonWindow(QSize size = QSize(200, 40), VQKORVAButton* custom = nullptr) {
    window->resize(size.width() + 40, size.height() + 40);
    button = custom ? custom : new VQKORVAButton();
    button->setParent(window.get());
    button->setGeometry(QRect(QPoint(20, 20), size));
    button->setDelegate(&delegate);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
    EXPECT_TRUE(unhover(button));  // the pointer may still lie where an earlier test left it
  }
  QColor at(int x, int y) const { return render(button).pixelColor(x, y); }
  QColor centre() const { return at(button->width() / 2, 2 * button->height() / 3 + 4); }
};

TEST(VQKORVAButton, LayoutOfTitleAndIcon) {
  ButtonWindow w(QSize(200, 40));
  VQKORVAButton* b = w.button;

  // Empty title hides the title label; icon-only centres the glyph both ways.
  b->setIcon(VQKORVAButtonIconAdd);
  EXPECT_TRUE(b->titleLabel()->isHidden());
  const QRect icon = b->iconLabel()->geometry();
  EXPECT_NEAR(icon.center().x(), 100, 1);
  EXPECT_NEAR(icon.center().y(), 20, 1);

  // Title and icon: glyph left of the pair's centre, title starting 10 in, one point higher.
  b->setTitleText("ADD CAPTION");
  const QSize iconFit = b->iconLabel()->sizeHint();
  const QSize titleFit = b->titleLabel()->sizeHint();
  EXPECT_NEAR(b->iconLabel()->x(), (200 - (iconFit.width() + titleFit.width())) / 2.0, 1);
  EXPECT_EQ(b->titleLabel()->x(), 10);
  EXPECT_EQ(b->titleLabel()->width(), 200);
  EXPECT_NEAR(b->titleLabel()->geometry().center().y() + 1, b->iconLabel()->geometry().center().y(), 1.5);

  // Title only, centred then left-aligned: full width, left one starts 10 points in.
  b->setIcon(VQKORVAButtonIconNone);
  EXPECT_TRUE(b->iconLabel()->isHidden());
  EXPECT_EQ(b->titleLabel()->geometry().x(), 0);
  EXPECT_EQ(b->titleLabel()->width(), 200);
  b->setAlignment(Qt::AlignLeft);
  b->resizeSubviews();
  EXPECT_EQ(b->titleLabel()->geometry().x(), 10);
  EXPECT_EQ(b->titleLabel()->width(), 200);
  EXPECT_NEAR(b->titleLabel()->geometry().center().y(), 20, 1);

  // Resizing relays out.
  b->resize(300, 60);
  EXPECT_NEAR(b->titleLabel()->geometry().center().y(), 30, 1);
  EXPECT_EQ(b->titleLabel()->width(), 300);
  saveForReview(b, "button-title-left");
}

TEST(VQKORVAButton, FillsForIdleHoverAndPress) {
  ButtonWindow w;
  VQKORVAButton* b = w.button;
  b->setHoveredBackgroundColor(KORVAColors::KORVADarkGrayHoveredColor());
  EXPECT_PRED3(near, w.centre(), KORVAColors::KORVALightGrayColor(), 2);
  saveForReview(b, "button-idle");

  ASSERT_TRUE(hover(b));
  ASSERT_TRUE(b->isHovered());
  EXPECT_PRED3(near, w.centre(), KORVAColors::KORVADarkGrayHoveredColor(), 2);
  saveForReview(b, "button-hovered");

  // Held down: an inner shadow darkens the edges while the middle keeps the fill.
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(100, 20));
  ASSERT_TRUE(b->isClicked());
  const QColor edge = w.at(100, 1);
  const QColor middle = w.at(100, 20);
  EXPECT_LT(edge.red() + 20, KORVAColors::KORVALightGrayColor().red());
  EXPECT_LT(edge.red(), middle.red());
  EXPECT_LT(w.at(1, 20).red(), middle.red());
  saveForReview(b, "button-pressed-shadow");

  // After the click the hovered fill is gone although the pointer is still over the button.
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(w.delegate.clicks, 1);
  EXPECT_EQ(w.delegate.last, b);
  EXPECT_FALSE(b->isHovered());
  EXPECT_PRED3(near, w.centre(), KORVAColors::KORVALightGrayColor(), 2);
}

TEST(VQKORVAButton, PressedLookWithoutInnerShadow) {
  ButtonWindow w;
  VQKORVAButton* b = w.button;
  b->setInnerShadowOnClick(false);
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(100, 20));
  // No hovered colour: the background stays, edges included.
  EXPECT_PRED3(near, w.at(100, 1), KORVAColors::KORVALightGrayColor(), 2);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 20));

  b->setHoveredBackgroundColor(KORVAColors::KORVABlueHoveredColor());
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_PRED3(near, w.at(100, 1), KORVAColors::KORVABlueHoveredColor(), 2);
  EXPECT_PRED3(near, w.centre(), KORVAColors::KORVABlueHoveredColor(), 2);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(100, 20));
}

TEST(VQKORVAButton, ReleaseOutsideIsNoClick) {
  ButtonWindow w;
  VQKORVAButton* b = w.button;
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(210, 10));
  EXPECT_EQ(w.delegate.clicks, 0);
  EXPECT_FALSE(b->isClicked());
  EXPECT_PRED3(near, w.at(100, 1), KORVAColors::KORVALightGrayColor(), 2);

  // Without a delegate a press only redraws.
  b->setDelegate(nullptr);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(w.delegate.clicks, 0);
}

TEST(VQKORVAButton, DisabledGlassSwallowsPressesButHoverShowsBeneath) {
  ButtonWindow w;
  VQKORVAButton* b = w.button;
  VQKORVAButtonStyler::styleSaveButton(b);
  b->setClicksEnabled(false);
  ASSERT_NE(b->glassView(), nullptr);
  EXPECT_EQ(b->glassView()->geometry(), b->rect());
  const QColor dimmed = blend(KORVAColors::KORVADarkGrayColor(), Qt::black, 0.5);
  EXPECT_PRED3(near, w.at(190, 35), dimmed, 2);
  saveForReview(b, "button-disabled");

  clickAt(b, QPoint(100, 20));
  EXPECT_EQ(w.delegate.clicks, 0);
  EXPECT_FALSE(b->isClicked());

  ASSERT_TRUE(hover(b));
  EXPECT_TRUE(b->isHovered());
  EXPECT_PRED3(near, w.at(190, 35), blend(KORVAColors::KORVADarkGrayHoveredColor(), Qt::black, 0.5), 2);
  saveForReview(b, "button-disabled-hovered");

  b->setClicksEnabled(true);
  EXPECT_EQ(b->glassView(), nullptr);
  clickAt(b, QPoint(100, 20));
  EXPECT_EQ(w.delegate.clicks, 1);
}

TEST(VQKORVAButton, ZeroSizedButtonHoversOverItsLaterArea) {
  auto window = std::make_unique<QWidget>();
  window->resize(300, 100);
  auto* b = new VQKORVAButton(window.get());
  b->setGeometry(10, 10, 0, 0);
  b->setHoveredBackgroundColor(KORVAColors::KORVARedColor());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  b->resize(200, 50);
  ASSERT_TRUE(hover(b, QPoint(195, 45)));
  EXPECT_TRUE(b->isHovered());
  EXPECT_PRED3(near, render(b).pixelColor(195, 45), KORVAColors::KORVARedColor(), 2);
}

TEST(VQKORVAButton, IconTableDrawsGlyphs) {
  EXPECT_EQ(VQKORVAButtonIconString(10), VQKORVAButtonIconString(5));
  EXPECT_EQ(VQKORVAButtonIconString(0), QString());
  EXPECT_EQ(VQKORVAButtonIconString(17), QString());
  EXPECT_EQ(VQKORVAButtonIconString(-1), QString());
  EXPECT_EQ(VQKORVAButtonIconString(VQKORVAButtonIconPlay), "play");

  ButtonWindow w(QSize(40, 40));
  VQKORVAButton* b = w.button;
  b->setIconSize(24.0f);
  const auto glyphImage = [&](int icon) {
    b->setIcon(icon);
    return render(b);
  };
  const QImage empty = glyphImage(VQKORVAButtonIconNone);
  QImage previous;
  for (int icon = 1; icon < kVQKORVAButtonIconCount; ++icon) {
    SCOPED_TRACE(icon);
    const QImage drawn = glyphImage(icon);
    EXPECT_NE(drawn, empty) << "no glyph drawn";
    EXPECT_NE(drawn, previous);
    // The glyph's ink sits in the middle of an icon-only button.
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if (qGray(drawn.pixel(x, y)) > 160) {
          ink |= QRect(x, y, 1, 1);
        }
      }
    }
    EXPECT_NEAR(ink.center().x(), 20, 3);
    EXPECT_NEAR(ink.center().y(), 20, 4);
    saveForReview(b, QString("button-icon-%1").arg(icon));
    previous = drawn;
  }
  EXPECT_EQ(glyphImage(10), glyphImage(5));
}

TEST(VQKORVAButtonStyler, RolesSetOnlyWhatTheyName) {
  VQKORVAButton fresh;
  VQKORVAButtonStyler::styleDeleteButton(&fresh);
  EXPECT_EQ(fresh.titleText(), QString());
  EXPECT_EQ(fresh.icon(), VQKORVAButtonIconDelete);
  EXPECT_EQ(fresh.backgroundColor(), KORVAColors::KORVARedColor());
  EXPECT_FALSE(fresh.hoveredBackgroundColor().isValid());
  EXPECT_FALSE(fresh.titleFontBold());

  VQKORVAButton b;
  VQKORVAButtonStyler::styleAddCaptionButton(&b);
  VQKORVAButtonStyler::styleSaveButton(&b);
  EXPECT_EQ(b.icon(), VQKORVAButtonIconAdd);
  EXPECT_EQ(b.titleText(), "SAVE AS...");
  VQKORVAButtonStyler::styleURLCopyButton(&b);
  VQKORVAButtonStyler::styleDoneButton(&b);
  EXPECT_FLOAT_EQ(b.titleFontSize(), 10.0f);
  EXPECT_EQ(b.backgroundColor(), KORVAColors::KORVABlueColor());

  VQKORVAButton cancel;
  cancel.setTitleColor(Qt::red);
  VQKORVAButtonStyler::styleCancelButton(&cancel);
  EXPECT_EQ(cancel.titleColor(), QColor(Qt::white));
  EXPECT_EQ(cancel.backgroundColor(), QColor(54, 54, 54));
  EXPECT_EQ(cancel.hoveredBackgroundColor(), QColor(47, 47, 47));

  struct Case {
    VQKORVAButton* (*style)(VQKORVAButton*);
    const char* title;
    QColor fill;
    int icon;
  };
  const Case cases[] = {
      {VQKORVAButtonStyler::styleEditButton, "EDIT GIF", KORVAColors::KORVADarkGrayColor(), 2},
      {VQKORVAButtonStyler::styleLoginMenuButton, "Log In", Qt::black, 6},
      {VQKORVAButtonStyler::styleLoginButton, "LOG IN", KORVAColors::KORVAPurpleColor(), 0},
      {VQKORVAButtonStyler::styleLoginWithFacebookButton, "LOG IN WITH FACEBOOK",
       KORVAColors::facebookBlueColor(), 0},
      {VQKORVAButtonStyler::styleLogoutButton, "LOG OUT", KORVAColors::KORVAPurpleColor(), 0},
      {VQKORVAButtonStyler::stylePlayPauseButton, "PAUSE", KORVAColors::KORVADarkPurpleColor(), 15},
      {VQKORVAButtonStyler::styleUploadToKORVAButton, "UPLOAD TO KORVA", KORVAColors::KORVADarkPurpleColor(),
       0},
  };
  for (const Case& c : cases) {
    VQKORVAButton button;
    c.style(&button);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(button.titleText(), c.title);
    EXPECT_TRUE(button.titleFontBold());
    EXPECT_EQ(button.backgroundColor(), c.fill.toRgb());
    EXPECT_EQ(button.icon(), c.icon);
  }
}

TEST(VQKORVAButtonStyler, PopoverMenuButtonIsLeftAlignedWithHoveredPressedLook) {
  ButtonWindow w(QSize(200, 30));
  VQKORVAButtonStyler::stylePopoverMenuButton(w.button, "Quit");
  EXPECT_EQ(w.button->titleLabel()->x(), 10);
  EXPECT_EQ(w.button->titleLabel()->width(), 200);
  EXPECT_TRUE(w.button->titleLabel()->alignment().testFlag(Qt::AlignLeft));
  QTest::mousePress(w.button, Qt::LeftButton, {}, QPoint(100, 15));
  EXPECT_PRED3(near, w.at(100, 1), KORVAColors::KORVADarkGrayHoveredColor(), 2);
  saveForReview(w.button, "button-popover-menu-pressed");
  QTest::mouseRelease(w.button, Qt::LeftButton, {}, QPoint(100, 15));
}

TEST(KORVAColors, FillsDrawOpaqueAndHoveringDarkens) {
  // Over a window of a colour the palette never uses, so any transparency would show.
  ButtonWindow w;
  QPalette magenta = w.window->palette();
  magenta.setColor(QPalette::Window, Qt::magenta);
  w.window->setPalette(magenta);
  w.window->setAutoFillBackground(true);
  VQKORVAButton* b = w.button;
  const struct {
    const char* name;
    QColor idle;
    QColor hovered;
  } pairs[] = {
      {"purple", KORVAColors::KORVAPurpleColor(), KORVAColors::KORVAPurpleHoveredColor()},
      {"dark purple", KORVAColors::KORVADarkPurpleColor(), KORVAColors::KORVADarkPurpleHoveredColor()},
      {"red", KORVAColors::KORVARedColor(), KORVAColors::KORVARedHoveredColor()},
      {"green", KORVAColors::KORVAGreenColor(), KORVAColors::KORVAGreenHoveredColor()},
      {"blue", KORVAColors::KORVABlueColor(), KORVAColors::KORVABlueHoveredColor()},
      {"dark grey", KORVAColors::KORVADarkGrayColor(), KORVAColors::KORVADarkGrayHoveredColor()},
      {"facebook blue", KORVAColors::facebookBlueColor(), KORVAColors::facebookBlueHoveredColor()},
      {"yellow", KORVAColors::KORVAYellowColor(), KORVAColors::KORVAYellowHoveredColor()},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.name);
    b->setBackgroundColor(pair.idle);
    b->setHoveredBackgroundColor(pair.hovered);
    ASSERT_TRUE(unhover(b));
    const QColor idle = w.centre();
    EXPECT_EQ(idle.alpha(), 255);
    EXPECT_PRED3(near, idle, pair.idle, 1);
    ASSERT_TRUE(hover(b));
    const QColor hovered = w.centre();
    EXPECT_PRED3(near, hovered, pair.hovered, 1);
    // The hovered fill is visibly darker in every channel the idle fill has.
    EXPECT_GE(qGray(idle.rgb()) - qGray(hovered.rgb()), 5);
    for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
      EXPECT_LE((hovered.*channel)(), (idle.*channel)());
    }
  }
  // Colours without a hovered partner draw opaque too, and no two fills of the palette look alike.
  ASSERT_TRUE(unhover(b));
  std::vector<QColor> drawn;
  for (const QColor& fill :
       {KORVAColors::KORVALightGrayColor(), KORVAColors::KORVAGrayColor(),
        KORVAColors::KORVANotificationPurpleColor(), KORVAColors::KORVAPurpleColor(),
        KORVAColors::KORVADarkPurpleColor(), KORVAColors::KORVARedColor(), KORVAColors::KORVAGreenColor(),
        KORVAColors::KORVABlueColor(), KORVAColors::KORVADarkGrayColor(), KORVAColors::facebookBlueColor(),
        KORVAColors::KORVAYellowColor()}) {
    b->setBackgroundColor(fill);
    const QColor pixel = w.centre();
    EXPECT_PRED3(near, pixel, fill, 1);
    for (const QColor& other : drawn) {
      EXPECT_FALSE(near(pixel, other, 8))
          << fill.name().toStdString() << " looks like " << other.name().toStdString();
    }
    drawn.push_back(pixel);
  }
}

}  // namespace
