// The Captions tab and the caption preview in a real editor window on a private display under openbox,
// driven with real mouse events: adding and removing captions and the cover, picking rows, a row's time
// slider, reordering by the grip, dragging a caption on the picture, scrubbing, and the captions as the
// library archive keeps them across a relaunch.
#include "app/library/VQDataStore.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/preview/VQCaptionsEditorPlayerView.h"
#include "captions/style/VQCaptionStyleWindowController.h"
#include "captions/tab/VQCaptionsTimelineViews.h"
#include "captions/tab/VQEditorCaptionsViewController.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "editor/slider/VQRangeSlider.h"
#include "editor/window/VQEditorWindowController.h"
#include "platform/layers/Layer.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/popover/VQPopoverListView.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using korva::test::waitUntil;
using platform::media::MediaTime;

namespace {

QPoint centerOf(const QRectF& rect) { return rect.center().toPoint(); }

class CaptionsTabTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(korva::test::editor::startWindowManager()); }

  void SetUp() override {
    VQTimedCaption::registerArchiveClasses();
    // A 3-second clip of 320 x 240.
    m_recording = korva::test::editor::makeRecording(320, 240, 90, 30.0);
    ASSERT_TRUE(m_recording->isReady());
    m_editor = std::make_unique<VQEditorWindowController>(m_recording);
    m_editor->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_editor->window(), 30000));
    ASSERT_TRUE(waitUntil([&] { return m_editor->playerView()->isReadyForDisplay(); }));
    m_tab = m_editor->captionsViewController();
    m_preview = m_editor->playerView();
  }

  void TearDown() override { m_editor.reset(); }

  void showTab() {
    QTest::mouseClick(m_editor->captionsTabButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_tab->view()->isVisible() && m_preview->editModeEnabled(); }));
  }

  VQLoopingAVPlayer* player() const { return static_cast<VQLoopingAVPlayer*>(m_preview->player()); }
  std::vector<std::shared_ptr<VQTimedCaption>> captions() const {
    return m_recording->editParameters()->captions();
  }
  VQCaptionTableCellView* row(int i) const { return m_tab->tableView()->rowView(i); }

  void click(QWidget* widget, QPoint at) {
    korva::test::ui::clickAt(widget, at);
    QCoreApplication::processEvents();
  }
  void clickButton(VQKORVAButton* button) { click(button, button->rect().center()); }

  // The space bar, as the editor window receives it once the style panel has taken the keyboard it
  // was asked to take (until then what reaches the editor is typed into the panel).
  void spaceBar() {
    ASSERT_TRUE(waitUntil([&] { return !m_tab->captionStyleWindowController()->isTakingKeyboard(); }));
    QTest::keyClick(m_editor->window(), Qt::Key_Space);
  }
  void pause() {
    if (player()->isPlaying()) spaceBar();
    ASSERT_FALSE(player()->isPlaying());
  }

  // A click with the display's own pointer.
  void realClick(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    // A synchronous move to where the pointer already is waits for a motion that never comes.
    if (QCursor::pos() != global)
      korva::test::editor::xdotool(
          {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    korva::test::editor::xdotool({"click", "1"});
  }

  // Adds captions with the tab's button and gives them the texts.
  void addCaptions(const QStringList& texts) {
    for (const QString& text : texts) {
      clickButton(m_tab->addCaptionButton()->isVisible() && !m_tab->noCaptionsView()->isVisible()
                      ? m_tab->addCaptionButton()
                      : m_tab->addFirstCaptionButton());
      ASSERT_NE(m_tab->activeCaption(), nullptr);
      m_tab->activeCaption()->setText(text);
    }
    m_tab->tableView()->reloadData();
  }

  // Picks a row with a click on its slider, away from the playhead's handle (which takes its presses).
  void pickRow(int i) {
    const double line = m_tab->playheadView()->width() * m_tab->playheadView()->value();
    click(row(i), QPoint(line < 195 ? 300 : 60, 15));
  }

  QStringList texts() const {
    QStringList list;
    for (const auto& caption : captions()) list << caption->text();
    return list;
  }

  // The preview's overlay rebuilt with the current captions.
  void waitForOverlay() {
    ASSERT_TRUE(waitUntil([&] {
      return m_preview->captionsLayer() &&
             m_preview->captionsLayer()->sublayers().size() == captions().size();
    }));
    QTest::qWait(0);
  }

  std::shared_ptr<VQRecording> m_recording;
  std::unique_ptr<VQEditorWindowController> m_editor;
  VQEditorCaptionsViewController* m_tab = nullptr;
  VQCaptionsEditorPlayerView* m_preview = nullptr;
};

}  // namespace

