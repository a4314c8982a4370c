/*
 * Drives table, scroll and collection views and compares what they lay out and report. Rows and
 * Grid each serve as data source and delegate at once: the view asks them for counts and cells,
 * then reports selections, which they write to a log. Most tests put the view in a window and let
 * the driver settle the layout before checking frames or tapping. Time is moved on with the
 * driver's advance(), so timers and animations are checked without real waiting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

using Log = std::vector<std::string>;

// Serves strings by section and counts the cells it had to construct, so reuse shows up as a count
// below the number of rows that have been on screen.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  // Starts with one empty section, so a test can push rows into sections[0] at once.
  std::vector<std::vector<std::string>> sections{{}};
  // Left empty, it gives the table no answer and the table's own row height applies; a value
  // applies to every row.
  std::optional<double> height;
  int made = 0;
  Log log;
  std::optional<long> numberOfSectionsInTableView(ui::TableView&) override { return static_cast<long>(sections.size()); }
  long tableViewNumberOfRowsInSection(ui::TableView&, long s) override {
    return static_cast<long>(sections[static_cast<std::size_t>(s)].size());
  }
  ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
    // Null when no used cell is waiting, and only then is a new one made and counted.
    auto cell = t.dequeueReusableCellWithIdentifier("Row");
    if (!cell) {
      ++made;
      cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Row");
    }
    // Set on both paths, because a reused cell still shows the text of its former row.
    cell->textLabel()->setText(sections[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)]);
    return cell;
  }
  std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return height; }
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath ip) override {
    log.push_back("select " + std::to_string(ip.section) + "." + std::to_string(ip.row));
  }
  void scrollViewDidScroll(ui::ScrollView&) override { log.push_back("scroll"); }
};

class ListTest : public ::testing::Test {
 protected:
  std::shared_ptr<Rows> rows = std::make_shared<Rows>();
  // In the tests `ui.` is this driver while `ui::` still names the namespace, since lookup before
  // `::` ignores variables.
  testkit::UiDriver ui;
};

TEST_F(ListTest, CellsForVisibleRowsAreReusedWhenScrolledAway) {
  for (int i = 0; i < 30; ++i) rows->sections[0].push_back("row " + std::to_string(i));
  auto w = ui.showWindow();
  auto table = ui::make<ui::TableView>(cg::RectMake(0, 0, 375, 440), ui::TableViewStyle::Plain);
  table->setDataSource(rows);
  table->setDelegate(rows);
  auto header = ui::make<ui::View>(cg::RectMake(0, 0, 375, 60));
  table->setTableHeaderView(header);
  w->addSubview(table);
  table->reloadData();
  EXPECT_EQ(table->contentSize(), (cg::Size{375, 60 + 30 * 44}));
  // The header leaves 380 of the 440 points, and 380 / 44 is 8.6, so the ninth row is partly
  // visible and needs a cell too.
  EXPECT_EQ(table->visibleCells().size(), 9u) << "rows 0..8 meet the 440-point window below the header";
  EXPECT_EQ(rows->made, 9);
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), cg::RectMake(0, 60 + 88, 375, 44));

  // Offset 440 shows the content from 440 to 880. With the 60-point header that is rows 8 to 18,
  // eleven at once, so with the first nine cells reused at most two more have to be made.
  table->setContentOffset({0, 44 * 10});
  ui.settle();
  // A row outside the visible part has no cell to return, even though the row exists.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
  ASSERT_NE(table->cellForRowAtIndexPath({0, 12}), nullptr);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->textLabel()->text(), "row 12");
  EXPECT_LE(rows->made, 11) << "scrolled-away cells come back for new rows";

  // The delegate now answers with a height, and the reload makes the table ask again for counts
  // and heights: 60 + 2 * 100.
  rows->height = 100;
  rows->sections[0].resize(2);
  table->reloadData();
  EXPECT_EQ(table->contentSize().height, 60 + 200);
}

// Self-sizing rows: each row as high as its cell's content laid out at the table's width (the
// content's top margin kept below it too), measured again after a reload or a change of width.
TEST_F(ListTest, SelfSizingRowsFollowTheirContentAtTheTablesWidth) {
  // A cell whose height depends on its width: the label leaves 10 points on either side, starts 8
  // from the top and is as high as its wrapped text. The table can measure such a row by laying
  // the cell out at its own width.
  struct Wrapping : ui::TableViewCell {
    std::shared_ptr<ui::Label> text = std::make_shared<ui::Label>();
    Wrapping() : ui::TableViewCell(ui::TableViewCellStyle::Default, "wrap") {
      // Zero lifts the limit on lines, so the text wraps and its height follows the width.
      text->setNumberOfLines(0);
      contentView()->addSubview(text);
    }
    void layoutSubviews() override {
      // The base layout goes first, so that the content view's bounds read next are up to date.
      ui::TableViewCell::layoutSubviews();
      const double w = contentView()->bounds().size.width - 20;
      // Rounded up in the same way as in needs() below, which lets the test compare the heights
      // for equality.
      text->setFrame({10, 8, w, std::ceil(text->sizeThatFits({w, 0}).height)});
    }
  };
  struct Texts : ui::TableViewDataSource {
    std::vector<std::string> texts;
    long tableViewNumberOfRowsInSection(ui::TableView&, long) override {
      return static_cast<long>(texts.size());
    }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& t,
                                                        ui::IndexPath ip) override {
      // The cast gives null for an empty queue as well as for a cell of another type, and either
      // way a new cell is made.
      auto cell = std::dynamic_pointer_cast<Wrapping>(t.dequeueReusableCellWithIdentifier("wrap"));
      if (!cell) cell = std::make_shared<Wrapping>();
      cell->text->setText(texts[static_cast<std::size_t>(ip.row)]);
      // A reused cell was laid out for its former text; without this request its label could keep
      // the old frame.
      cell->setNeedsLayout();
      return cell;
    }
  };
  auto texts = std::make_shared<Texts>();
  const std::string longText =
      "一条很长的评论，写了好几行字，在窄的表格里要折成好几行才放得下全部的内容。";
  texts->texts = {"短", longText};
  // Works out the expected row height without the table: the wrapped text at the table's width
  // less 20, plus the top margin of 8 and the same 8 again below.
  auto needs = [](const std::string& text, double tableWidth) {
    ui::Label label;
    label.setNumberOfLines(0);
    label.setText(text);
    return std::ceil(label.sizeThatFits({tableWidth - 20, 0}).height) + 16;
  };
  auto w = ui.showWindow();
  auto table = ui::make<ui::TableView>(cg::RectMake(0, 0, 200, 600), ui::TableViewStyle::Plain);
  table->rowHeight = ui::TableView::AutomaticDimension;
  // No delegate is set on this table, so no height answer competes with the automatic one.
  table->setDataSource(texts);
  w->addSubview(table);
  ui.settle();
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).size.height, needs("短", 200));
  // The second row starts where the first one ends, so a wrong first height would show in its
  // origin as well.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}),
            cg::RectMake(0, needs("短", 200), 200, needs(longText, 200)));
  EXPECT_GT(needs(longText, 200), needs(longText, 375)) << "the long text wraps more when narrow";
  auto cell = std::dynamic_pointer_cast<Wrapping>(table->cellForRowAtIndexPath({0, 1}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->frame().size.height, needs(longText, 200));
  EXPECT_EQ(cell->text->frame().size.height + 16, needs(longText, 200))
      << "the cell shows what it was measured with";

  // Heights measured at 200 no longer hold at 375, where the long text needs fewer lines.
  table->setFrame(cg::RectMake(0, 0, 375, 600));
  ui.settle();
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).size.height, needs(longText, 375));
  EXPECT_EQ(table->contentSize().height, needs("短", 375) + needs(longText, 375));

  // Swapping the texts gives each row the other's content, so a height remembered by index path
  // from before the reload would be wrong for both.
  texts->texts = {longText, "短"};
  table->reloadData();
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).size.height, needs(longText, 375))
      << "a reload measures again";
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).size.height, needs("短", 375));

  // A cell that shows only the built-in label: its height with the platform's margins, 44 at least.
  rows->sections = {{"a"}};
  auto plain = ui::make<ui::TableView>(cg::RectMake(0, 0, 375, 200), ui::TableViewStyle::Plain);
  plain->rowHeight = ui::TableView::AutomaticDimension;
  plain->setDataSource(rows);
  // This table is in no window; the reload alone is enough for its row heights to be asked.
  plain->reloadData();
  EXPECT_EQ(plain->rectForRowAtIndexPath({0, 0}).size.height, 44);
}

TEST_F(ListTest, TappingACellSelectsItsRow) {
  rows->sections = {{"a", "b"}, {"c"}};
  auto w = ui.showWindow();
  auto table = ui::make<ui::TableView>(w->bounds(), ui::TableViewStyle::Plain);
  table->setDataSource(rows);
  table->setDelegate(rows);
  w->addSubview(table);
  ui.settle();  // the first layout loads the data
  // "c" is the first row of the second section, which the log writes as 1.0, section before row.
  ASSERT_TRUE(ui.tapText("c")) << ui.describe();
  EXPECT_EQ(rows->log, (Log{"select 1.0"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), (ui::IndexPath{1, 0}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({1, 0})->isSelected());
  // The new selection replaces the tapped one, so the cell of row 1.0 has to lose its selected
  // state.
  table->selectRowAtIndexPath(ui::IndexPath{0, 1}, false, ui::TableViewScrollPosition::None);
  EXPECT_EQ(rows->log.size(), 1u) << "selection in code calls no delegate";
  EXPECT_FALSE(table->cellForRowAtIndexPath({1, 0})->isSelected());
}

TEST_F(ListTest, RegisteredNibCellsAwakeOnceAndDequeueNeedsARegistration) {
  // Built with an empty reuse identifier, so the "gift" checked below must have been given to it
  // by the table. The counter shows how often the loading code called awakeFromNib.
  struct Cell : ui::TableViewCell {
    int awakened = 0;
    Cell() : ui::TableViewCell(ui::TableViewCellStyle::Default, "") {}
    void awakeFromNib() override { ++awakened; }
  };
  // The builder plays the part of an interface file and returns its top-level objects, here a
  // single cell.
  ui::Nib::registerNib("TQGiftCell", [](const std::shared_ptr<ns::Object>&) {
    return std::vector<std::shared_ptr<ns::Object>>{std::make_shared<Cell>()};
  });
  auto table = ui::make<ui::TableView>();
  table->registerNib("TQGiftCell", "gift");
  // With an index path the table makes the cell from the registration when none is waiting; an
  // identifier without a registration gives null, as checked below.
  auto cell = std::dynamic_pointer_cast<Cell>(table->dequeueReusableCellWithIdentifier("gift", {0, 0}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->awakened, 1);
  EXPECT_EQ(cell->reuseIdentifier(), "gift");
  EXPECT_EQ(cell->contentView()->className(), "UITableViewCellContentView");
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("unknown", {0, 0}), nullptr);
  // Nib names are registered for the whole process, so this one is taken out again for the tests
  // that follow.
  ui::Nib::unregisterNib("TQGiftCell");
}

TEST_F(ListTest, DraggingAndPagingSettleWithTheDelegateCallsInOrder) {
  // Writes the callbacks into one log in the order they arrive, with the offset at which the
  // content came to rest.
  struct Pager : ui::ScrollViewDelegate {
    Log log;
    void scrollViewWillBeginDragging(ui::ScrollView&) override { log.push_back("willBegin"); }
    void scrollViewDidEndDragging(ui::ScrollView&, bool decelerate) override {
      log.push_back(decelerate ? "didEnd decelerating" : "didEnd");
    }
    void scrollViewDidEndDecelerating(ui::ScrollView& s) override {
      log.push_back("rest at " + std::to_string(static_cast<int>(s.contentOffset().x)));
    }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { log.push_back("animation ended"); }
  };
  auto pager = std::make_shared<Pager>();
  auto w = ui.showWindow();
  auto scroll = ui::make<ui::ScrollView>(cg::RectMake(0, 0, 300, 200));
  scroll->setContentSize({900, 200});
  // A page is as wide as the view, so 900 points of content make three pages, at offsets 0, 300
  // and 600.
  scroll->setPagingEnabled(true);
  scroll->setDelegate(pager);
  w->addSubview(scroll);
  std::vector<std::pair<cg::Point, cg::Point>> offsets;
  scroll->addContentOffsetObserver([&](cg::Point a, cg::Point b) { offsets.emplace_back(a, b); });

  // Moving the finger 200 to the left raises the offset to 200, past the middle of the page.
  ASSERT_TRUE(ui.drag(scroll, {-200, 0}));
  EXPECT_EQ(scroll->contentOffset(), (cg::Point{300, 0})) << "200 of 300 points: the next page";
  EXPECT_EQ(pager->log, (Log{"willBegin", "didEnd decelerating", "rest at 300"}));
  EXPECT_EQ(offsets.back().second, (cg::Point{300, 0}));
  EXPECT_FALSE(scroll->isDragging());

  pager->log.clear();
  // The same gesture without touches. Offset 320 is 20 past a page start, less than half a page,
  // so it falls back to 300. No time is advanced before the checks: endDrag() settles at once.
  scroll->beginDrag();
  scroll->dragTo({320, 0});
  scroll->endDrag();
  EXPECT_EQ(scroll->contentOffset(), (cg::Point{300, 0}));
  EXPECT_EQ(pager->log, (Log{"willBegin", "didEnd decelerating", "rest at 300"}));

  pager->log.clear();
  // An animated change stores the target offset immediately; only the delegate's notice waits for
  // the animation time.
  scroll->setContentOffset({600, 0}, true);
  EXPECT_EQ(scroll->contentOffset(), (cg::Point{600, 0}));
  EXPECT_TRUE(pager->log.empty());
  ui.advance(ui::ScrollView::kScrollAnimationDuration);
  EXPECT_EQ(pager->log, (Log{"animation ended"}));
  EXPECT_EQ(scroll->maximumContentOffset(), (cg::Point{600, 0}));

  // The inset is observable too (the typed observers above cover offset and size); only a change
  // is announced, prior notices where asked.
  std::vector<std::string> insets;
  // Its address alone identifies the observer, for adding as well as for removing; the value is
  // not used.
  int observer = 0;
  scroll->addObserver(&observer, "contentInset",
                      ns::KeyValueObservingOptionOld | ns::KeyValueObservingOptionNew |
                          ns::KeyValueObservingOptionPrior,
                      [&](const std::string&, const ns::KeyValueChange& c) {
                        auto was = ns::unboxKeyValue<cg::EdgeInsets>(c.oldValue);
                        // The fallback of -1 marks a notice that carries no new value, which is
                        // how the prior notice shows up as "0>-1".
                        auto now = ns::unboxKeyValue<cg::EdgeInsets>(c.newValue, {-1, -1, -1, -1});
                        insets.push_back((c.isPrior ? "prior " : "") +
                                         std::to_string(int(was.top)) + ">" +
                                         std::to_string(int(now.top)));
                      });
  scroll->setContentInset({40, 0, 0, 0});
  // The same inset again is no change, so the list below holds the two notices of the first call
  // and nothing more.
  scroll->setContentInset({40, 0, 0, 0});
  EXPECT_EQ(insets, (std::vector<std::string>{"prior 0>-1", "0>40"}));
  // A top inset of 40 lets the content be pulled 40 points below its usual start.
  EXPECT_EQ(scroll->minimumContentOffset(), (cg::Point{0, -40}));
  // The callback writes to a local vector, so it must be gone before that vector is.
  scroll->removeObserver(&observer);
}

TEST_F(ListTest, DefaultModeTimersWaitWhileAScrollViewIsDragged) {
  using namespace std::chrono_literals;
  auto loop = ns::RunLoop::main();
  auto w = ui.showWindow();
  auto scroll = ui::make<ui::ScrollView>(cg::RectMake(0, 0, 300, 200));
  scroll->setContentSize({300, 2000});
  w->addSubview(scroll);
  int defaultTicks = 0, commonTicks = 0, frames = 0, delayed = 0;
  // Scheduled in the default mode right away, unlike the next timer, which runs in no mode until
  // it is added to the loop.
  auto defaultTimer = ns::Timer::scheduledTimer(1s, true, [&] { ++defaultTicks; });
  auto commonTimer = ns::Timer::timer(1s, true, [&] { ++commonTicks; });
  commonTimer->addToRunLoop(loop, ns::RunLoopCommonModes);
  auto link = ns::DisplayLink::create([&](ns::DisplayLink&) { ++frames; });
  // Without a mode given, the link runs in the default mode and so pauses during tracking like the
  // first timer.
  link->addToRunLoop(loop);
  loop->postAfter(500ms, [&] { ++delayed; });

  // A finger drags the content and stays down.
  ASSERT_TRUE(w->touchDown({150, 150}));
  // The two moves turn the touch into a drag, which switches the main loop to tracking mode for as
  // long as the finger stays down.
  w->touchMove({150, 120});
  w->touchMove({150, 90});
  ASSERT_TRUE(scroll->isDragging());
  EXPECT_EQ(loop->currentMode(), ns::RunLoopTrackingMode);
  // In 2.5 seconds the one-second timer in the common modes is due at 1 and 2, and the posted work
  // at 0.5.
  ui.advance(2.5);
  EXPECT_EQ(defaultTicks, 0);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(commonTicks, 2);  // the common modes include tracking
  EXPECT_EQ(delayed, 1);      // and so does the work the loop owes

  // Let go: what waited fires once (missed periods are skipped), then on its usual schedule.
  w->touchUp({150, 90});
  EXPECT_EQ(loop->currentMode(), ns::RunLoopDefaultMode);
  ui.settle();
  // Two periods passed during the drag, yet the timer catches up with a single call.
  EXPECT_EQ(defaultTicks, 1);
  EXPECT_EQ(frames, 1);
  // This covers the span from 2.5 to 3.5 seconds, so both timers are due once, at 3.
  ui.advance(1);
  EXPECT_EQ(defaultTicks, 2);
  EXPECT_EQ(commonTicks, 3);
  EXPECT_GE(frames, 60);

  // A scroll view released in the middle of a drag takes the tracking mode with it.
  auto other = ui::make<ui::ScrollView>(cg::RectMake(0, 0, 300, 200));
  other->beginDrag();
  EXPECT_EQ(loop->currentMode(), ns::RunLoopTrackingMode);
  // Drops the last owner in the middle of its drag. Were the tracking mode left behind, the
  // default timers would stay silent from here on.
  other.reset();
  EXPECT_EQ(loop->currentMode(), ns::RunLoopDefaultMode);
  ui.advance(1);
  EXPECT_EQ(defaultTicks, 3);

  // The callbacks write to local counters and the main loop outlives this test, so they have to be
  // stopped before it returns.
  defaultTimer->invalidate();
  commonTimer->invalidate();
  link->invalidate();
}

// Serves one cell per item, tagged 100 plus the item number so that a test can find it by tag, and
// refuses to have item 0 selected.
class Grid : public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
 public:
  long items = 7;
  Log log;
  long collectionViewNumberOfItemsInSection(ui::CollectionView&, long) override { return items; }
  ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(ui::CollectionView& c, ui::IndexPath ip) override {
    // "coupon" must have been registered with the view beforehand: an unknown identifier gives
    // null, and the next line uses the cell without a check.
    auto cell = c.dequeueReusableCellWithReuseIdentifier("coupon", ip);
    cell->setTag(100 + ip.item());
    return cell;
  }
  std::optional<bool> collectionViewShouldSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) override {
    return ip.item() != 0;
  }
  void collectionViewDidSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) override {
    log.push_back("select " + std::to_string(ip.item()));
  }
};

TEST_F(ListTest, FlowLayoutFillsLinesAndSelectsOnTap) {
  auto grid = std::make_shared<Grid>();
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->itemSize = {100, 60};
  layout->minimumInteritemSpacing = 10;
  layout->minimumLineSpacing = 20;
  // Top, left, bottom, right: lines start 15 points in and the first one 5 points down.
  layout->sectionInset = {5, 15, 5, 15};
  auto w = ui.showWindow();
  auto cv = ui::make<ui::CollectionView>(cg::RectMake(0, 0, 350, 150), layout);
  cv->registerClass([](const std::string&) { return std::make_shared<ui::CollectionViewCell>(); }, "coupon");
  cv->setDataSource(grid);
  cv->setDelegate(grid);
  w->addSubview(cv);
  ui.settle();
  // Three of 100 fit in 350 - 30 with spacing 10 (320 points); seven items make three lines.
  EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}), cg::RectMake(235, 5, 100, 60));
  // A fourth item would need 430 points, so it opens the next line at y = 5 + 60 + 20 = 85.
  EXPECT_EQ(cv->frameForItemAtIndexPath({0, 3}), cg::RectMake(15, 85, 100, 60));
  EXPECT_EQ(cv->contentSize(), (cg::Size{350, 5 + 3 * 60 + 2 * 20 + 5}));
  // The third line starts at 5 + 2 * (60 + 20) = 165, outside the height of 150, so the seventh
  // item has no cell yet.
  EXPECT_EQ(cv->visibleCells().size(), 6u) << "the third line starts below the bounds";

  // Tag 101 is item 1 and tag 100 is item 0, so the second tap reaches a cell but must neither
  // call the delegate nor change the selection.
  ASSERT_TRUE(ui.tap(ui.findByTag(101)));
  ASSERT_TRUE(ui.tap(ui.findByTag(100)));
  EXPECT_EQ(grid->log, (Log{"select 1"})) << "the delegate refused item 0";
  EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<ui::IndexPath>{{0, 1}}));
  EXPECT_EQ(cv->dequeueReusableCellWithReuseIdentifier("missing", {0, 0}), nullptr);
}

}  // namespace
