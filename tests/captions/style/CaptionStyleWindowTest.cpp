/*
 * UI tests drive the caption style panel with the real pointer and keyboard through xdotool, under
 * a freshly started window manager. The fixture shows a controller on one shared caption and
 * records each delegate call in EditLog together with the caption's text at that moment. A test
 * can therefore check both what changed in the caption and what the owner was told. The tests
 * cover what the panel shows for known and out-of-range values, how list choices and colour
 * swatches write the caption, how typing and pasting keep to the caption's text limit, and where
 * the panel stands beside its parent window.
 */
#include "captions/model/VQTimedCaption.h"
#include "captions/model/VQTimedCaptionAnimation.h"
#include "captions/model/VQTimedCaptionFadeAnimation.h"
#include "captions/style/VQCaptionStyleWindowController.h"
#include "captions/style/VQColorPickerView.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/palette/KORVAColors.h"
#include "ui/popover/VQPopoverListItemView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

#include <algorithm>
#include <functional>

using korva::test::drainEvents;
using korva::test::waitUntil;
using korva::test::editor::startWindowManager;
using korva::test::editor::xdotool;
using platform::media::MediaTime;

namespace {

// Stores the window and caption of each call plus the text at that moment, because the caption
// object is shared and its later text would hide what each call carried.
struct EditLog : VQCaptionStyleWindowDelegate {
  QList<std::pair<QWidget*, std::shared_ptr<VQTimedCaption>>> calls;
  QStringList texts;  // the caption's text at each call
  void captionStyleWindow(QWidget* window, const std::shared_ptr<VQTimedCaption>& caption) override {
    calls.append({window, caption});
    texts.append(caption ? caption->text() : QString());
  }
};

// Collects each colour the picker reports, in order.
struct PickLog : VQColorPickerViewDelegate {
  QList<QColor> colors;
  void colorPickerView(VQColorPickerView*, const QColor& color) override { colors.append(color); }
};

// A press and release of the real pointer at a point of a shown widget.
void click(QWidget* widget, QPoint at) {
  const QPoint global = widget->mapToGlobal(at);
  // A synchronous move to where the pointer already is waits for a motion that never comes.
  if (QCursor::pos() != global)
    xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
  // Clicks button 1 where the pointer now is, which the move above has put on the target.
  xdotool({"click", "1"});
}
// Aims at the centre of the widget's own rectangle.
void click(QWidget* widget) { click(widget, widget->rect().center()); }

std::shared_ptr<VQTimedCaption> makeCaption() {
  auto caption = std::make_shared<VQTimedCaption>(QSizeF(640, 360), MediaTime::fromSeconds(10, 600),
                                                  QStringLiteral("Hello"), MediaTime::fromSeconds(1, 600),
                                                  MediaTime::fromSeconds(3, 600));
  // Size 2, type 3 and yellow are the MD entry, the Move entry and the second swatch that the
  // first test expects to see selected.
  caption->setSize(2);
  caption->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(3));
  caption->setColor(KORVAColors::KORVAYellowColor());
  return caption;
}

class CaptionStyleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(startWindowManager());
    m_style = std::make_unique<VQCaptionStyleWindowController>();
    // The delegate is set before the caption is loaded, so a notification sent while loading would
    // be logged; the first test expects none.
    m_style->setDelegate(&m_log);
    m_caption = makeCaption();
    m_style->setCaption(m_caption);
    // A window mapped while the freshly started manager is still taking over the screen may never be
    // exposed; shown again, it is.
    bool exposed = false;
    // Makes at most three attempts, and a failed one closes the window before the next, so each
    // attempt maps it afresh.
    for (int attempt = 0; attempt < 3 && !exposed; ++attempt) {
      m_style->showWindow();
      exposed = QTest::qWaitForWindowExposed(m_style->window(), 3000);
      if (!exposed) {
        m_style->close();
      }
    }
    ASSERT_TRUE(exposed);
    // Moved once the manager has placed the new window (it may place it on its own first); the pointer
    // is aimed from the position Qt knows, so wait until the frame stands where it was put.
    m_style->window()->move(200, 150);
    ASSERT_TRUE(waitUntil([&] { return m_style->window()->frameGeometry().topLeft() == QPoint(200, 150); }))
        << m_style->window()->frameGeometry().x() << "," << m_style->window()->frameGeometry().y();
  }

  QList<VQPopoverListItemView*> rowsOf(VQPopoverListView* list) {
    // Takes direct children only and sorts them by y, so rows come in display order whatever order
    // findChildren returns.
    auto rows = list->popoverContentView()->findChildren<VQPopoverListItemView*>(Qt::FindDirectChildrenOnly);
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return rows;
  }

  // Opens the list with the pointer and clicks the row with the given text.
  void choose(VQPopoverListView* list, const QString& text) {
    // Clicks 20 points in from the list's left edge at mid-height to open its popover.
    click(list, QPoint(20, list->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return list->isPopoverShown(); })) << text.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->popover(), korva::test::kWindowWaitMs));
    for (VQPopoverListItemView* row : rowsOf(list)) {
      if (row->item()->text() == text) {
        click(row);
        // Waiting for the popover to close makes sure the choice has been applied before the
        // caller checks the caption.
        ASSERT_TRUE(waitUntil([&] { return !list->isPopoverShown(); })) << text.toStdString();
        return;
      }
    }
    FAIL() << "no row " << text.toStdString();
  }

  EditLog m_log;
  std::unique_ptr<VQCaptionStyleWindowController> m_style;
  std::shared_ptr<VQTimedCaption> m_caption;
};