TEST_F(CaptionsTabTest, TheCoverAddsTheFirstCaptionAndComesBackWithoutCaptions) {
  showTab();
  EXPECT_TRUE(m_tab->noCaptionsView()->isVisible());
  EXPECT_EQ(m_tab->activeCaptionIndex(), -1);
  // Untrimmed: no shading.
  EXPECT_EQ(m_tab->greyedTrimAreaBegin()->width(), 0);
  EXPECT_EQ(m_tab->greyedTrimAreaEnd()->width(), 0);
  korva::test::ui::saveForReview(m_editor->window(), QStringLiteral("captions_tab_empty"));

  // Added while playing: over the trimmed range, in the middle of the picture, active.
  ASSERT_TRUE(player()->isPlaying());
  clickButton(m_tab->addFirstCaptionButton());
  ASSERT_EQ(captions().size(), 1u);
  const auto first = captions()[0];
  EXPECT_EQ(first->text(), QStringLiteral("Enter caption..."));
  EXPECT_EQ(first->startTime(), m_recording->editParameters()->trimmedStartTime());
  EXPECT_EQ(first->endTime(), m_recording->editParameters()->trimmedEndTime());
  EXPECT_EQ(first->centerPosition(), QPointF(160, 120));
  EXPECT_TRUE(first->selected());
  EXPECT_EQ(m_tab->activeCaptionIndex(), 0);
  EXPECT_FALSE(m_tab->noCaptionsView()->isVisible());
  EXPECT_EQ(row(0)->textPreviewLabel()->text(), QStringLiteral("Enter caption..."));

  // The last caption removed: the cover again.
  clickButton(row(0)->deleteButton());
  EXPECT_TRUE(captions().empty());
  EXPECT_EQ(m_tab->activeCaptionIndex(), -1);
  EXPECT_TRUE(m_tab->noCaptionsView()->isVisible());
}

TEST_F(CaptionsTabTest, AddingWhilePausedStartsOnTheFrameOnScreen) {
  showTab();
  pause();
  EXPECT_EQ(m_tab->playPauseButton()->titleText(), QStringLiteral("PLAY"));
  EXPECT_FALSE(m_tab->playheadView()->isPlaying());
  player()->seekToTime(MediaTime::fromSeconds(2.5, 600), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(waitUntil([&] { return std::abs(player()->currentTime().seconds() - 2.5) < 1e-6; }));
  clickButton(m_tab->addFirstCaptionButton());
  ASSERT_EQ(captions().size(), 1u);
  const double animation = captions()[0]->animation()->duration();
  EXPECT_NEAR(captions()[0]->startTime().seconds(), 2.5 - animation, 1e-9);
  EXPECT_EQ(captions()[0]->endTime(), m_recording->editParameters()->trimmedEndTime());

  // The space bar plays again, and the button says so.
  spaceBar();
  EXPECT_TRUE(player()->isPlaying());
  EXPECT_EQ(m_tab->playPauseButton()->titleText(), QStringLiteral("PAUSE"));
  EXPECT_TRUE(m_tab->playheadView()->isPlaying());
}

TEST_F(CaptionsTabTest, RemovingTheActiveCaptionActivatesItsNeighbour) {
  struct Case {
    const char* name;
    int count;
    int removed;
    QStringList left;
    int active;
  };
  const Case cases[] = {
      {"middle of three", 3, 1, {"c0", "c2"}, 1},
      {"last of three", 3, 2, {"c0", "c1"}, 1},
      {"first of two", 2, 0, {"c1"}, 0},
  };
  showTab();
  pause();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList names;
    for (int i = 0; i < c.count; ++i) names << QStringLiteral("c%1").arg(i);
    addCaptions(names);
    // Picking a row by a click on it, on its slider even, leaves its knobs alone.
    const float lower = row(c.removed)->captionTimeRangeSlider()->lowerKnobValue();
    const float upper = row(c.removed)->captionTimeRangeSlider()->upperKnobValue();
    if (c.removed != m_tab->activeCaptionIndex()) {
      pickRow(c.removed);
      EXPECT_EQ(m_tab->activeCaptionIndex(), c.removed);
    }
    EXPECT_EQ(row(c.removed)->captionTimeRangeSlider()->lowerKnobValue(), lower);
    EXPECT_EQ(row(c.removed)->captionTimeRangeSlider()->upperKnobValue(), upper);
    EXPECT_TRUE(row(c.removed)->enabled());
    clickButton(row(c.removed)->deleteButton());
    EXPECT_EQ(texts(), c.left);
    EXPECT_EQ(m_tab->activeCaptionIndex(), c.active);
    int selected = 0;
    for (const auto& caption : captions()) selected += caption->selected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(captions()[static_cast<std::size_t>(c.active)]->selected());
    // Only the active row takes clicks on its controls.
    for (int i = 0; i < static_cast<int>(c.left.size()); ++i)
      EXPECT_EQ(row(i)->enabled(), i == c.active) << i;
    while (!captions().empty()) clickButton(row(m_tab->activeCaptionIndex())->deleteButton());
    QCoreApplication::processEvents();
  }
}

