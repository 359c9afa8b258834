/*
 * Tests the states of VQUploadButton: not started, in progress with a bar, processing, completed
 * with a link and copy button, and the timed failure look. ButtonWindow hosts one button in a
 * shown window and counts the clicks that reach its delegate. The tests drive the states through
 * the show calls and check the title, the progress, rendered pixel colours and whether presses get
 * through. Timed looks are awaited for up to kPastStatus, which is the status display time plus
 * two seconds.
 */
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/fields/VQAutoSelectTextField.h"
#include "ui/palette/KORVAColors.h"
#include "upload/share/VQUploadButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace korva::test::ui;
using korva::test::waitUntil;

namespace {

// Counts the presses the button passes on to its delegate.
struct Clicks : VQKORVAButtonDelegate {
  int count = 0;
  void KORVAButtonClicked(VQKORVAButton*) override { ++count; }
};

struct ButtonWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VQUploadButton* button = new VQUploadButton();
  Clicks clicks;
  // The window is 40 px larger in each direction and the button sits at (20, 20), so the
  // coordinates given to at and click are relative to the button.
  explicit ButtonWindow(QSize size = QSize(300, 40)) {
    window->resize(size.width() + 40, size.height() + 40);
    button->setParent(window.get());
    button->setGeometry(QRect(QPoint(20, 20), size));
    button->setDelegate(&clicks);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
    // Moving the pointer away first stops a pointer left over the window from starting the button
    // in its rollover look.
    EXPECT_TRUE(unhover(button));
  }
  // clicks is destroyed before window deletes the button, so the delegate is cleared first.
  ~ButtonWindow() { button->setDelegate(nullptr); }
  QColor at(int x, int y) const { return render(button).pixelColor(x, y); }
  // The press lands 3 px above the bottom edge, on the progress bar row, which y 37 samples in a
  // 40 px button.
  void click() { clickAt(button, QPoint(button->width() / 2, button->height() - 3)); }
};

// For example, a display time of 2 s gives 4000 ms.
constexpr auto kPastStatus =
    std::chrono::milliseconds(static_cast<int>(VQUploadButton::kStatusDisplaySeconds * 1000) + 2000);

}  // namespace

TEST(VQUploadButton, ProgressNeverGoesBackAndProcessingIsFinal) {
  ButtonWindow w;
  VQUploadButton* b = w.button;
  EXPECT_EQ(b->uploadState(), VQUploadStateNotStarted);
  EXPECT_EQ(b->titleText(), "UPLOAD");
  EXPECT_PRED3(near, w.at(5, 5), KORVAColors::KORVADarkPurpleColor(), 2);
  saveForReview(b, "upload-button-not-started");

  b->showUploadInProgress(0.4f);
  EXPECT_EQ(b->uploadState(), VQUploadStateInProgress);
  EXPECT_EQ(b->titleText(), "UPLOADING...");
  // A lower value is ignored, because progress only grows.
  b->showUploadInProgress(0.3f);
  EXPECT_FLOAT_EQ(b->progress(), 0.4f);
  b->showUploadInProgress(0.4f);  // equal values pass
  EXPECT_FLOAT_EQ(b->progress(), 0.4f);
  // The bar: green over the first 40 %, dark grey after, under the title.
  EXPECT_PRED3(near, w.at(110, 37), KORVAColors::KORVAGreenColor(), 2);
  // 40 % of 300 px ends at x 120, so x 110 is inside the bar and x 130 is past it.
  EXPECT_PRED3(near, w.at(130, 37), KORVAColors::KORVADarkGrayColor(), 2);
  saveForReview(b, "upload-button-in-progress");

  b->showUploadProcessing();
  EXPECT_EQ(b->titleText(), "PROCESSING...");
  // Once processing is shown, progress stays at 1.0 and the title does not go back.
  b->showUploadInProgress(0.9f);
  EXPECT_FLOAT_EQ(b->progress(), 1.0f);
  EXPECT_EQ(b->titleText(), "PROCESSING...");
  // The bar is full, so a pixel near the right end is green.
  EXPECT_PRED3(near, w.at(297, 37), KORVAColors::KORVAGreenColor(), 2);
  saveForReview(b, "upload-button-processing");

  // While an upload is shown presses do nothing.
  w.click();
  // No press reached the delegate while in progress or processing.
  EXPECT_EQ(w.clicks.count, 0);
  b->showUploadNotStarted();
  EXPECT_FLOAT_EQ(b->progress(), 0.0f);
  b->showUploadInProgress(0.1f);  // after a reset every value is taken
  EXPECT_FLOAT_EQ(b->progress(), 0.1f);
}