TEST_F(CaptionStyleWindowTest, ShowsTheCaptionsValuesAndOutlinesItsSwatch) {
  EXPECT_EQ(m_style->textField()->toPlainText(), "Hello");
  EXPECT_EQ(m_style->fontPopover()->selectedItem()->text(), "Default");
  EXPECT_EQ(m_style->sizePopover()->selectedItem()->text(), "MD");
  EXPECT_EQ(m_style->animationPopover()->selectedItem()->text(), "Move");
  // Swatch 1 holds the yellow set by makeCaption, so it alone is highlighted.
  const auto swatches = m_style->colorPicker()->swatches();
  for (int i = 0; i < swatches.size(); ++i) {
    EXPECT_EQ(swatches[i]->highlighted(), i == 1) << i;
  }
  EXPECT_TRUE(m_log.calls.isEmpty());  // showing values is not an edit
  korva::test::ui::saveForReview(m_style->window(), QStringLiteral("caption-style-panel"));

  // Values from elsewhere (a damaged archive, another font): the first entries, the italic font.
  struct Case {
    const char* font;
    qint64 size;
    qint64 type;
    const char* fontShown;
    const char* sizeShown;
    const char* animationShown;
  };
  // OpenSans, Helvetica and lowercase nexablack all show as Italicized, so only the exact
  // NexaBlack spelling shows as Default. Sizes 9 and -1 show XS, and a null animation shows None.
  const Case cases[] = {
      {"OpenSans-BoldItalic", 0, 4, "Italicized", "XL", "Drop"},
      {"Helvetica", 4, 1, "Italicized", "XS", "Fade"},
      {"NexaBlack", 9, 9, "Default", "XS", "None"},
      {"nexablack", -1, 0, "Italicized", "XS", "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    auto other = std::make_shared<VQTimedCaption>();
    other->setFontName(QString::fromLatin1(c.font));
    other->setSize(c.size);
    other->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(c.type));
    // Type 9 is replaced by a null animation, so the panel must show a caption that has no
    // animation object.
    if (c.type == 9) {
      other->setAnimation(nullptr);
    }
    // A colour that matches no swatch must leave every swatch unhighlighted.
    other->setColor(QColor(1, 2, 3));
    m_style->setCaption(other);
    EXPECT_EQ(m_style->fontPopover()->selectedItem()->text(), c.fontShown);
    EXPECT_EQ(m_style->sizePopover()->selectedItem()->text(), c.sizeShown);
    EXPECT_EQ(m_style->animationPopover()->selectedItem()->text(), c.animationShown);
    for (auto* swatch : m_style->colorPicker()->swatches()) {
      EXPECT_FALSE(swatch->highlighted());
    }
  }
}

