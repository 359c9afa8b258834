#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/palette/KORVAColors.h"
#include "ui/popover/VQPopoverListView.h"
#include "ui/views/VQDimmedGlassView.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>

using namespace korva::test::ui;

namespace {

struct RecordingDelegate : VQPopoverListViewDelegate {
  QList<std::pair<VQPopoverListItemPtr, qint64>> calls;
  void popoverListView(VQPopoverListView*, const VQPopoverListItemPtr& item, qint64 index) override {
    calls.append({item, index});
  }
};

struct ListWindow {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VQPopoverListView* list = new VQPopoverListView();
  RecordingDelegate delegate;
  QList<VQPopoverListItemPtr> items = {VQPopoverListItem::make("Normal", {}, {{"loop", 0}}),
                                       VQPopoverListItem::make("Reverse", {}, {{"loop", 1}}),
                                       VQPopoverListItem::make("Ping-Pong", {}, {{"loop", 2}})};

  explicit ListWindow(qint64 selected = 1) {
    window->resize(300, 200);
    list->setParent(window.get());
    list->setGeometry(20, 20, 150, 30);
    list->setDelegate(&delegate);
    list->setItems(items);
    list->setSelectedItemIndex(selected);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
    EXPECT_TRUE(unhover(list));
  }

  QList<VQPopoverListItemView*> rows() const {
    auto rows = list->popoverContentView()->findChildren<VQPopoverListItemView*>(Qt::FindDirectChildrenOnly);
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    return rows;
  }
  void open() {
    clickAt(list, QPoint(40, 15));  // lands on the shown row, which passes it to the control
    EXPECT_TRUE(korva::test::waitUntil([&] { return list->isPopoverShown(); }));
  }
};

TEST(VQPopoverListView, ThreeItemsWithTheSecondSelected) {
  ListWindow w;
  ASSERT_NE(w.list->selectedItemView(), nullptr);
  EXPECT_EQ(w.list->selectedItemView()->item(), w.items[1]);
  EXPECT_EQ(w.list->selectedItemView()->textLabel()->text(), "Reverse");
  EXPECT_EQ(w.list->selectedItemView()->textLabel()->x(), 10);
  EXPECT_TRUE(w.list->showCaret());
  EXPECT_EQ(w.list->downCaretLabel()->geometry(), QRect(122, 4, 23, 23));
  saveForReview(w.list, "popover-closed");

  w.open();
  QWidget* popover = w.list->popover();
  EXPECT_EQ(popover->size(), QSize(150, 90));
  // Its top centre sits at the middle of the control's bottom edge.
  EXPECT_EQ(popover->mapToGlobal(QPoint(75, 0)), w.list->mapToGlobal(QPoint(75, 30)));
  const auto rows = w.rows();
  ASSERT_EQ(rows.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i]->geometry(), QRect(0, 30 * i, 150, 30));
    EXPECT_EQ(rows[i]->item(), w.items[i]);  // first entry on top
  }
  const QImage image = render(popover);
  EXPECT_PRED3(near, image.pixelColor(145, 5), KORVAColors::KORVADarkGrayColor(), 2);
  EXPECT_PRED3(near, image.pixelColor(145, 35), KORVAColors::KORVALightGrayColor(), 2);
  EXPECT_PRED3(near, image.pixelColor(145, 65), KORVAColors::KORVADarkGrayColor(), 2);
  saveForReview(popover, "popover-open");
}