TEST_F(CaptionsTabTest, DraggingAKnobShowsTheEdgeAndSetsTheRangeOnRelease) {
  showTab();
  addCaptions({"knob"});
  waitForOverlay();
  ASSERT_TRUE(player()->isPlaying());
  VQRangeSlider* slider = row(0)->captionTimeRangeSlider();
  const double duration = m_recording->duration().seconds();
  const QPoint from = centerOf(slider->upperKnobRect());
  const QPoint to(static_cast<int>(slider->knobPositionForValue(0.5f)), from.y());
  QTest::mousePress(slider, Qt::LeftButton, {}, from);
  QTest::mouseMove(slider, QPoint((from.x() + to.x()) / 2, from.y()));
  QTest::mouseMove(slider, to);
  // During the drag: paused, playhead hidden, the caption over the whole recording, the frame at the knob.
  ASSERT_TRUE(waitUntil([&] { return m_tab->playheadView()->isHidden(); }));
  EXPECT_FALSE(player()->isPlaying());
  EXPECT_EQ(captions()[0]->startTime(), MediaTime::zero());
  EXPECT_EQ(captions()[0]->endTime(), m_recording->duration());
  const double knob = slider->upperKnobValue();
  EXPECT_NEAR(knob, 0.5, 0.05);
  ASSERT_TRUE(
      waitUntil([&] { return std::abs(player()->currentTime().seconds() - knob * duration) < 0.001; }));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
  ASSERT_TRUE(waitUntil([&] { return !m_tab->playheadView()->isHidden(); }));
  EXPECT_TRUE(player()->isPlaying());
  EXPECT_NEAR(captions()[0]->startTime().seconds(), slider->lowerKnobValue() * duration, 1e-6);
  EXPECT_NEAR(captions()[0]->endTime().seconds(), knob * duration, 1e-6);
}