TEST_F(CaptionStyleWindowTest, ListChoicesWriteTheCaptionAndTellTheOwner) {
  struct Case {
    // A pointer to one of the controller's getters, so one table can drive all three lists.
    VQPopoverListView* (VQCaptionStyleWindowController::*list)() const;
    const char* text;
    std::function<bool(const VQTimedCaption&)> holds;
  };
  // XL writes 0, LG 1 and XS 4; the font entries write the full font names; Drop writes type 4 and
  // None type 0.
  const Case cases[] = {
      {&VQCaptionStyleWindowController::sizePopover, "XL", [](auto& c) { return c.size() == 0; }},
      {&VQCaptionStyleWindowController::sizePopover, "XS", [](auto& c) { return c.size() == 4; }},
      {&VQCaptionStyleWindowController::sizePopover, "LG", [](auto& c) { return c.size() == 1; }},
      {&VQCaptionStyleWindowController::fontPopover, "Italicized",
       [](auto& c) { return c.fontName() == "OpenSans-BoldItalic"; }},
      {&VQCaptionStyleWindowController::fontPopover, "Default",
       [](auto& c) { return c.fontName() == "NexaBlack"; }},
      {&VQCaptionStyleWindowController::animationPopover, "Drop",
       [](auto& c) { return c.animation()->type() == 4; }},
      {&VQCaptionStyleWindowController::animationPopover, "None",
       [](auto& c) { return c.animation()->type() == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each choice must add exactly one call, naming the panel's window and the same shared caption
    // object.
    const qsizetype before = m_log.calls.size();
    choose((m_style.get()->*c.list)(), QString::fromLatin1(c.text));
    EXPECT_TRUE(c.holds(*m_caption));
    ASSERT_EQ(m_log.calls.size(), before + 1);
    EXPECT_EQ(m_log.calls.back().first, m_style->window());
    EXPECT_EQ(m_log.calls.back().second, m_caption);
  }

  // Each Fade choice is a new object with the kind's default duration, even over a changed one.
  choose(m_style->animationPopover(), QStringLiteral("Fade"));
  const auto firstFade = m_caption->animation();
  ASSERT_NE(dynamic_cast<const VQTimedCaptionFadeAnimation*>(firstFade.get()), nullptr);
  EXPECT_DOUBLE_EQ(firstFade->duration(), 0.1);
  // Choosing Fade again while a fade is set still puts in a new animation object.
  choose(m_style->animationPopover(), QStringLiteral("Fade"));
  EXPECT_NE(m_caption->animation(), firstFade);
  EXPECT_DOUBLE_EQ(m_caption->animation()->duration(), 0.1);
}

TEST_F(CaptionStyleWindowTest, SwatchesSetTheColourAndNothingHappensWithoutACaption) {
  VQColorPickerView* picker = m_style->colorPicker();
  // The six swatches in display order; each click is checked against this list by index.
  const QList<QColor> expected = {Qt::white,
                                  KORVAColors::KORVAYellowColor(),
                                  KORVAColors::KORVAGreenColor(),
                                  KORVAColors::KORVARedColor(),
                                  KORVAColors::KORVABlueColor(),
                                  KORVAColors::KORVAPurpleColor()};
  const auto swatches = picker->swatches();
  ASSERT_EQ(swatches.size(), expected.size());
  for (int i = 0; i < swatches.size(); ++i) {
    SCOPED_TRACE(i);
    click(swatches[i]);
    // The click goes through the display server, so the test waits for the colour to change; each
    // click adds exactly one call.
    ASSERT_TRUE(waitUntil([&] { return m_caption->color() == expected[i]; }));
    EXPECT_EQ(m_log.calls.size(), i + 1);
    for (int j = 0; j < swatches.size(); ++j) {
      EXPECT_EQ(swatches[j]->highlighted(), j == i) << j;
    }
  }
  // The highlighted last swatch gets a 2-point border in the green palette colour.
  EXPECT_EQ(swatches[5]->borderWidth(), 2.0);
  EXPECT_EQ(swatches[5]->borderColor(), KORVAColors::KORVAGreenColor());
  korva::test::ui::saveForReview(m_style->window(), QStringLiteral("caption-style-panel-purple"));

  // No caption: a swatch or a list choice changes nothing and tells nobody.
  m_style->setCaption(nullptr);
  const qsizetype calls = m_log.calls.size();
  click(swatches[2]);
  // The swatch still highlights, which shows the click arrived and only the write to the caption
  // was skipped.
  ASSERT_TRUE(waitUntil([&] { return swatches[2]->highlighted(); }));
  choose(m_style->sizePopover(), QStringLiteral("XL"));
  drainEvents();
  EXPECT_EQ(m_caption->color(), expected[5]);
  EXPECT_EQ(m_caption->size(), 2);
  EXPECT_EQ(m_log.calls.size(), calls);
}

TEST_F(CaptionStyleWindowTest, TypingFollowsEveryKeystrokeAndAClickSelectsThePlaceholder) {
  // With the placeholder loaded, the first click into the field is expected to select all of it,
  // so typing replaces it.
  m_caption->setText(QString::fromLatin1(VQCaptionTextView::kPlaceholderText));
  m_style->reloadFields();
  click(m_style->textField(), QPoint(10, 10));
  ASSERT_TRUE(waitUntil([&] { return m_style->textField()->hasFocus(); }));
  EXPECT_EQ(m_style->textField()->textCursor().selectedText(), VQCaptionTextView::kPlaceholderText);

  // Sends the keys 30 ms apart, and the log is then expected to show one call per key.
  xdotool({"type", "--delay", "30", "Hey"});
  ASSERT_TRUE(waitUntil([&] { return m_caption->text() == "Hey"; })) << m_caption->text().toStdString();
  // The placeholder went with the first key; each key told the owner with the text so far.
  EXPECT_EQ(m_log.texts.mid(m_log.texts.size() - 3), (QStringList{"H", "He", "Hey"}));

  // A click into other text only places the cursor (the selection made here goes).
  m_style->textField()->selectAll();
  click(m_style->textField(), QPoint(30, 10));
  ASSERT_TRUE(waitUntil([&] { return m_style->textField()->textCursor().selectedText().isEmpty(); }));
  drainEvents();
  EXPECT_TRUE(m_style->textField()->textCursor().selectedText().isEmpty());
  EXPECT_EQ(m_caption->text(), "Hey");
}

// Each case starts from Hello and puts 100,000 z's into the field in a different way. The caption
// and the field must both hold the same cut text, and the last notification must carry it.
TEST_F(CaptionStyleWindowTest, AHugePasteIsCutToTheLongestTextACaptionKeeps) {
  const qsizetype limit = VQTimedCaption::kMaximumTextLength;
  const QString huge(100000, 'z');
  struct Case {
    const char* name;
    std::function<void(VQCaptionTextView*)> put;
    QString expected;
  };
  const Case cases[] = {
      {"pasted after the text",
       [&](VQCaptionTextView* box) {
         box->moveCursor(QTextCursor::End);
         QApplication::clipboard()->setText(huge);
         box->paste();
       },
       "Hello" + QString(limit - 5, 'z')},
      {"pasted over the selected text",
       [&](VQCaptionTextView* box) {
         box->selectAll();
         QApplication::clipboard()->setText(huge);
         box->paste();
       },
       QString(limit, 'z')},
      // Put in past the paste's cut: what goes in is cut, what was there stays.
      {"inserted at the start",
       [&](VQCaptionTextView* box) {
         box->moveCursor(QTextCursor::Start);
         box->insertPlainText(huge);
       },
       QString(limit - 5, 'z') + "Hello"},
      {"inserted in the middle",
       [&](VQCaptionTextView* box) {
         QTextCursor at = box->textCursor();
         at.setPosition(2);
         box->setTextCursor(at);
         box->insertPlainText(huge);
       },
       "He" + QString(limit - 5, 'z') + "llo"},
      // One character longer than the room is cut between its code points, not dropped.
      {"a letter under 1,500 accents pasted over the text",
       [&](VQCaptionTextView* box) {
         box->selectAll();
         QApplication::clipboard()->setText("e" + QString(1500, QChar(0x0301)));
         box->paste();
       },
       "e" + QString(limit - 1, QChar(0x0301))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // setText and reloadFields reset both the caption and the field before each case, so the cases
    // do not build on one another.
    m_caption->setText(QStringLiteral("Hello"));
    m_style->reloadFields();
    c.put(m_style->textField());
    // Compared as a whole and by length, so a failure prints the lengths rather than the texts.
    EXPECT_EQ(m_caption->text().size(), c.expected.size());
    EXPECT_TRUE(m_caption->text() == c.expected);
    EXPECT_TRUE(m_style->textField()->toPlainText() == c.expected);
    EXPECT_TRUE(m_log.texts.last() == c.expected) << "the owner hears of the text the caption kept";
  }
}

// Keys typed on the display's keyboard into a box with little or no room: a key that does not fit is
// refused, and the text already there is never cut; keys that delete or replace the selection work.
TEST_F(CaptionStyleWindowTest, AKeystrokeWithoutRoomIsRefusedAndTheTextStays) {
  const qsizetype limit = VQTimedCaption::kMaximumTextLength;
  // A text of exactly the limit ending in END, so a failure message can show which end changed.
  const QString full = QString(limit - 3, 'a') + "END";
  enum Where { Start, End, EndSelected };
  struct Case {
    const char* name;
    QString text;
    Where where;
    QStringList keys;  // "type" followed by text, or key names for xdotool's "key"
    QString expected;
  };
  // With two units of room, typing XYZ at the start keeps XY and refuses Z. Typing over the
  // selected END frees three units for XY, and Backspace at the end removes the D.
  const Case cases[] = {
      {"full, typed at the start", full, Start, {"type", "XY"}, full},
      {"two units of room",
       QString(limit - 5, 'a') + "END",
       Start,
       {"type", "XYZ"},
       "XY" + QString(limit - 5, 'a') + "END"},
      {"full, a line break", full, Start, {"key", "Return"}, full},
      {"full, typed over the selected end",
       full,
       EndSelected,
       {"type", "XY"},
       QString(limit - 3, 'a') + "XY"},
      {"full, a key that deletes", full, End, {"key", "BackSpace"}, QString(limit - 3, 'a') + "EN"},
  };
  struct Marker : QObject {
    bool seen = false;
    // Only notes an F12 press and returns false, so every event still reaches the field.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12)
        seen = true;
      return false;
    }
  } marker;
  VQCaptionTextView* box = m_style->textField();
  box->installEventFilter(&marker);
  click(box, QPoint(10, 10));
  // The field needs focus in the active window, because xdotool types into whichever window has
  // focus.
  ASSERT_TRUE(waitUntil([&] { return box->hasFocus() && m_style->window()->isActiveWindow(); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_caption->setText(c.text);
    m_style->reloadFields();
    QTextCursor at = box->textCursor();
    // Start puts the cursor at 0 and End at the end; EndSelected then selects the last three
    // units, the END.
    at.setPosition(c.where == Start ? 0 : static_cast<int>(c.text.size()));
    if (c.where == EndSelected) at.setPosition(static_cast<int>(c.text.size()) - 3, QTextCursor::KeepAnchor);
    box->setTextCursor(at);
    // Counts the calls made before the keys, so a refused key can be shown to add none.
    const qsizetype told = m_log.texts.size();
    // Typed text is sent with 30 ms between keys; key names are passed to xdotool as given.
    xdotool(c.keys.front() == "type" ? QStringList{"type", "--delay", "30", c.keys.back()} : c.keys);
    // A key that does nothing in the box, pressed last: once it arrives, every key before it was handled.
    marker.seen = false;
    xdotool({"key", "F12"});
    ASSERT_TRUE(waitUntil([&] { return marker.seen; }));
    EXPECT_EQ(m_caption->text().size(), c.expected.size());
    EXPECT_TRUE(m_caption->text() == c.expected)
        << m_caption->text().left(8).toStdString() << "..." << m_caption->text().right(8).toStdString();
    EXPECT_TRUE(box->toPlainText() == c.expected);
    // The owner heard of each change, and of none where nothing changed.
    if (c.expected == c.text) {
      EXPECT_EQ(m_log.texts.size(), told);
    } else {
      EXPECT_TRUE(m_log.texts.last() == c.expected);
    }
  }
}

// For two parent rectangles, the placed panel's left edge must be one pixel past the parent's
// right edge, since QRect::right() is the last pixel inside, and the two bottoms must match.
TEST(CaptionStylePanel, StandsAtTheRightEdgeOfItsParentWithBottomsLevelAndAboveNormalWindows) {
  ASSERT_TRUE(startWindowManager());
  for (const QRect parentGeometry : {QRect(50, 60, 400, 500), QRect(300, 40, 300, 180)}) {
    SCOPED_TRACE(parentGeometry.x());
    QWidget parent;
    parent.setGeometry(parentGeometry);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, korva::test::kWindowWaitMs));
    VQCaptionStyleWindowController style;
    style.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(style.window(), korva::test::kWindowWaitMs));
    style.placeBesideWindow(&parent);
    ASSERT_TRUE(waitUntil([&] {
      const QRect p = parent.frameGeometry();
      const QRect s = style.window()->frameGeometry();
      return s.left() == p.right() + 1 && s.bottom() == p.bottom();
    })) << "parent "
        << parent.frameGeometry().x() << "," << parent.frameGeometry().y() << " "
        << parent.frameGeometry().width() << "x" << parent.frameGeometry().height() << "; panel "
        << style.window()->frameGeometry().x() << "," << style.window()->frameGeometry().y();

    VQCaptionStyleWindow* window = style.window();
    // The panel's level is checked together with the stays-on-top hint. Its black background is
    // checked both in the palette and in a rendered pixel near the bottom-left corner.
    EXPECT_EQ(window->level(), 26);
    EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black));
    const QImage picture = korva::test::ui::render(window);
    EXPECT_EQ(picture.pixelColor(2, picture.height() - 2), QColor(Qt::black));

    // After close, the controller must report its window as not visible.
    style.close();
    EXPECT_FALSE(style.isWindowVisible());
  }
}

}  // namespace