TEST(VQUploadButton, FailureLookIsClickableAndGoesAfterTwoSeconds) {
  ButtonWindow w;
  VQUploadButton* b = w.button;
  b->showUploadInProgress(0.7f);
  // An error resets the state to not started but shows the red "UPLOAD FAILED" title, and presses
  // count again.
  b->showUploadError();
  EXPECT_EQ(b->uploadState(), VQUploadStateNotStarted);
  EXPECT_EQ(b->titleText(), "UPLOAD FAILED");
  EXPECT_PRED3(near, w.at(5, 5), KORVAColors::KORVARedColor(), 2);
  saveForReview(b, "upload-button-failed");
  w.click();
  EXPECT_EQ(w.clicks.count, 1);

  // After the display time the title returns to "UPLOAD" by itself.
  ASSERT_TRUE(waitUntil([&] { return b->titleText() == "UPLOAD"; }, kPastStatus));
  EXPECT_EQ(b->uploadState(), VQUploadStateNotStarted);
  b->showUploadInProgress(0.3f);
  EXPECT_EQ(b->titleText(), "UPLOADING...");
}

// A new attempt that shows before the failure look's time is up keeps its look: the pending restore
// must not turn a bar, or "PROCESSING..." while the reply is awaited, back into a clickable "UPLOAD".
TEST(VQUploadButton, FailureLooksRestoreNeverUndoesANewAttempt) {
  ButtonWindow w;
  VQUploadButton* b = w.button;
  for (const bool processing : {false, true}) {
    SCOPED_TRACE(processing ? "processing" : "sending");
    b->showUploadError();
    // Started after the button's own restore, with the same delay: Qt runs it after that one.
    bool restorePassed = false;
    // This timer has the same delay as the button's own restore and is started after it, so by the
    // time restorePassed is set the restore has run.
    QTimer::singleShot(static_cast<int>(VQUploadButton::kStatusDisplaySeconds * 1000),
                       [&] { restorePassed = true; });
    b->showUploadInProgress(0.2f);
    if (processing) {
      b->showUploadProcessing();
    }
    ASSERT_TRUE(waitUntil([&] { return restorePassed; }, kPastStatus));
    // The new attempt's state and title survive the restore.
    EXPECT_EQ(b->uploadState(), VQUploadStateInProgress);
    EXPECT_EQ(b->titleText(), processing ? "PROCESSING..." : "UPLOADING...");
    w.click();
    EXPECT_EQ(w.clicks.count, 0);
    // Resetting leaves the button clean for the next pass of the loop.
    b->showUploadNotStarted();
  }
}

TEST(VQUploadButton, LinkLayoutAndCopy) {
  ButtonWindow w(QSize(300, 40));
  VQUploadButton* b = w.button;
  // In a 300 by 40 button, the copy button takes the right 40 px square. The field runs from x 10
  // to 250 and is inset 6 px top and bottom, which makes it 28 px tall.
  EXPECT_EQ(b->URLCopyButton()->geometry(), QRect(260, 0, 40, 40));
  EXPECT_EQ(b->URLTextField()->geometry(), QRect(10, 6, 240, 28));
  EXPECT_TRUE(b->URLTextField()->isHidden());

  b->showUploadCompleted();
  EXPECT_EQ(b->uploadState(), VQUploadStateCompleted);
  EXPECT_EQ(b->titleText(), "DONE");
  saveForReview(b, "upload-button-done");

  // Link mode hides the title and shows the read-only field and the copy button.
  b->showUploadCompletedWithURL(QUrl("https://korva.example/gifs/abc"));
  EXPECT_TRUE(b->titleLabel()->isHidden());
  EXPECT_FALSE(b->URLTextField()->isHidden());
  EXPECT_FALSE(b->URLCopyButton()->isHidden());
  EXPECT_EQ(b->URLTextField()->text(), "https://korva.example/gifs/abc");
  EXPECT_TRUE(b->URLTextField()->isReadOnly());
  saveForReview(b, "upload-button-link");

  QApplication::clipboard()->clear();
  w.click();  // the button itself ignores presses now
  EXPECT_EQ(w.clicks.count, 0);
  VQKORVAButton* copy = b->URLCopyButton();
  // Copying puts the link on the clipboard, selects it in the field and shows a check icon with no
  // title.
  clickAt(copy, copy->rect().center());
  EXPECT_EQ(QApplication::clipboard()->text(), "https://korva.example/gifs/abc");
  EXPECT_EQ(b->URLTextField()->selectedText(), "https://korva.example/gifs/abc");
  EXPECT_EQ(copy->icon(), VQKORVAButtonIconCheck);
  EXPECT_EQ(copy->titleText(), "");
  saveForReview(b, "upload-button-copied");
  // After the display time the copy button shows "COPY" again, with no icon.
  ASSERT_TRUE(waitUntil([&] { return copy->titleText() == "COPY"; }, kPastStatus));
  EXPECT_EQ(copy->icon(), VQKORVAButtonIconNone);
}