TEST(VQPopoverListView, ChoosingARowSelectsItAndTellsTheDelegateOnce) {
  ListWindow w;
  w.open();
  QTest::mouseClick(w.rows()[2], Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_TRUE(korva::test::waitUntil([&] { return !w.list->isPopoverShown(); }));
  ASSERT_EQ(w.delegate.calls.size(), 1);
  EXPECT_EQ(w.delegate.calls[0].first, w.items[2]);
  EXPECT_EQ(w.delegate.calls[0].second, 2);
  EXPECT_EQ(w.list->selectedItemIndex(), 2);
  EXPECT_EQ(w.list->selectedItem()->userInfo().value("loop").toInt(), 2);
  EXPECT_EQ(w.list->selectedItemView()->textLabel()->text(), "Ping-Pong");

  w.open();
  const auto rows = w.rows();
  EXPECT_TRUE(rows[2]->highlighted());
  EXPECT_FALSE(rows[1]->highlighted());

  // Ten choices later the control still holds one row besides its caret.
  for (int i = 0; i < 10; ++i) {
    if (!w.list->isPopoverShown()) {
      w.open();
    }
    QTest::mouseClick(w.rows()[i % 3], Qt::LeftButton, {}, QPoint(20, 10));
  }
  EXPECT_EQ(w.list->findChildren<VQPopoverListItemView*>(Qt::FindDirectChildrenOnly).size(), 1);
  EXPECT_EQ(w.delegate.calls.size(), 11);
}

TEST(VQPopoverListView, NoSelectionShowsOnlyTheCaret) {
  ListWindow w(-1);
  EXPECT_EQ(w.list->selectedItemView(), nullptr);
  EXPECT_EQ(w.list->selectedItem(), nullptr);
  w.open();
  for (auto* row : w.rows()) {
    EXPECT_FALSE(row->highlighted());
  }
  QTest::mouseClick(w.rows()[0], Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(w.list->selectedItemIndex(), 0);
  ASSERT_EQ(w.delegate.calls.size(), 1);
  // Out-of-range indexes select nothing.
  w.list->setSelectedItemIndex(7);
  EXPECT_EQ(w.list->selectedItemView(), nullptr);
  EXPECT_EQ(w.list->selectedItem(), nullptr);
}

TEST(VQPopoverListView, HoverColoursOfRows) {
  ListWindow w;
  w.open();
  const auto rows = w.rows();
  ASSERT_TRUE(hover(rows[1]));
  EXPECT_PRED3(near, render(rows[1]).pixelColor(140, 15), KORVAColors::KORVADarkGrayHoveredColor(), 2);
  ASSERT_TRUE(hover(rows[0]));
  EXPECT_PRED3(near, render(rows[0]).pixelColor(140, 15), KORVAColors::KORVADarkGrayHoveredColor(), 2);
  EXPECT_PRED3(near, render(rows[1]).pixelColor(140, 15), KORVAColors::KORVALightGrayColor(), 2);
  ASSERT_TRUE(hover(rows[2]));
  EXPECT_PRED3(near, render(rows[0]).pixelColor(140, 15), KORVAColors::KORVADarkGrayColor(), 2);
}

TEST(VQPopoverListView, DisabledControlCannotBeOpenedAndClosesItsList) {
  ListWindow w;
  w.open();
  w.list->setClicksEnabled(false);
  EXPECT_TRUE(korva::test::waitUntil([&] { return !w.list->isPopoverShown(); }));
  ASSERT_NE(w.list->glassView(), nullptr);
  ASSERT_TRUE(unhover(w.list));  // the shown row would otherwise show its hovered grey beneath the glass
  EXPECT_PRED3(near, render(w.list).pixelColor(100, 15),
               blend(KORVAColors::KORVADarkGrayColor(), Qt::black, 0.5), 2);
  saveForReview(w.list, "popover-disabled");
  clickAt(w.list, QPoint(40, 15));
  korva::test::drainEvents();
  EXPECT_FALSE(w.list->isPopoverShown());
  w.list->setClicksEnabled(true);
  EXPECT_EQ(w.list->glassView(), nullptr);
  w.open();
}

TEST(VQPopoverListView, RowOfReplacedItemsOnlyCloses) {
  ListWindow w;
  w.open();
  auto oldRows = w.rows();
  QPointer<QWidget> oldPopover = w.list->popover();
  w.list->setItems({VQPopoverListItem::make("A"), VQPopoverListItem::make("B")});
  EXPECT_TRUE(oldPopover->isVisible());  // not closed by new items
  QTest::mouseClick(oldRows[0], Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_TRUE(korva::test::waitUntil([&] { return oldPopover.isNull() || !oldPopover->isVisible(); }));
  EXPECT_TRUE(w.delegate.calls.isEmpty());
  EXPECT_EQ(w.list->selectedItemIndex(), 1);
}

TEST(VQPopoverListItemView, ImageItemsShowOnlyTheImageLeftAligned) {
  QImage image(20, 10, QImage::Format_ARGB32);
  image.fill(Qt::red);
  VQPopoverListItemView row(QRect(0, 0, 150, 30));
  row.setItem(VQPopoverListItem::make("ignored", image));
  EXPECT_FALSE(row.imageView()->isHidden());
  EXPECT_TRUE(row.textLabel()->isHidden());
  const QImage drawn = render(&row);
  EXPECT_PRED3(near, drawn.pixelColor(2, 15), QColor(Qt::red), 2);
  EXPECT_PRED3(near, drawn.pixelColor(40, 15), KORVAColors::KORVADarkGrayColor(), 2);
  // An item with neither text nor image changes nothing.
  row.setItem(std::make_shared<VQPopoverListItem>());
  EXPECT_FALSE(row.imageView()->isHidden());
}

}  // namespace
