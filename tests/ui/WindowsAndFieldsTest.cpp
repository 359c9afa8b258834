#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/fields/PositiveIntegerNumberFormatter.h"
#include "ui/fields/VQAutoSelectTextField.h"
#include "ui/fields/VQRoundedTextField.h"
#include "ui/fields/VQSecureTextFieldCell.h"
#include "ui/fields/VQTextFieldCell.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/titlebar/VQTitleBarButton.h"
#include "ui/titlebar/VQTitleBarViewController.h"
#include "ui/windows/VQDraggableWindow.h"
#include "ui/windows/VQTransparentWindow.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <memory>

using namespace korva::test::ui;

namespace {

TEST(PositiveIntegerNumberFormatter, AcceptsOnlyPositiveWholeNumbers) {
  const char* accepted[] = {"", "1", "007", "+5", "1600", "9223372036854775807"};
  const char* rejected[] = {"0",
                            "-3",
                            "+",
                            "-",
                            "1.5",
                            "12a",
                            " 5",
                            "5 ",
                            "99999999999999999999",
                            "1,000",
                            "+-5",
                            "-0",
                            "9223372036854775808",
                            "\xd9\xa3"};
  for (const char* s : accepted) {
    EXPECT_TRUE(PositiveIntegerNumberFormatter::isPartialStringValid(QString::fromUtf8(s))) << s;
  }
  for (const char* s : rejected) {
    EXPECT_FALSE(PositiveIntegerNumberFormatter::isPartialStringValid(QString::fromUtf8(s))) << s;
  }
}

TEST(PositiveIntegerNumberFormatter, RejectedKeystrokesLeaveTheFieldUnchanged) {
  QLineEdit field;
  field.setValidator(new PositiveIntegerNumberFormatter(&field));
  QTest::keyClicks(&field, "12a3");
  EXPECT_EQ(field.text(), "123");
  field.clear();
  QTest::keyClicks(&field, "0");
  EXPECT_EQ(field.text(), "");
  // A lone sign is refused, so a sign can only be typed in front of digits already there.
  QTest::keyClicks(&field, "+5.");
  EXPECT_EQ(field.text(), "5");
  field.setCursorPosition(0);
  QTest::keyClicks(&field, "+");
  EXPECT_EQ(field.text(), "+5");
}

struct DragWindow {
  std::unique_ptr<VQDraggableWindow> window = std::make_unique<VQDraggableWindow>();
  VQKORVAButton* button = new VQKORVAButton(window.get());
  VQTitleBarViewController titleBar;
  DragWindow() {
    window->setWindowFlag(Qt::FramelessWindowHint);
    window->setGeometry(100, 100, 400, 300);
    button->setGeometry(100, 100, 100, 40);
    titleBar.view()->setParent(window.get());
    titleBar.view()->show();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  }
  // Press at `from` of `target`, drag by `delta`, release.
  // Through the window, so the press lands on whatever view lies there. The release comes where
  // the pointer now is: if the window followed it, that is the press point of the window again.
  void drag(QWidget* target, QPoint from, QPoint delta) {
    const QPoint pressInWindow = target->mapTo(window.get(), from);
    const QPoint pointerGlobal = window->mapToGlobal(pressInWindow) + delta;
    pressAt(target, from);
    QTest::mouseMove(window->windowHandle(), pressInWindow + delta);
    cursorWhileDragging = window->cursor().shape();
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(pointerGlobal));
  }
  Qt::CursorShape cursorWhileDragging = Qt::ArrowCursor;
};

TEST(VQDraggableWindow, BackgroundDragMovesTheWindowButButtonsDoNot) {
  DragWindow w;
  const QPoint start = w.window->pos();
  w.drag(w.window.get(), QPoint(300, 250), QPoint(30, 20));
  EXPECT_EQ(w.window->pos(), start + QPoint(30, 20));
  EXPECT_EQ(w.cursorWhileDragging, Qt::ClosedHandCursor);
  EXPECT_EQ(w.window->cursor().shape(), Qt::ArrowCursor);
  EXPECT_FALSE(w.window->isDraggingWindow());

  const QPoint before = w.window->pos();
  w.drag(w.button, QPoint(50, 20), QPoint(40, 10));
  EXPECT_EQ(w.window->pos(), before);
  w.drag(w.titleBar.closeButton(), QPoint(6, 6), QPoint(40, 10));
  EXPECT_EQ(w.window->pos(), before);
}

