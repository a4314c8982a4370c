/*
 * Drives a paged list screen through header and footer refreshes and checks its rows, page
 * counters and footer state. A load in PagedList notes the page asked for and posts the answer to
 * the main queue; the answer updates the rows and counters, then calls
 * tableViewDidFinishTriggerHeader, which itself posts the change of header and footer state. The
 * tests therefore script `server`, trigger a load, and let the UiDriver run the queued turns
 * before they check anything. The last two tests use a plain TQRefreshViewController to pin down
 * the finishing step alone.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Window.h"
#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"
#include "platformsdk/uikit/TQRefreshNormalHeader.h"
#include "platformsdk/uikit/TQRefreshViewController.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"
#include "tests/platformsdk/uikit/kit_helpers.h"

namespace {

using TQRefresh::TQ_footer;
using TQRefresh::TQ_header;

// A list screen as the user centre writes them, over a scripted page source whose answers arrive
// in a later turn, like network completions. A page missing from `server` fails.
class PagedList : public TQRefreshViewController {
 public:
  struct Page {
    int rows;
    int totalPage;
  };
  std::map<int, Page> server;
  // Filled when a request is made, not when it is answered, so failed pages are listed too.
  std::vector<int> asked;

  void setUp() {
    tableView()->setFrame({{0, 0}, {320, 480}});
    setShowRefreshHeader(true);
    tableViewDidTriggerHeaderRefresh();
  }
  void tableViewDidTriggerHeaderRefresh() override { load(1, true); }
  void tableViewDidTriggerFooterRefresh() override {
    // The page is raised before the request goes out, and the failure path does not lower it
    // again: if page 2 fails, the next trigger asks for page 3.
    setPage(page() + 1);
    load(page(), false);
  }
  long tableViewNumberOfRowsInSection(ui::TableView&, long) override {
    return static_cast<long>(dataSource().size());
  }

 private:
  void load(int page, bool first) {
    asked.push_back(page);
    // The posted block owns the screen until the answer has run. shared_from_this() needs the
    // object to be held by a shared_ptr already, hence make_shared in the tests.
    auto me = std::static_pointer_cast<PagedList>(shared_from_this());
    ns::dispatchMain([me, page, first] {
      auto found = me->server.find(page);
      if (found == me->server.end()) {
        // A failure leaves before the rows and counters are touched, but the finish call is still
        // made, or the refresh would never end.
        me->tableViewDidFinishTriggerHeader(first, false);
        return;
      }
      // Old rows go only once a first page has arrived, so a failed reload keeps them.
      if (first) me->dataSource().clear();
      for (int i = 0; i < found->second.rows; ++i)
        me->dataSource().push_back(ns::Value(page * 100 + i));
      // After a reload this takes the counter back to 1, however far the list had been paged.
      me->setPage(page);
      me->setTotalPage(found->second.totalPage);
      // Switched on by the first good answer, so there is no footer to trigger while the list has
      // never loaded.
      if (first) me->setShowRefreshFooter(true);
      me->tableViewDidFinishTriggerHeader(first, true);
    });
  }
};

class ListScreenTest : public ::testing::Test {
 protected:
  ListScreenTest() {
    window = ui.showWindow();
    list->loadViewIfNeeded();
    list->view()->setFrame({{0, 0}, {320, 480}});
    window->addSubview(list->view());
  }
  ui::TableView& table() { return *list->tableView(); }
  long rows() { return table().numberOfRowsInSection(0); }
  std::shared_ptr<TQRefreshAutoNormalFooter> footer() {
    return std::dynamic_pointer_cast<TQRefreshAutoNormalFooter>(TQ_footer(table()));
  }
  // Scrolls from the top to where the whole footer is in view.
  void scrollToEnd() {
    // Going to the top first makes the next assignment a real move, even when the table already
    // rests at its end.
    table().setContentOffset({0, 0});
    // 480 is the height of the table. Content 900 high with a bottom inset of 44 would give 900 -
    // 480 + 44 = 464, which shows the inset area below the last row as well.
    table().setContentOffset(
        {0, table().contentSize().height - 480 + table().contentInset().bottom});
    ui.advance(0.5);
  }

  // Members are built in this order and destroyed in reverse, so the list and window are released
  // before the driver, the bundle path and the homes.
  h5test::TestHomes homes;
  kittest::ScopedMainBundle bundle;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<PagedList> list = std::make_shared<PagedList>();
};

TEST_F(ListScreenTest, SetUp) {
  EXPECT_EQ(list->page(), 0);
  EXPECT_FALSE(list->showRefreshHeader());
  EXPECT_EQ(TQ_header(table()), nullptr);
  EXPECT_EQ(list->navigationItem()->titleView(), list->navTitleL());
  EXPECT_EQ(list->navTitleL()->font().pointSize(), 18);
  EXPECT_EQ(table().superview(), list->view());
  EXPECT_EQ(table().separatorStyle, ui::TableViewCellSeparatorStyle::None);
  EXPECT_FALSE(table().showsVerticalScrollIndicator);
  EXPECT_EQ(table().tableFooterView(), list->defaultFooterView());

  list->setShowRefreshHeader(true);
  auto header = TQ_header(table());
  ASSERT_TRUE(std::dynamic_pointer_cast<TQRefreshNormalHeader>(header));
  EXPECT_EQ(header->accessibilityIdentifier(), "refresh_header");
  EXPECT_TRUE(std::static_pointer_cast<TQRefreshNormalHeader>(header)->stateLabel()->isHidden());
  // Setting the flag to the value it has must keep the same header object, not build a second one.
  list->setShowRefreshHeader(true);
  EXPECT_EQ(TQ_header(table()), header);
  list->setShowRefreshHeader(false);
  EXPECT_EQ(TQ_header(table()), nullptr);
  // The local pointer keeps the removed header alive, so it can still be asked for its superview.
  EXPECT_EQ(header->superview(), nullptr);
}

TEST_F(ListScreenTest, PagesLoadUntilNoMoreDataAndAPullStartsOver) {
  // Three pages of 15, 15 and 5 rows add up to 15, 30 and 35; the footer closes when page 3 of 3
  // has arrived.
  list->server = {{1, {15, 3}}, {2, {15, 3}}, {3, {5, 3}}};
  list->setUp();
  EXPECT_EQ(footer(), nullptr);  // only after the first page
  ui.settle();
  EXPECT_EQ(rows(), 15);
  EXPECT_EQ(list->page(), 1);
  EXPECT_EQ(list->totalPage(), 3);
  ASSERT_TRUE(footer());
  EXPECT_EQ(footer()->accessibilityIdentifier(), "refresh_footer");
  EXPECT_EQ(footer()->state(), TQRefreshStateIdle);

  scrollToEnd();
  ui.settle();
  EXPECT_EQ(rows(), 30);
  EXPECT_EQ(list->page(), 2);
  EXPECT_EQ(footer()->state(), TQRefreshStateIdle);

  scrollToEnd();
  ui.settle();
  EXPECT_EQ(rows(), 35);
  EXPECT_EQ(footer()->state(), TQRefreshStateNoMoreData);
  EXPECT_EQ(footer()->stateLabel()->text(), "已全部加载完毕");
  // Reaching the end once more must not ask for a page 4.
  scrollToEnd();
  ui.settle();
  EXPECT_EQ(list->asked, (std::vector<int>{1, 2, 3}));

  // A pull reloads page 1 and brings the footer back.
  table().setContentOffset({0, 0});
  ASSERT_TRUE(ui.drag(list->tableView(), {0, 150}));
  EXPECT_TRUE(list->isHeaderRefreshing());
  ui.advance(0.25);
  ui.advance(0.4);
  EXPECT_FALSE(list->isHeaderRefreshing());
  EXPECT_EQ(list->asked, (std::vector<int>{1, 2, 3, 1}));
  // The 35 rows are cleared before the 15 of page 1 are added; a missing clear would give 50.
  EXPECT_EQ(rows(), 15);
  EXPECT_EQ(list->page(), 1);
  EXPECT_EQ(footer()->state(), TQRefreshStateIdle);
}

// Page 1 of 1 ends the list, and so does an empty answer with totalPage 0, since page 1 is already
// past it. Pulling up afterwards must not send a second request.
TEST_F(ListScreenTest, FirstPageThatIsTheLast) {
  struct Case {
    int rows, totalPage;
  } cases[] = {{5, 1}, {0, 0}};
  for (const auto& c : cases) {
    auto screen = std::make_shared<PagedList>();
    screen->loadViewIfNeeded();
    window->addSubview(screen->view());
    screen->server = {{1, {c.rows, c.totalPage}}};
    screen->setUp();
    ui.settle();
    auto f = std::dynamic_pointer_cast<TQRefreshAutoNormalFooter>(TQ_footer(*screen->tableView()));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->state(), TQRefreshStateNoMoreData) << c.totalPage;
    EXPECT_EQ(f->stateLabel()->text(), "已全部加载完毕");
    ASSERT_TRUE(ui.drag(screen->tableView(), {0, -60}));
    ui.advance(1);
    EXPECT_EQ(screen->asked, (std::vector<int>{1})) << c.totalPage;
    screen->view()->removeFromSuperview();
  }
}

TEST_F(ListScreenTest, FailedNextPageKeepsRowsAndRaisedPage) {
  // Page 2 is missing and fails. The counter stays at 2 with the footer idle, so the next scroll
  // asks for page 3, whose 15 rows make 30 and end the list.
  list->server = {{1, {15, 3}}, {3, {15, 3}}};
  list->setUp();
  ui.settle();
  scrollToEnd();
  ui.settle();
  EXPECT_EQ(rows(), 15);
  EXPECT_EQ(list->page(), 2);
  EXPECT_EQ(footer()->state(), TQRefreshStateIdle);
  scrollToEnd();
  ui.settle();
  EXPECT_EQ(list->asked, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(rows(), 30);
  EXPECT_EQ(footer()->state(), TQRefreshStateNoMoreData);
}

// The footer becomes idle while page is below totalPage and shows no more data otherwise, whatever
// state it had and whichever end was loading. The header stops refreshing only when the finished
// load was the header's.
TEST_F(ListScreenTest, FinishRule) {
  struct Case {
    const char* name;
    bool header;
    bool footerShown;
    TQRefreshState footerBefore;
    int page, totalPage;
    TQRefreshState footerAfter;
  } cases[] = {
      {"header load, more pages", true, true, TQRefreshStateNoMoreData, 1, 3, TQRefreshStateIdle},
      {"header load, last page", true, true, TQRefreshStateIdle, 3, 3, TQRefreshStateNoMoreData},
      {"header load, no footer", true, false, TQRefreshStateIdle, 1, 3, TQRefreshStateIdle},
      {"footer load, more pages", false, true, TQRefreshStateRefreshing, 2, 3, TQRefreshStateIdle},
      {"footer load, last page", false, true, TQRefreshStateRefreshing, 3, 3,
       TQRefreshStateNoMoreData},
      {"footer load, past the end", false, true, TQRefreshStateRefreshing, 4, 3,
       TQRefreshStateNoMoreData},
  };
  for (const auto& c : cases) {
    auto screen = std::make_shared<TQRefreshViewController>();
    screen->loadViewIfNeeded();
    window->addSubview(screen->view());
    screen->setShowRefreshHeader(true);
    screen->setShowRefreshFooter(c.footerShown);
    auto header = TQ_header(*screen->tableView());
    header->beginRefreshing();
    // Null in the case without a footer, where the two footer states of the table are not used.
    auto f = TQ_footer(*screen->tableView());
    if (f) f->setState(c.footerBefore);
    screen->setPage(c.page);
    screen->setTotalPage(c.totalPage);
    screen->tableViewDidFinishTriggerHeader(c.header, true);
    EXPECT_EQ(header->state(), TQRefreshStateRefreshing) << c.name;  // posted
    ui.settle();
    EXPECT_EQ(header->state(), c.header ? TQRefreshStateIdle : TQRefreshStateRefreshing) << c.name;
    if (f) {
      EXPECT_EQ(f->state(), c.footerAfter) << c.name;
    }
    EXPECT_EQ(f != nullptr, c.footerShown) << c.name;
    ui.advance(1);
    screen->view()->removeFromSuperview();
  }
}

// At the time of the call page 2 of 3 would leave the footer idle. The page rises to 3 before the
// posted step runs, and the footer ends with no more data, so the counters are read late. The
// posted step also holds the last strong reference to the screen, which is why the weak pointer
// expires only after settling.
TEST_F(ListScreenTest, FinishReadsCountersWhenItRunsAndKeepsTheScreenAlive) {
  auto screen = std::make_shared<TQRefreshViewController>();
  screen->loadViewIfNeeded();
  screen->setShowRefreshFooter(true);
  // Held separately so its state can be read after the screen is gone.
  auto f = TQ_footer(*screen->tableView());
  screen->setPage(2);
  screen->setTotalPage(3);
  screen->tableViewDidFinishTriggerHeader(false, false);
  screen->setPage(3);
  std::weak_ptr<TQRefreshViewController> weak = screen;
  screen.reset();
  EXPECT_FALSE(weak.expired());
  ui.settle();
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(f->state(), TQRefreshStateNoMoreData);
}

}  // namespace