TEST_F(CaptionsTabTest, RowsMoveOnlyByTheGripOfTheActiveRow) {
  showTab();
  addCaptions({"A", "B", "C"});
  pause();
  pickRow(0);
  ASSERT_EQ(m_tab->activeCaptionIndex(), 0);
  korva::test::ui::saveForReview(m_tab->view(), QStringLiteral("captions_tab_three_rows"));
  auto* table = m_tab->tableView();
  // Through the window, as the pointer does: a press on an inactive row's grip reaches the list.
  const auto dragGrip = [&](int fromRow, int toY) {
    auto* grip = row(fromRow)->draggerView();
    QWindow* window = m_editor->window()->windowHandle();
    const auto inWindow = [&](int y) { return table->mapTo(m_editor->window(), QPoint(440, y)); };
    korva::test::ui::pressAt(grip, grip->rect().center());
    QTest::mouseMove(window, inWindow(toY - 5));
    QTest::mouseMove(window, inWindow(toY));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(toY));
    QCoreApplication::processEvents();
  };
  // Row 0 dropped above row 2: it lands between B and C, and stays active.
  dragGrip(0, 2 * VQCaptionsTableView::kRowHeight);
  EXPECT_EQ(texts(), (QStringList{"B", "A", "C"}));
  EXPECT_EQ(m_tab->activeCaptionIndex(), 1);
  EXPECT_TRUE(captions()[1]->selected());
  EXPECT_EQ(row(1)->textPreviewLabel()->text(), QStringLiteral("A"));
  // Dropped at the top.
  dragGrip(1, 0);
  EXPECT_EQ(texts(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(m_tab->activeCaptionIndex(), 0);
  // The grip of an inactive row does not drag: the press picks that row instead.
  dragGrip(2, 0);
  EXPECT_EQ(texts(), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(m_tab->activeCaptionIndex(), 2);
  // The preview's captions follow the list's order.
  waitForOverlay();
  EXPECT_EQ(m_preview->activeCaption(), captions()[2]);
}

TEST_F(CaptionsTabTest, ThePreviewPicksAndMovesCaptionsOnThePicture) {
  showTab();
  addCaptions({"left", "right"});
  captions()[0]->setCenterPosition(QPointF(80, 60));
  captions()[1]->setCenterPosition(QPointF(240, 180));
  m_preview->reloadData();
  waitForOverlay();
  korva::test::ui::saveForReview(m_editor->window(), QStringLiteral("captions_tab_two_captions"));
  ASSERT_EQ(m_tab->activeCaptionIndex(), 1);

  // A click on the other caption makes it active.
  const auto layers = m_preview->captionsLayer()->sublayers();
  click(m_preview, centerOf(m_preview->viewRectForCaptionLayer(*layers[0])));
  EXPECT_EQ(m_tab->activeCaptionIndex(), 0);
  EXPECT_TRUE(captions()[0]->selected());
  EXPECT_FALSE(captions()[1]->selected());
  waitForOverlay();

  // Dragging it moves its centre by the pointer's movement in video pixels.
  const QRectF picture = m_preview->videoRect();
  const double scale = picture.width() / 320.0;
  const QPoint start = centerOf(m_preview->viewRectForCaptionLayer(*m_preview->activeCaptionLayer()));
  const QPoint end = start + QPoint(60, 30);
  QTest::mousePress(m_preview, Qt::LeftButton, {}, start);
  EXPECT_TRUE(m_preview->isDraggingCaption());
  QTest::mouseMove(m_preview, start + QPoint(30, 15));
  QTest::mouseMove(m_preview, end);
  // Outside the view nothing moves.
  QTest::mouseMove(m_preview, QPoint(-20, end.y()));
  QTest::mouseRelease(m_preview, Qt::LeftButton, {}, end);
  EXPECT_FALSE(m_preview->isDraggingCaption());
  EXPECT_NEAR(captions()[0]->centerPosition().x(), 80 + 60 / scale, 0.01);
  EXPECT_NEAR(captions()[0]->centerPosition().y(), 60 + 30 / scale, 0.01);
  EXPECT_EQ(captions()[1]->centerPosition(), QPointF(240, 180));
  // The caption's layer moved with it, without a rebuild.
  EXPECT_NEAR(m_preview->activeCaptionLayer()->frame().center().x(), captions()[0]->centerPosition().x(),
              0.01);

  // The edits reach the library archive and come back on the next launch.
  VQDataStore::resetCurrentInstance();
  VQDataStore& store = VQDataStore::getCurrentInstance();
  store.addRecording(m_recording);
  ASSERT_TRUE(store.saveData());
  VQDataStore::resetCurrentInstance();
  VQDataStore& reread = VQDataStore::getCurrentInstance();
  std::shared_ptr<VQRecording> loaded;
  for (const auto& recording : reread.allRecordings()) {
    if (recording->url() == m_recording->url()) loaded = recording;
  }
  ASSERT_NE(loaded, nullptr);
  const auto stored = loaded->editParameters()->captions();
  ASSERT_EQ(stored.size(), 2u);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_TRUE(stored[i]->isEqualToCaption(captions()[i].get())) << i;
  }
  VQDataStore::resetCurrentInstance();
}

TEST_F(CaptionsTabTest, ThePlayheadScrubsOnlyWhilePausedAndOnlyByItsHandle) {
  showTab();
  addCaptions({"A", "B"});
  auto* playhead = m_tab->playheadView();
  EXPECT_EQ(playhead->width(), 390);
  const double duration = m_recording->duration().seconds();
  pause();
  player()->seekToTime(MediaTime::fromSeconds(0.5 * duration, 600), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(waitUntil([&] { return std::abs(playhead->value() - 0.5) < 1e-6; }));
  // At value 0.5 the line is at 195 and the handle covers 188 to 202.
  EXPECT_EQ(playhead->handleRect(), QRectF(188, 0, 14, playhead->height()));
  korva::test::ui::saveForReview(m_tab->view(), QStringLiteral("captions_tab_paused"));

  // A press 8 points beside the line reaches the row below (it picks row 0, not active).
  ASSERT_EQ(m_tab->activeCaptionIndex(), 1);
  korva::test::ui::clickAt(m_tab->tableViewContainer(), QPoint(195 - 8, 15));
  QCoreApplication::processEvents();
  EXPECT_EQ(m_tab->activeCaptionIndex(), 0);
  EXPECT_FALSE(playhead->isDragging());

  // On the handle: scrubbing seeks the player.
  korva::test::ui::pressAt(m_tab->tableViewContainer(), QPoint(195 + 5, 15));
  EXPECT_TRUE(playhead->isDragging());
  QTest::mouseMove(playhead, QPoint(97, 15));
  EXPECT_NEAR(playhead->value(), 97.0 / 390.0, 1e-9);
  ASSERT_TRUE(waitUntil(
      [&] { return std::abs(player()->currentTime().seconds() - 97.0 / 390.0 * duration) < 1e-3; }));
  // The very ends are never reached by dragging.
  QTest::mouseMove(playhead, QPoint(0, 15));
  EXPECT_NEAR(playhead->value(), 97.0 / 390.0, 1e-9);
  QTest::mouseRelease(playhead, Qt::LeftButton, {}, QPoint(0, 15));
  EXPECT_FALSE(playhead->isDragging());

  // Playing: the handle does not grab.
  m_tab->togglePlayPause();
  ASSERT_TRUE(player()->isPlaying());
  const QPoint line(static_cast<int>(playhead->width() * playhead->value()), 15);
  QTest::mousePress(playhead, Qt::LeftButton, {}, line);
  EXPECT_FALSE(playhead->isDragging());
  QTest::mouseRelease(playhead, Qt::LeftButton, {}, line);
}

// Wherever the playhead was, the rows on screen show what a fresh paint of the timeline shows: the
// line leaves nothing behind while playing or while scrubbed with the pointer.
TEST_F(CaptionsTabTest, ThePlayheadLeavesNoLinesBehind) {
  showTab();
  addCaptions({"First caption", "Second caption", "Third caption"});
  QWidget* timeline = m_tab->tableViewContainer();
  auto* playhead = m_tab->playheadView();
  const auto differingPixels = [&] {
    const QImage fresh = timeline->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = korva::test::grabScreen(QRect(timeline->mapToGlobal(QPoint(0, 0)), timeline->size()))
                             .convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < fresh.height(); ++y) {
      for (int x = 0; x < fresh.width(); ++x) {
        count += korva::test::ui::near(fresh.pixelColor(x, y), shown.pixelColor(x, y), 8) ? 0 : 1;
      }
    }
    return count;
  };

  // Playing: the line crosses a good part of the rows, then stops.
  ASSERT_TRUE(player()->isPlaying());
  const double start = playhead->value();
  ASSERT_TRUE(waitUntil([&] { return playhead->value() > start + 0.3 || playhead->value() < start; }));
  pause();
  EXPECT_TRUE(waitUntil([&] { return differingPixels() == 0; })) << differingPixels() << " pixels differ";

  // Scrubbing: the handle dragged with the pointer, back and forth.
  const auto moveTo = [&](double x) {
    const QPoint at = playhead->mapToGlobal(QPoint(static_cast<int>(x), 15));
    if (QCursor::pos() == at) return;  // a synchronous move to where the pointer is never ends
    korva::test::editor::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  };
  moveTo(playhead->width() * playhead->value());
  korva::test::editor::xdotool({"mousedown", "1"});
  ASSERT_TRUE(waitUntil([&] { return playhead->isDragging(); }));
  for (const double x : {60.0, 120.0, 200.0, 300.0, 250.0, 90.0}) {
    moveTo(x);
    ASSERT_TRUE(waitUntil([&] { return std::abs(playhead->value() * playhead->width() - x) < 0.5; }));
  }
  korva::test::editor::xdotool({"mouseup", "1"});
  ASSERT_TRUE(waitUntil([&] { return !playhead->isDragging(); }));
  EXPECT_TRUE(waitUntil([&] { return differingPixels() == 0; })) << differingPixels() << " pixels differ";
  korva::test::ui::saveForReview(m_editor->window(), QStringLiteral("captions_tab_after_scrubbing"));
}

// The text runs over the row's time slider but never over its knobs: on screen each knob shows as the
// slider alone paints it, wherever the knobs stand under a long text.
TEST_F(CaptionsTabTest, ARowsTextLeavesItsKnobsUncovered) {
  showTab();
  addCaptions({"A caption long enough to run over both knobs of its row's time slider"});
  pause();
  const double duration = m_recording->duration().seconds();
  // The playhead stands clear of every knob below.
  player()->seekToTime(MediaTime::fromSeconds(0.8 * duration, 600), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(waitUntil([&] { return std::abs(m_tab->playheadView()->value() - 0.8) < 1e-6; }));
  struct Case {
    double start, end;
  };
  for (const Case c : {Case{0.0, 1.0}, Case{0.1, 0.5}, Case{0.3, 0.6}}) {
    SCOPED_TRACE(c.start);
    captions()[0]->setStartTime(MediaTime::fromSeconds(c.start * duration, 600));
    captions()[0]->setEndTime(MediaTime::fromSeconds(c.end * duration, 600));
    m_tab->tableView()->reloadData();
    VQRangeSlider* slider = row(0)->captionTimeRangeSlider();
    ASSERT_NEAR(slider->lowerKnobValue(), c.start, 1e-3);
    const QImage alone = slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QRectF& knob : {slider->lowerKnobRect(), slider->upperKnobRect()}) {
      // Inside the knob's edges, away from the playhead.
      const QRect inner = knob.toAlignedRect().adjusted(1, 1, -1, -1);
      const QPoint origin = slider->mapToGlobal(inner.topLeft());
      EXPECT_TRUE(waitUntil([&] {
        const QImage shown =
            korva::test::grabScreen(QRect(origin, inner.size())).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < inner.height(); ++y) {
          for (int x = 0; x < inner.width(); ++x) {
            if (!korva::test::ui::near(shown.pixelColor(x, y), alone.pixelColor(inner.x() + x, inner.y() + y),
                                       8)) {
              return false;
            }
          }
        }
        return true;
      })) << "knob at "
          << knob.x();
    }
  }
  korva::test::ui::saveForReview(m_tab->view(), QStringLiteral("captions_tab_long_text_over_knobs"));
}