TEST(VQDraggableWindow, NonMovableWindowIgnoresDrags) {
  DragWindow w;
  w.window->setMovable(false);
  const QPoint before = w.window->pos();
  w.drag(w.window.get(), QPoint(300, 250), QPoint(30, 20));
  EXPECT_EQ(w.window->pos(), before);
}

TEST(VQTransparentWindow, ShowsOnlyWhatItsViewsDraw) {
  VQTransparentWindow window;
  window.resize(100, 100);
  auto* child = new QWidget(&window);
  child->setGeometry(10, 10, 30, 30);
  child->setAutoFillBackground(true);
  QPalette palette = child->palette();
  palette.setColor(QPalette::Window, Qt::red);
  child->setPalette(palette);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, korva::test::kWindowWaitMs));
  const QImage image = window.grab().toImage();
  EXPECT_EQ(qAlpha(image.pixel(80, 80)), 0);
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
}

TEST(VQTextLabel, ClickThroughUnlessItHasAnAction) {
  auto window = std::make_unique<QWidget>();
  window->resize(200, 100);
  auto* behind = new VQKORVAButton(window.get());
  behind->setGeometry(0, 0, 200, 100);
  struct Counter : VQKORVAButtonDelegate {
    int clicks = 0;
    void KORVAButtonClicked(VQKORVAButton*) override { ++clicks; }
  } counter;
  behind->setDelegate(&counter);
  auto* label = new VQTextLabel("label", window.get());
  label->setGeometry(20, 20, 100, 30);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));

  clickAt(window.get(), QPoint(40, 30));
  EXPECT_EQ(counter.clicks, 1);

  int actions = 0;
  label->setAction([&] { ++actions; });
  clickAt(window.get(), QPoint(40, 30));
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(counter.clicks, 1);
}

TEST(VQTextFieldCell, CentresTheTextBandVertically) {
  struct Case {
    qreal frameHeight;
    qreal fontHeight;
    qreal inset;
  };
  const Case cases[] = {{20, 15.2, 2}, {20, 16, 2}, {21, 15.2, 2}, {20, 0, 10}, {10, 15.2, -3}};
  for (const Case& c : cases) {
    const QRectF band =
        VQTextFieldCell::adjustedFrameToVerticallyCenterText(QRectF(5, 7, 100, c.frameHeight), c.fontHeight);
    EXPECT_DOUBLE_EQ(band.top(), 7 + c.inset) << c.frameHeight << " " << c.fontHeight;
    EXPECT_DOUBLE_EQ(band.height(), c.frameHeight - 2 * c.inset);
    EXPECT_DOUBLE_EQ(band.left(), 5);
    EXPECT_DOUBLE_EQ(band.width(), 100);
  }
}

TEST(VQSecureTextFieldCell, TextStartsEightPointsIn) {
  EXPECT_EQ(VQSecureTextFieldCell::drawingRectForBounds(QRectF(0, 0, 100, 20)), QRectF(8, 0, 84, 20));
  VQSecureTextFieldCell field;
  field.resize(200, 24);
  EXPECT_EQ(field.echoMode(), QLineEdit::Password);
  EXPECT_EQ(field.textMargins().left(), 8);
  EXPECT_EQ(field.textMargins().right(), 8);
}

TEST(VQAutoSelectTextField, ClickSelectsTheWholeText) {
  auto window = std::make_unique<QWidget>();
  window->resize(300, 100);
  auto* other = new QLineEdit(window.get());
  other->setGeometry(0, 0, 200, 30);
  auto* field = new VQAutoSelectTextField(window.get());
  field->setGeometry(0, 50, 200, 30);
  field->setText("640 x 360 pixels");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  window->activateWindow();
  other->setFocus();
  QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(60, 15));  // mid-text
  EXPECT_TRUE(korva::test::waitUntil([&] { return field->selectedText() == field->text(); }));
}

TEST(VQRoundedTextField, DrawsAThinBlueBorder) {
  VQRoundedTextField field;
  field.resize(120, 24);
  const QImage image = render(&field);
  const QColor border = VQRoundedTextField::borderColor();
  EXPECT_PRED3(near, image.pixelColor(60, 0), border, 40);
  EXPECT_PRED3(near, image.pixelColor(0, 12), border, 40);
  EXPECT_FALSE(near(image.pixelColor(60, 12), border, 40));
  saveForReview(&field, "rounded-text-field");
}

}  // namespace
