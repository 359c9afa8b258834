#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/button/Customizable.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/button/VQKORVACheckboxButton.h"
#include "ui/button/VQSaveButton.h"
#include "ui/palette/KORVAColors.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace korva::test::ui;

namespace {

struct SaveWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VQSaveButton* button = new VQSaveButton();
  SaveWindow() {
    window->resize(240, 80);
    button->setParent(window.get());
    button->setGeometry(20, 20, 200, 40);
    VQKORVAButtonStyler::styleSaveButton(button);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
    EXPECT_TRUE(unhover(button));
  }
  QColor at(int x, int y) const { return render(button).pixelColor(x, y); }
};

TEST(VQSaveButton, ProgressBarFillsFromTheLeftUnderTheTitle) {
  SaveWindow w;
  VQSaveButton* b = w.button;
  b->setIcon(VQKORVAButtonIconAdd);
  b->showLoading(0.5f);
  EXPECT_EQ(b->titleText(), "SAVING...");
  EXPECT_EQ(b->icon(), VQKORVAButtonIconNone);
  EXPECT_TRUE(b->iconLabel()->isHidden());
  EXPECT_DOUBLE_EQ(b->loadingBarFrame().width(), 100.0);
  EXPECT_PRED3(near, w.at(95, 37), KORVAColors::KORVAGreenColor(), 2);
  EXPECT_PRED3(near, w.at(105, 37), KORVAColors::KORVADarkGrayColor(), 2);
  // The white title lies above the bar.
  bool whiteOverGreen = false;
  const QImage image = render(b);
  for (int x = 0; x < 100; ++x) {
    for (int y = 10; y < 30; ++y) {
      whiteOverGreen |= qGray(image.pixel(x, y)) > 230;
    }
  }
  EXPECT_TRUE(whiteOverGreen);
  saveForReview(b, "save-button-half");

  b->showLoading(0.0f);
  EXPECT_EQ(b->titleText(), "SAVING...");
  EXPECT_PRED3(near, w.at(1, 37), KORVAColors::KORVADarkGrayColor(), 2);
  b->showLoading(1.0f);
  EXPECT_PRED3(near, w.at(1, 37), KORVAColors::KORVAGreenColor(), 2);
  EXPECT_PRED3(near, w.at(198, 37), KORVAColors::KORVAGreenColor(), 2);
  saveForReview(b, "save-button-full");
}

TEST(VQSaveButton, SavedLookThenBackAfterTwoSeconds) {
  SaveWindow w;
  VQSaveButton* b = w.button;
  b->showLoading(0.7f);
  QElapsedTimer shown;
  shown.start();
  b->finishLoading();
  EXPECT_EQ(b->titleText(), "SAVED");
  EXPECT_EQ(b->icon(), VQKORVAButtonIconCheck);
  EXPECT_TRUE(b->loadingBarHidden());
  EXPECT_PRED3(near, w.at(190, 37), KORVAColors::KORVAGreenColor(), 2);
  ASSERT_TRUE(hover(b));
  EXPECT_PRED3(near, w.at(190, 37), KORVAColors::KORVAGreenColor(), 2);
  saveForReview(b, "save-button-saved");
  ASSERT_TRUE(unhover(b));

  ASSERT_TRUE(korva::test::waitUntil([&] { return b->titleText() == "SAVE AS..."; }));
  // The saved look stayed for its two seconds (a coarse timer may fire up to a twentieth early).
  EXPECT_GE(shown.elapsed(), static_cast<qint64>(VQSaveButton::kSavedDisplaySeconds * 1000 * 0.9));
  EXPECT_EQ(b->icon(), VQKORVAButtonIconNone);
  EXPECT_EQ(b->backgroundColor(), KORVAColors::KORVADarkGrayColor());
  EXPECT_EQ(b->hoveredBackgroundColor(), KORVAColors::KORVADarkGrayHoveredColor());
  EXPECT_PRED3(near, w.at(190, 37), KORVAColors::KORVADarkGrayColor(), 2);
}

TEST(VQSaveButton, AResetAfterAFailedExportLeavesNoBar) {
  SaveWindow w;
  VQSaveButton* b = w.button;
  b->showLoading(1.0f);
  b->resetAfterFailure();
  EXPECT_EQ(b->titleText(), "SAVE AS...");
  EXPECT_EQ(b->icon(), VQKORVAButtonIconNone);
  EXPECT_TRUE(b->loadingBarHidden());
  EXPECT_PRED3(near, w.at(1, 37), KORVAColors::KORVADarkGrayColor(), 2);
  EXPECT_PRED3(near, w.at(198, 37), KORVAColors::KORVADarkGrayColor(), 2);
  saveForReview(b, "save-button-after-failure");
  // The next save fills the bar from nothing again.
  b->showLoading(0.25f);
  EXPECT_DOUBLE_EQ(b->loadingBarFrame().width(), 50.0);
  EXPECT_PRED3(near, w.at(190, 37), KORVAColors::KORVADarkGrayColor(), 2);
}

TEST(VQSaveButton, PendingResetOfADestroyedButtonIsHarmless) {
  // Two saves end together; one button is closed within the two seconds, the other stays.
  SaveWindow kept;
  auto* closed = new VQSaveButton(kept.window.get());
  closed->resize(200, 40);
  closed->finishLoading();
  kept.button->finishLoading();
  delete closed;
  // The reset of the closed button comes due first: once the kept one is back, both have run (a
  // reset reaching the freed button shows as a crash, or a use after free under the sanitizers).
  ASSERT_TRUE(korva::test::waitUntil([&] { return kept.button->titleText() == "SAVE AS..."; }));
  EXPECT_EQ(kept.button->icon(), VQKORVAButtonIconNone);
  EXPECT_PRED3(near, kept.at(190, 37), KORVAColors::KORVADarkGrayColor(), 2);
}

TEST(VQKORVACheckboxButton, TitleStyledOnceWhenMade) {
  auto window = std::make_unique<QWidget>();
  auto* box = new VQKORVACheckboxButton(window.get());
  box->setText("Show cursor");  // as an interface file would, before the box is shown
  box->setGeometry(0, 0, 200, 30);
  window->resize(200, 30);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  EXPECT_TRUE(box->isStyledTitle());
  // White text is drawn somewhere right of the indicator.
  const QImage image = render(box);
  int white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 30; x < image.width(); ++x) {
      white += near(image.pixelColor(x, y), Qt::white, 30) ? 1 : 0;
    }
  }
  EXPECT_GT(white, 10);
  saveForReview(box, "checkbox-styled");

  box->setText("Changed later");
  EXPECT_FALSE(box->isStyledTitle());
}

TEST(Customizable, RestylesPlatformButtonsWithoutLosingTheirLook) {
  QPushButton button("Size");
  const QColor before = button.palette().color(QPalette::Button);
  Customizable::setBackgroundColor(&button, Qt::transparent);
  Customizable::setBackgroundColor(&button, QColor());
  EXPECT_EQ(button.palette().color(QPalette::Button), before);
  Customizable::setBackgroundColor(&button, KORVAColors::KORVARedColor());
  EXPECT_EQ(button.palette().color(QPalette::Button), KORVAColors::KORVARedColor());

  Customizable::setTitleColor(&button, KORVAColors::KORVABlueColor());
  Customizable::setUnderlineStyle(&button, 1);
  Customizable::updateTitleString(&button, "12.3 MB");
  EXPECT_EQ(button.text(), "12.3 MB");
  EXPECT_EQ(button.palette().color(QPalette::ButtonText), KORVAColors::KORVABlueColor());
  EXPECT_TRUE(button.font().underline());
}

}  // namespace