TEST_F(CaptionsTabTest, TheStylePanelStandsBesideTheEditorAndEditsTheActiveCaption) {
  showTab();
  VQCaptionStyleWindowController* style = m_tab->captionStyleWindowController();
  EXPECT_FALSE(style->isWindowVisible());
  // The first caption opens the panel at the editor's right edge, bottom edges level.
  clickButton(m_tab->addFirstCaptionButton());
  ASSERT_TRUE(waitUntil([&] { return style->isWindowVisible(); }));
  EXPECT_EQ(m_tab->captionStyleWindow(), style->window());
  const QRect editor = m_editor->window()->frameGeometry();
  ASSERT_TRUE(waitUntil([&] {
    const QRect panel = style->window()->frameGeometry();
    return panel.left() == editor.right() + 1 && panel.bottom() == editor.bottom();
  }));
  EXPECT_EQ(style->caption(), captions()[0]);

  // Typing replaces the placeholder; the row and the preview follow each keystroke.
  auto* text = style->textField();
  QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::keyClicks(text, QStringLiteral("Hello"));
  EXPECT_EQ(captions()[0]->text(), QStringLiteral("Hello"));
  EXPECT_EQ(row(0)->textPreviewLabel()->text(), QStringLiteral("Hello"));

  // A second caption: the panel edits it; picking the first row in the list brings the first back.
  clickButton(m_tab->addCaptionButton());
  EXPECT_EQ(style->caption(), captions()[1]);
  pause();
  pickRow(0);
  EXPECT_EQ(style->caption(), captions()[0]);
  korva::test::ui::saveForReview(style->window(), QStringLiteral("captions_tab_style_panel"));

  // The other tab closes the panel; coming back opens it again; the last caption removed closes it.
  QTest::mouseClick(m_editor->optionsTabButton(), Qt::LeftButton);
  EXPECT_FALSE(style->isWindowVisible());
  EXPECT_TRUE(player()->isPlaying());
  EXPECT_FALSE(m_preview->editModeEnabled());
  showTab();
  EXPECT_TRUE(style->isWindowVisible());
  while (!captions().empty()) clickButton(row(m_tab->activeCaptionIndex())->deleteButton());
  EXPECT_FALSE(style->isWindowVisible());
  EXPECT_EQ(style->caption(), nullptr);
}

// A user who adds a caption types it at once: the panel opens as the key window with the
// placeholder selected, and the display's own keyboard types into it. The editor stands at the
// screen's right edge, where the window manager put a new editor: the panel opens at its left.
TEST_F(CaptionsTabTest, TheStylePanelOpensOnScreenAndTakesTheKeyboard) {
  const QRect area = m_editor->window()->screen()->availableGeometry();
  m_editor->window()->move(area.right() + 1 - m_editor->window()->frameGeometry().width(), area.top() + 200);
  ASSERT_TRUE(waitUntil([&] { return m_editor->window()->frameGeometry().right() == area.right(); }));
  showTab();
  QWidget* add = m_tab->addFirstCaptionButton();
  const QPoint at = add->mapToGlobal(add->rect().center());
  korva::test::editor::xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
  // The window has its new place in the program at once, and on the display once the window manager
  // has moved it: the click waits until the display has the button under the pointer.
  ASSERT_TRUE(waitUntil([&] { return add->underMouse(); })) << "the editor did not move to the screen's edge";
  korva::test::editor::xdotool({"click", "1"});
  ASSERT_TRUE(waitUntil([&] { return captions().size() == 1u; }));
  VQCaptionStyleWindowController* style = m_tab->captionStyleWindowController();
  ASSERT_TRUE(waitUntil([&] { return style->isWindowVisible(); }));
  const QRect editor = m_editor->window()->frameGeometry();
  EXPECT_TRUE(waitUntil([&] {
    const QRect panel = style->window()->frameGeometry();
    return panel.right() == editor.left() - 1 && panel.bottom() == editor.bottom();
  })) << style->window()->frameGeometry().x()
      << "," << style->window()->frameGeometry().y();

  EXPECT_TRUE(waitUntil([&] { return style->window()->isActiveWindow(); })) << "the panel is not key";
  korva::test::editor::xdotool({"type", "--delay", "30", "Hi there"});
  EXPECT_TRUE(waitUntil([&] { return captions()[0]->text() == QStringLiteral("Hi there"); }))
      << captions()[0]->text().toStdString();
  korva::test::ui::saveForReview(style->window(), QStringLiteral("captions_tab_style_panel_typed"));
}

// Every caption added and every row picked gives the panel the keyboard with the caption's text
// selected, while the panel is already showing too: what the display's keyboard types next replaces
// that caption's text, and its space bar types a space instead of pausing the editor.
TEST_F(CaptionsTabTest, EveryAddedCaptionAndEveryPickedRowTakesTheKeyboard) {
  showTab();
  VQCaptionStyleWindowController* style = m_tab->captionStyleWindowController();
  // Typed once the panel is the active window with the whole of `before` selected in its box.
  const auto typeInto = [&](int index, const QString& before, const QString& typed) {
    SCOPED_TRACE(typed.toStdString());
    ASSERT_TRUE(waitUntil([&] {
      return m_tab->activeCaptionIndex() == index && style->isWindowVisible() &&
             style->window()->isActiveWindow() && style->textField()->hasFocus();
    })) << "the panel is not key; active window: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    EXPECT_EQ(style->textField()->toPlainText(), before);
    EXPECT_EQ(style->textField()->textCursor().selectedText(), before);
    const bool playing = player()->isPlaying();
    korva::test::editor::xdotool({"type", "--delay", "30", typed});
    EXPECT_TRUE(waitUntil([&] { return captions()[static_cast<std::size_t>(index)]->text() == typed; }))
        << captions()[static_cast<std::size_t>(index)]->text().toStdString();
    EXPECT_EQ(player()->isPlaying(), playing) << "the space bar reached the editor";
  };
  const QString placeholder = QString::fromLatin1(VQCaptionTextView::kPlaceholderText);

  // The first caption opens the panel; the second and third are added while it shows.
  const QStringList typed = {"First caption", "Second caption", "Third caption"};
  for (int i = 0; i < typed.size(); ++i) {
    realClick(i == 0 ? m_tab->addFirstCaptionButton() : m_tab->addCaptionButton(),
              (i == 0 ? m_tab->addFirstCaptionButton() : m_tab->addCaptionButton())->rect().center());
    ASSERT_TRUE(waitUntil([&] { return captions().size() == static_cast<std::size_t>(i + 1); }));
    typeInto(i, placeholder, typed[i]);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(texts(), typed);

  // A row picked with the pointer: its caption's whole text is selected and typed over.
  pause();
  const QStringList retyped = {"Uno", "Dos", "Tres"};
  for (const int i : {0, 2, 1}) {
    const double line = m_tab->playheadView()->width() * m_tab->playheadView()->value();
    realClick(row(i), QPoint(line < 195 ? 300 : 60, 15));
    typeInto(i, typed[i], retyped[i]);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(texts(), retyped);
  korva::test::ui::saveForReview(m_editor->window(), QStringLiteral("captions_tab_third_caption_typed"));
}

// A user who adds a caption and types at once is quicker than the window manager: the keys typed
// before it has made the panel the active window reach the editor, and from there the panel's text
// box, in order; none is typed twice when the panel becomes active halfway through a word, and once it
// is active, or closed, the editor has its keys again (its space bar plays and pauses). Each click's
// release is sent together with the first keys, while the program (this thread) waits for xdotool:
// they are all at the editor before the program has even asked for the panel. The rest of each word
// is typed as soon as that part shows, racing the window manager.
TEST_F(CaptionsTabTest, KeysTypedBeforeThePanelIsActiveReachItsTextBox) {
  showTab();
  VQCaptionStyleWindowController* style = m_tab->captionStyleWindowController();
  QWidget* editor = m_editor->window();
  // A real click on the tab's background (left of the timeline) gives the editor the keyboard.
  const auto focusEditor = [&] {
    realClick(m_tab->view(), QPoint(5, m_tab->view()->height() - 5));
    ASSERT_TRUE(waitUntil([&] { return editor->isActiveWindow(); }));
  };
  const auto clickAndType = [&](QWidget* widget, QPoint at, const QString& typed) {
    const QPoint global = widget->mapToGlobal(at);
    if (QCursor::pos() != global)
      korva::test::editor::xdotool(
          {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
    korva::test::editor::xdotool({"mousedown", "1"});
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::mouseButtons() == Qt::LeftButton; }));
    korva::test::editor::xdotool({"mouseup", "1", "type", "--delay", "0", typed});
  };
  const auto captionText = [&](int index) { return captions()[static_cast<std::size_t>(index)]->text(); };
  // The word typed in two parts, the first with the click.
  const auto typeAtOnce = [&](QWidget* widget, QPoint at, int index, const QString& word, qsizetype split) {
    SCOPED_TRACE(word.toStdString());
    clickAndType(widget, at, word.left(split));
    ASSERT_TRUE(waitUntil([&] {
      return m_tab->activeCaptionIndex() == index && captionText(index) == word.left(split);
    })) << "active row "
        << m_tab->activeCaptionIndex() << ", texts " << texts().join(" | ").toStdString();
    korva::test::editor::xdotool({"type", "--delay", "0", word.mid(split)});
    EXPECT_TRUE(waitUntil([&] { return captionText(index) == word; })) << captionText(index).toStdString();
    // The panel takes the keyboard and the editor's keys are its own again.
    ASSERT_TRUE(waitUntil([&] { return style->window()->isActiveWindow() && !style->isTakingKeyboard(); }));
  };
  // The space bar, from the display's keyboard, plays or pauses and types nothing.
  const auto spaceBarToggles = [&] {
    focusEditor();
    if (HasFatalFailure()) return;
    const QStringList before = texts();
    const bool playing = player()->isPlaying();
    korva::test::editor::xdotool({"key", "space"});
    EXPECT_TRUE(waitUntil([&] { return player()->isPlaying() != playing; })) << "the space bar did not play";
    EXPECT_EQ(texts(), before);
  };

  // As many as the timeline shows without scrolling.
  const QStringList words = {"First", "Second", "Third", "Fourth", "Fifth"};
  for (int i = 0; i < words.size(); ++i) {
    focusEditor();
    if (HasFatalFailure()) return;
    // The first opens the panel; the others are added while it shows beside the active editor.
    QWidget* add = i == 0 ? m_tab->addFirstCaptionButton() : m_tab->addCaptionButton();
    typeAtOnce(add, add->rect().center(), i, words[i], 1 + i % (words[i].size() - 1));
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(texts(), words);
  spaceBarToggles();

  // A row picked with the pointer (on the press) and typed over at once.
  pause();
  const struct {
    int row;
    QString word;
  } picks[] = {{0, "Uno"}, {2, "Tres"}};
  for (const auto& pick : picks) {
    const double line = m_tab->playheadView()->width() * m_tab->playheadView()->value();
    typeAtOnce(row(pick.row), QPoint(line < 195 ? 300 : 60, 15), pick.row, pick.word, 1);
    if (HasFatalFailure()) return;
  }
  spaceBarToggles();

  // The panel closed with the last caption: the editor keeps its keys.
  while (!captions().empty()) clickButton(row(m_tab->activeCaptionIndex())->deleteButton());
  ASSERT_FALSE(style->isWindowVisible());
  spaceBarToggles();
}

// Wherever the editor stands, the panel and each of its lists stay inside the screen: the panel
// beside the editor's right edge, or its left edge where there is no room, moved up where the
// editor reaches below the screen; a list opens under its control, or above it where there is no
// room below. The panel follows the editor from place to place.
TEST_F(CaptionsTabTest, TheStylePanelAndItsListsStayOnScreenWhereverTheEditorStands) {
  showTab();
  clickButton(m_tab->addFirstCaptionButton());
  VQCaptionStyleWindowController* style = m_tab->captionStyleWindowController();
  ASSERT_TRUE(waitUntil([&] { return style->isWindowVisible(); }));
  QWidget* window = m_editor->window();
  const QRect area = window->screen()->availableGeometry();
  const QSize size = window->frameGeometry().size();
  enum class Side { Right, Left };
  const struct {
    const char* name;
    QPoint topLeft;
    Side side;
  } cases[] = {
      {"top left", area.topLeft(), Side::Right},
      {"right edge", QPoint(area.right() + 1 - size.width(), area.top() + 200), Side::Left},
      {"bottom right, partly below",
       QPoint(area.right() + 1 - size.width(), area.bottom() + 1 - size.height() + 100), Side::Left},
      {"bottom left, partly below", QPoint(area.left(), area.bottom() + 1 - size.height() + 100),
       Side::Right},
      {"bottom middle", QPoint(area.left() + 600, area.bottom() + 1 - size.height()), Side::Right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window->move(c.topLeft);
    ASSERT_TRUE(waitUntil([&] { return window->frameGeometry().topLeft() == c.topLeft; }))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    const QRect editor = window->frameGeometry();
    const auto panelPlaced = [&] {
      const QRect panel = style->window()->frameGeometry();
      const bool beside =
          c.side == Side::Right ? panel.left() == editor.right() + 1 : panel.right() == editor.left() - 1;
      return beside && panel.bottom() == std::min(editor.bottom(), area.bottom()) && area.contains(panel);
    };
    EXPECT_TRUE(waitUntil(panelPlaced))
        << style->window()->frameGeometry().x() << "," << style->window()->frameGeometry().y();
    // Qt takes a window's new place at once; the clicks below go where the display has it, which the
    // window manager may move it to a good while later on a busy machine.
    const QString panelWindow = QString::number(style->window()->winId());
    ASSERT_TRUE(waitUntil([&] {
      return korva::test::desktop::windowGeometry(panelWindow) == style->window()->geometry();
    })) << style->window()->geometry().x()
        << "," << style->window()->geometry().y();
    for (VQPopoverListView* list : {style->fontPopover(), style->sizePopover(), style->animationPopover()}) {
      SCOPED_TRACE(list->objectName().toStdString());
      const QPoint press = list->mapToGlobal(QPoint(20, list->height() / 2));
      korva::test::editor::xdotool(
          {"mousemove", "--sync", QString::number(press.x()), QString::number(press.y()), "click", "1"});
      ASSERT_TRUE(waitUntil([&] { return list->isPopoverShown(); }));
      const QRect control(list->mapToGlobal(QPoint(0, 0)), list->size());
      const QRect popover = list->popover()->frameGeometry();
      EXPECT_TRUE(area.contains(popover)) << popover.y() << "+" << popover.height();
      const bool roomBelow = control.bottom() + popover.height() <= area.bottom();
      EXPECT_EQ(popover.top(), roomBelow ? control.bottom() + 1 : control.top() - popover.height());
      EXPECT_EQ(popover.center().x(), control.center().x());
      if (std::string(c.name) == "bottom middle" && list == style->animationPopover()) {
        korva::test::ui::saveForReview(list->popover(),
                                       QStringLiteral("captions_tab_animation_list_upwards"));
      }
      list->closePopover();
      ASSERT_TRUE(waitUntil([&] { return !list->isPopoverShown(); }));
    }
  }
}

TEST(CaptionRowText, LongTextsAreCutAfterFiftyFiveCharacters) {
  const QString e = QStringLiteral("e\u0301");  // a letter with a combining accent: one character
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // an emoji outside the basic plane
  struct Case {
    QString text;
    QString shown;
  };
  const Case cases[] = {
      {QString(55, QLatin1Char('a')), QString(55, QLatin1Char('a'))},
      {QString(56, QLatin1Char('a')), QString(55, QLatin1Char('a')) + "..."},
      {e.repeated(56), e.repeated(55) + "..."},
      {face.repeated(55), face.repeated(55)},
      {face.repeated(60), face.repeated(55) + "..."},
      {QString(), QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VQCaptionTableCellView::previewText(c.text), c.shown) << c.text.toStdString();
}
