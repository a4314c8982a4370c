/*
 * Exercises the welfare tab: a pager over four pages (welfare, activities, gift packs, server
 * openings) and then each page by itself. The fixture seeds an empty reply for each page's list; a
 * test replaces the ones it cares about, shows the page with host(), and compares the request sent
 * with the cells, labels and layout constraints that result. Later steps queue another reply and
 * reload the same page, so they also check that old rows and heights are replaced or kept as they
 * should be. Account values come from the ShareVale singleton and have to be set before the load
 * that sends them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/Pasteboard.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/uikit/TQRefreshAutoNormalFooter.h"
#include "platformsdk/uikit/UIScrollView+TQRefresh.h"
#include "platformsdk/usercenter/TQActivityVC.h"
#include "platformsdk/usercenter/TQGiftCell.h"
#include "platformsdk/usercenter/TQGiftVC.h"
#include "platformsdk/usercenter/TQServerCell.h"
#include "platformsdk/usercenter/TQServerVC.h"
#include "platformsdk/usercenter/TQSuWelfareVC.h"
#include "platformsdk/usercenter/TQWelfareVC.h"
#include "platformsdk/usercenter/TQWelfareVipCell.h"
#include "tests/platformsdk/usercenter/user_centre_fixture.h"

namespace {

using namespace uctest;

// Holds the default replies and small builders for payloads. Pages keep their views in weak
// pointers, so the tests lock them before use.
class WelfareTest : public UserCentreTest {
 protected:
  // The base class is built first, so the server exists by now. gtest makes a new fixture for each
  // test, so an answer replaced in one test is seeded again for the next.
  WelfareTest() {
    server.answer("Sdkdetail/fuli", FakePlatformServer::abc(1, str(""), dict({})));
    server.answer("Sdkdetail/gameActivity", FakePlatformServer::pagedList({}, 1, 1));
    server.answer("Sdkdetail1/card", list({}));
    server.answer("Server/lists2", FakePlatformServer::pagedList({}, 1, 1));
  }
  // The segments carry tags 10 to 13 in page order, so page index 2 is tag 12. The result is null
  // if the tag is missing or belongs to something other than a button.
  std::shared_ptr<ui::Button> segment(TQSuPagerVC& pager, long tag) {
    return std::dynamic_pointer_cast<ui::Button>(pager.topView()->viewWithTag(tag));
  }
  // Takes the rows by value and moves them into the reply, so a caller with a long list can hand
  // it over without a copy.
  static ns::Value welfare(ns::Array vip, const char* text) {
    return FakePlatformServer::abc(1, str(""),
                                   dict({{"fanli", str("返利10%")},
                                         {"vipList", ns::Value(std::move(vip))},
                                         {"box_content", str(text)}}));
  }
  // item1 fills the level column and item2 the top-up column, which the cells show under tags 10
  // and 11.
  static ns::Value vipRow(const char* level, const char* topUp) {
    return dict({{"item1", str(level)}, {"item2", str(topUp)}});
  }
  std::shared_ptr<TQRefreshFooter> footerOf(ui::TableView& table) {
    return TQRefresh::TQ_footer(table);
  }
};

TEST_F(WelfareTest, PagerLoadsEachPageTheFirstTimeItComesToRest) {
  auto tab = scene<TQSuWelfareVC>("TQSuWelfareVC");
  ASSERT_TRUE(tab) << "registered under its class name";
  host(tab);
  EXPECT_EQ(tab->navigationItem()->title(), "福利");
  const auto& children = tab->childViewControllers();
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[0]->className(), "TQWelfareVC");
  EXPECT_EQ(children[1]->className(), "TQActivityVC");
  EXPECT_EQ(children[2]->className(), "TQGiftVC");
  EXPECT_EQ(children[3]->className(), "TQServerVC");
  // All four children exist from the start, but just the first has asked the server for anything.
  // Creating a page and loading it are separate steps.
  EXPECT_EQ(paths(), std::vector<std::string>{"Sdkdetail/fuli"});
  EXPECT_FALSE(children[1]->isViewLoaded());

  // A tap scrolls; the page loads when the scroll comes to rest there, the pages passed do not.
  auto gifts = segment(*tab, 12);
  ASSERT_TRUE(gifts && gifts->currentTitle() == "礼包");
  ASSERT_TRUE(ui.tap(gifts));
  // Straight after the tap the scroll is still under way, so loading at this point would mean the
  // page did not wait for it to end.
  EXPECT_FALSE(children[2]->isViewLoaded());
  // Two waits in turn: 0.3 s for the scroll to come to rest, then the request that the arriving
  // page sends.
  flow(0.3);
  flow();
  EXPECT_TRUE(children[2]->isViewLoaded());
  EXPECT_FALSE(children[1]->isViewLoaded());
  EXPECT_EQ(tab->nowBtn(), gifts);
  EXPECT_FALSE(segment(*tab, 10)->isSelected());
  EXPECT_EQ(children[2]->view()->superview(), tab->scrollView());
  // Pages lie side by side by index, so index 2 starts two page widths from the left.
  EXPECT_EQ(children[2]->view()->frame().origin.x, tab->scrollView()->bounds().size.width * 2);

  ASSERT_TRUE(ui.tap(gifts));
  flow(0.3);
  EXPECT_EQ(sentTo("Sdkdetail1/card"), 1u) << "tapping the selected segment does nothing";

  // A swipe to the last page loads it and selects its segment.
  auto pager = tab->scrollView();
  const double width = pager->bounds().size.width;
  pager->beginDrag();
  // 2.6 widths is past the middle between pages 2 and 3, so letting go settles on page 3, the last
  // one.
  pager->dragTo({width * 2.6, 0});
  pager->endDrag();
  flow(0.3);
  flow();
  EXPECT_TRUE(children[3]->isViewLoaded());
  EXPECT_EQ(tab->nowBtn(), segment(*tab, 13));
  EXPECT_EQ(sentTo("Server/lists2"), 1u);
  EXPECT_FALSE(children[1]->isViewLoaded());
}

TEST_F(WelfareTest, BackTakesTheContainersRoadWhenItHasOne) {
  // The three cases are: a back callback is set, none is set and the floating button may return,
  // and none is set while the player has hidden that button.
  struct Case {
    bool backBlock;
    bool hideSuspend;
    bool buttonShown;
  } cases[] = {{true, false, false}, {false, false, true}, {false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.backBlock << c.hideSuspend);
    auto tab = std::make_shared<TQSuWelfareVC>();
    int roads = 0;
    if (c.backBlock) tab->setBackBlock([&] { ++roads; });
    // The singleton outlives each round, so the flag is written every time and not just when it is
    // true.
    ShareVale::sharedInstance()->isHideSuspend = c.hideSuspend;
    host(tab);
    // Hidden beforehand, so that a visible button afterwards can come only from the way back.
    KPTHelperBtn::hide();
    ASSERT_TRUE(ui.tap(tab->backBtn())) << ui.describe();
    flow(0.5);
    EXPECT_EQ(roads, c.backBlock ? 1 : 0);
    // With a callback the screen stays presented, because closing it is left to the callback.
    // Without one nothing may be presented any more.
    EXPECT_EQ(base->presentedViewController() == nullptr, !c.backBlock)
        << "without the road the navigation controller's dismissal closes the tabs";
    EXPECT_EQ(!KPTHelperBtn::shared()->isHidden(), c.buttonShown);
    // The callback case leaves its screen up; it is closed here so the next round can present its
    // own.
    if (base->presentedViewController()) base->dismissViewControllerAnimated(false, nullptr);
  }
}

TEST_F(WelfareTest, WelfarePageFoldsTheVipTableAndTheWelfareText) {
  auto page = scene<TQWelfareVC>("TQWelfareVC");
  ASSERT_TRUE(page);
  // The text is wrapped in a space, line breaks and an ideographic space, which trimming for ASCII
  // blanks alone would leave in place.
  server.answer("Sdkdetail/fuli",
                welfare({vipRow("V1", "10元"), vipRow("V2", "50元")}, " \n短短一行\u3000\n"));
  host(page);
  EXPECT_EQ(coretest::keysOf(lastTo("Sdkdetail/fuli")),
            (std::vector<std::string>{"appid", "cpsId", "gid", "username"}));
  auto table = page->tableView.lock();
  ASSERT_TRUE(table);
  EXPECT_EQ(page->fanliL.lock()->text(), "返利10%");
  // Two rows from the server plus the header row that the page puts in front, so server row n sits
  // at index n.
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  auto header = std::dynamic_pointer_cast<TQWelfareVipCell>(table->cellForRowAtIndexPath({0, 0}));
  auto second = std::dynamic_pointer_cast<TQWelfareVipCell>(table->cellForRowAtIndexPath({0, 2}));
  ASSERT_TRUE(header && second);
  EXPECT_TRUE(header->isFirst());
  EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(header->viewWithTag(10))->text(), "等级");
  EXPECT_EQ(std::dynamic_pointer_cast<ui::Label>(second->viewWithTag(11))->text(), "50元");
  // Three rows of 44 points. The table fits without folding, so its button is hidden and the gap
  // below it closes to 0.
  EXPECT_EQ(page->tableViewH.lock()->constant, 132);
  EXPECT_EQ(page->tableViewBottom.lock()->constant, 0);
  EXPECT_TRUE(page->vipBtn.lock()->isHidden());
  auto text = page->fuliL.lock();
  EXPECT_EQ(text->text(), "短短一行") << "trimmed of spaces and line breaks, ideographic ones too";
  EXPECT_TRUE(page->fuliBtn.lock()->isHidden());
  // A text this short takes its full height and needs no button either.
  EXPECT_EQ(page->fuliH.lock()->constant, text->maxHeight());
  EXPECT_EQ(page->fuliBottom.lock()->constant, 16);

  // Four server rows and a long text: both start folded to their limits with their buttons.
  std::string longText;
  // Forty times six characters, enough to run past three lines; the row count is asserted below
  // before the folding is tested.
  for (int i = 0; i < 40; ++i) longText += "福利说明文字";
  server.answer("Sdkdetail/fuli", welfare({vipRow("V1", "1"), vipRow("V2", "2"), vipRow("V3", "3"),
                                           vipRow("V4", "4")},
                                          longText.c_str()));
  // Loads into the page already on screen, so the button hidden by the short lists has to come
  // back.
  page->loadData();
  flow();
  auto vipBtn = page->vipBtn.lock();
  EXPECT_FALSE(vipBtn->isHidden());
  EXPECT_TRUE(vipBtn->isSelected());
  // Four server rows and the header make 5 * 44 = 220 while the button is selected. A tap brings
  // the table to four rows, 4 * 44 = 176, and another one takes it back to 220.
  EXPECT_EQ(page->tableViewH.lock()->constant, 5 * 44);
  ASSERT_TRUE(ui.tap(vipBtn));
  EXPECT_EQ(page->tableViewH.lock()->constant, 176);
  vipBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(page->tableViewH.lock()->constant, 5 * 44);

  // The folded height is three lines, rounded up to a whole point. The page has to round the same
  // way, since the values are compared exactly.
  const double three = std::ceil(text->font().lineHeight() * 3);
  // With three lines or fewer there would be nothing to fold, and the checks below would say
  // nothing.
  ASSERT_GE(text->rows(), 4);
  auto fuliBtn = page->fuliBtn.lock();
  EXPECT_FALSE(fuliBtn->isHidden());
  EXPECT_EQ(page->fuliH.lock()->constant, three);
  fuliBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(page->fuliH.lock()->constant, text->maxHeight());
  fuliBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(page->fuliH.lock()->constant, three);
}

TEST_F(WelfareTest, WelfarePageReadsWrongTypesAsAbsentAndReportsFailures) {
  auto page = scene<TQWelfareVC>("TQWelfareVC");
  // Null becomes an empty label, a dictionary in place of the list gives no VIP rows, and the
  // number 12 is shown as text.
  server.answer("Sdkdetail/fuli",
                FakePlatformServer::abc(1, str(""),
                                        dict({{"fanli", ns::Value::null()},
                                              {"vipList", dict({{"item1", str("x")}})},
                                              {"box_content", ns::Value(12)}})));
  host(page);
  EXPECT_EQ(page->fanliL.lock()->text(), "");
  // The one entry left is the header row, which does not depend on the reply.
  EXPECT_EQ(page->dataSource.size(), 1u) << "a VIP list that is not a list has no rows";
  EXPECT_EQ(page->fuliL.lock()->text(), "12");

  server.answer("Sdkdetail/fuli", FakePlatformServer::abc(0, str("游戏不存在")));
  page->loadData();
  flow();
  EXPECT_TRUE(ui.findByText("游戏不存在"));
  // The row count is the same as before the refusal: a failed load leaves the page's data alone.
  EXPECT_EQ(page->dataSource.size(), 1u);
  ui.advance(3);
  // The reply arrives but is a bare string with no envelope around it, a different path from a
  // refusal or a lost connection.
  server.answer("Sdkdetail/fuli", str("not an envelope"));
  page->loadData();
  flow();
  EXPECT_EQ(page->dataSource.size(), 1u);
  unplug();
  page->loadData();
  flow();
  EXPECT_TRUE(ui.findByText("服务器错误"));
}

TEST_F(WelfareTest, RebateButtonSwitchesToTheServiceTab) {
  auto tab = std::make_shared<TQSuWelfareVC>();
  host(tab);
  auto page = std::dynamic_pointer_cast<TQWelfareVC>(tab->childViewControllers()[0]);
  ASSERT_TRUE(page);
  // The button belongs to a page inside the pager, yet it has to reach the outer tab controller,
  // where index 4 is the fifth tab.
  page->fanliBtn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(tabs->selectedIndex(), 4u);
}

TEST_F(WelfareTest, GiftPacksAreListedByKindClaimedAndCopied) {
  ShareVale::sharedInstance()->xiaohao_id = ns::Value(42);
  // One unclaimed pack, one claimed pack and a stray string. The string is dropped, so two rows
  // remain.
  server.answer("Sdkdetail1/card", list({dict({{"id", ns::Value(7)},
                                               {"name", str("新手礼包")},
                                               {"status", ns::Value(false)},
                                               {"excerpt", str("钻石x10")},
                                               {"end_time", str("2027-01-01")}}),
                                         dict({{"id", ns::Value(8)},
                                               {"name", str("VIP礼包")},
                                               {"status", ns::Value(true)},
                                               {"code", str("GIFT-88")},
                                               {"card_context", str("进游戏兑换")}}),
                                         str("not a pack")}));
  auto page = scene<TQGiftVC>("TQGiftVC");
  ASSERT_TRUE(page);
  host(page);
  auto sent = lastTo("Sdkdetail1/card");
  EXPECT_EQ(coretest::keysOf(sent),
            (std::vector<std::string>{"appid", "gid", "lx", "username", "xiaohao_id"}));
  EXPECT_TRUE(sent["lx"].isEqual(str("1")));
  // The id is stored as the number 42 but goes out as the string "42".
  EXPECT_TRUE(sent["xiaohao_id"].isEqual(str("42")));
  auto table = page->tableView.lock();
  ASSERT_EQ(table->numberOfRowsInSection(0), 2);
  // Two rows of 120 points each.
  EXPECT_EQ(page->tableViewH.lock()->constant, 240);
  auto fresh = std::dynamic_pointer_cast<TQGiftCell>(table->cellForRowAtIndexPath({0, 0}));
  auto claimed = std::dynamic_pointer_cast<TQGiftCell>(table->cellForRowAtIndexPath({0, 1}));
  ASSERT_TRUE(fresh && claimed);
  EXPECT_EQ(fresh->btn.lock()->currentTitle(), "领取");
  EXPECT_EQ(fresh->timeL.lock()->text(), "有效期至：2027-01-01");
  EXPECT_EQ(fresh->showL.lock()->text(), "钻石x10");
  EXPECT_EQ(claimed->btn.lock()->currentTitle(), "复制");
  EXPECT_EQ(claimed->showL.lock()->text(), "礼包码：GIFT-88");
  // For a claimed pack this line holds the instructions for using the code, where the unclaimed
  // one shows its expiry date.
  EXPECT_EQ(claimed->timeL.lock()->text(), "进游戏兑换");

  // Copying needs no request; its toast follows 0.1 s later.
  server.clearLog();
  // The log has just been cleared, so the count of zero below covers this press alone.
  claimed->btn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(dev::Pasteboard::generalPasteboard()->string(), std::optional<std::string>("GIFT-88"));
  ui.settle();
  // Settling does not move the clock on to the toast's delay, so the message may not be there yet.
  EXPECT_FALSE(ui.findByText("复制成功"));
  ui.advance(0.1);
  EXPECT_TRUE(ui.findByText("复制成功"));
  EXPECT_EQ(server.requestCount(), 0u);
  ui.advance(3);

  // A refused claim shows the message only; a successful one reloads the same kind.
  server.answer("Card1/receive", FakePlatformServer::abc(0, str("已领完")));
  fresh->btn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  flow();
  EXPECT_TRUE(ui.findByText("已领完"));
  // A refusal changes nothing on the server, so the list is not asked for again. The count starts
  // from the cleared log and leaves out the page's first load.
  EXPECT_EQ(sentTo("Sdkdetail1/card"), 0u);
  auto claim = lastTo("Card1/receive");
  EXPECT_EQ(coretest::keysOf(claim),
            (std::vector<std::string>{"cardid", "username", "xiaohao_id"}));
  // The claim names the pack by the id from its own row, here 7, and keeps it a number.
  EXPECT_TRUE(claim["cardid"].isEqual(ns::Value(7)));
  ui.advance(3);
  server.answer("Card1/receive", FakePlatformServer::abc(1, str("领取成功")));
  fresh->btn.lock()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  flow();
  EXPECT_TRUE(ui.findByText("领取成功"));
  EXPECT_EQ(sentTo("Sdkdetail1/card"), 1u);
  EXPECT_TRUE(lastTo("Sdkdetail1/card")["lx"].isEqual(str("1")));
  ui.advance(3);

  // Another kind asks again; the selected kind does not.
  auto second = std::dynamic_pointer_cast<ui::Button>(page->btnsView.lock()->viewWithTag(2));
  // Queued before the press, so the second kind gets a refusal. Its rows have to vanish instead of
  // leaving the first kind's packs under the new heading.
  server.answer("Sdkdetail1/card", FakePlatformServer::abc(0, str("错误")));
  second->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  flow();
  second->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  flow();
  // One request from the reload after the claim and one from the first press; the second press on
  // the same kind adds none.
  EXPECT_EQ(sentTo("Sdkdetail1/card"), 2u);
  EXPECT_TRUE(lastTo("Sdkdetail1/card")["lx"].isEqual(str("2")));
  EXPECT_EQ(page->nowBtn.lock(), second);
  EXPECT_EQ(table->numberOfRowsInSection(0), 0) << "an answer that is not a list has no rows";
  EXPECT_EQ(page->tableViewH.lock()->constant, 0);
}

// A list of any length makes only the rows in view: the tables keep their constraints' heights
// but stop at the bottom of their page and scroll.
TEST_F(WelfareTest, LongGiftAndVipListsMakeOnlyTheRowsInView) {
  // Long enough that building a cell for each row would show at once in the number of cells
  // counted below.
  constexpr long kRows = 20000;
  ns::Array gifts, vips;
  for (long i = 0; i < kRows; ++i) {
    gifts.push_back(
        dict({{"id", ns::Value(i)}, {"name", str("礼包")}, {"status", ns::Value(false)}}));
    vips.push_back(vipRow("V", "1元"));
  }
  server.answer("Sdkdetail1/card", ns::Value(std::move(gifts)));
  server.answer("Sdkdetail/fuli", welfare(std::move(vips), "一行"));
  auto gift = scene<TQGiftVC>("TQGiftVC");
  auto vip = scene<TQWelfareVC>("TQWelfareVC");
  ASSERT_TRUE(gift && vip);
  // Both pages side by side in the welfare pager's place.
  auto pages = std::make_shared<ui::ViewController>();
  // Both pages need a parent controller as well as a place in the view tree, so they are added as
  // children first and as subviews after hosting.
  pages->addChildViewController(gift);
  pages->addChildViewController(vip);
  host(pages);
  pages->view()->addSubview(gift->view());
  pages->view()->addSubview(vip->view());
  // Long replies take a while to read: wait for the lists themselves.
  runUntil([&] {
    // The VIP list holds one entry more than the reply because of its header row: 20001 against
    // 20000.
    return gift->dataSource.size() == std::size_t(kRows) &&
           vip->dataSource.size() == std::size_t(kRows) + 1;
  });
  flow();
  // The long wait must not make the page ask twice.
  EXPECT_EQ(sentTo("Sdkdetail1/card"), 1u);
  struct Case {
    const char* name;
    std::shared_ptr<ui::TableView> table;
    ui::ViewPtr page;
    double constant, rowHeight;
  } cases[] = {
      {"gift packs", gift->tableView.lock(), gift->view(), gift->tableViewH.lock()->constant, 120},
      {"VIP levels", vip->tableView.lock(), vip->view(), vip->tableViewH.lock()->constant, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long rows = c.table->numberOfRowsInSection(0);
    ASSERT_GE(rows, kRows);
    // The constraint still asks for the full height, 20000 * 120 = 2400000 points for the packs
    // and 20001 * 44 = 880044 for the levels; it is the frame that stops at the page.
    EXPECT_EQ(c.constant, static_cast<double>(rows) * c.rowHeight);
    // The table's lower edge is converted into the page's coordinates, because the table may sit
    // inside other views.
    const double bottom = c.table->convertPointToView({0, c.table->bounds().size.height}, c.page).y;
    EXPECT_LE(bottom, c.page->bounds().size.height);
    EXPECT_TRUE(c.table->isScrollEnabled());
    // The division drops the fraction, and a row can be cut off at either edge, hence two more. A
    // page 500 points high with rows of 120 gives 4 + 2 = 6.
    const auto inView = static_cast<std::size_t>(c.page->bounds().size.height / c.rowHeight) + 2;
    EXPECT_LE(c.table->visibleCells().size(), inView);
    // The largest offset that still fills the table: content height less the visible height, which
    // puts the last row at the bottom.
    c.table->setContentOffset({0, c.table->contentSize().height - c.table->bounds().size.height});
    ui.settle();
    EXPECT_TRUE(c.table->cellForRowAtIndexPath({0, rows - 1})) << "the last row scrolls into view";
    // Counted again after the jump, so cells that scrolled out may not pile up.
    EXPECT_LE(c.table->visibleCells().size(), inView);
  }
}

TEST_F(WelfareTest, ServerOpeningsExplainDynamicOpeningAndPage) {
  // The status comes as a boolean in one row and as the string "0" in the other; both forms have
  // to be understood.
  auto server1 = dict({{"servername", str("一区")},
                       {"day", str("12-01")},
                       {"hour", str("10:00")},
                       {"status", ns::Value(true)}});
  auto server2 = dict({{"servername", str("二区")},
                       {"day", str("12-02")},
                       {"hour", str("10:00")},
                       {"status", str("0")}});
  // Page 1 of 2, so there is more to fetch and the footer must not report the end yet.
  auto first = FakePlatformServer::pagedList({server1}, 1, 2);
  // This key switches the explanatory header on. A later reply without it has to take the header
  // away.
  first.mutableDictionary()->setObject("auto", ns::Value(true));
  server.answer("Server/lists2", first);
  auto page = scene<TQServerVC>("TQServerVC");
  ASSERT_TRUE(page);
  host(page);
  auto table = page->tableView.lock();
  EXPECT_EQ(coretest::keysOf(lastTo("Server/lists2")),
            (std::vector<std::string>{"gid", "pagecode"}));
  ASSERT_EQ(table->tableHeaderView(), page->headView());
  EXPECT_EQ(page->headView()->frame().size.height, 80);
  ASSERT_EQ(table->numberOfRowsInSection(0), 1);
  auto row = std::dynamic_pointer_cast<TQServerCell>(table->cellForRowAtIndexPath({0, 0}));
  EXPECT_EQ(row->statusL.lock()->text(), "已开服");
  EXPECT_EQ(row->timeL.lock()->text(), "12-01 10:00");
  auto footer = footerOf(*table);
  ASSERT_TRUE(footer);
  EXPECT_NE(footer->state(), TQRefreshStateNoMoreData);

  // A next page whose answer carries no page number keeps the page that was asked for.
  ns::Dictionary next;
  // The reply has rows but neither a page number nor a total, so the page has to rely on what it
  // already knows.
  next.setObject("lists", list({server2}));
  server.answer("Server/lists2", ns::Value(std::move(next)));
  page->tableViewDidTriggerFooterRefresh();
  flow();
  EXPECT_TRUE(lastTo("Server/lists2")["pagecode"].isEqual(str("2")));
  EXPECT_EQ(page->page, 2);
  // A footer refresh appends: one row from page 1 and one from page 2.
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
  EXPECT_EQ(std::dynamic_pointer_cast<TQServerCell>(table->cellForRowAtIndexPath({0, 1}))
                ->statusL.lock()
                ->text(),
            "未开服");
  // Page 2 reaches the total of 2 remembered from the first reply, so the footer ends although
  // this reply did not say so.
  EXPECT_EQ(footer->state(), TQRefreshStateNoMoreData);

  // Without dynamic opening no header; a last first page ends the footer at once.
  server.answer("Server/lists2", FakePlatformServer::pagedList({server1}, str("1"), str("1")));
  // A header refresh starts over at page 1 and replaces the two rows with one. The page numbers
  // are strings this time and still have to compare as numbers.
  page->tableViewDidTriggerHeaderRefresh();
  flow();
  EXPECT_FALSE(table->tableHeaderView());
  EXPECT_EQ(table->numberOfRowsInSection(0), 1);
  EXPECT_EQ(footer->state(), TQRefreshStateNoMoreData);
}

TEST_F(WelfareTest, ActivitiesShowTheEmptyViewAndOpenTheirPosts) {
  auto page = std::make_shared<TQActivityVC>();
  auto navigation = host(page);
  EXPECT_EQ(coretest::keysOf(lastTo("Sdkdetail/gameActivity")),
            (std::vector<std::string>{"appid", "cpsId", "gid", "pagecode", "type", "username"}));
  EXPECT_TRUE(page->showRefreshHeader());
  // With no rows the placeholder is attached to the page's view; later checks use its superview to
  // tell whether it is showing.
  EXPECT_EQ(page->tempView()->superview(), page->view());
  EXPECT_TRUE(ui.findByText("此游戏暂无活动，敬请期待哦~"));

  auto post = dict({{"flag", str("热门")},
                    {"flag_color", str("#FF0000")},
                    {"post_title", str("双旦活动")},
                    {"post_date", str("12-20")},
                    {"openurl", str("http://example.invalid/post/1")}});
  server.answer("Sdkdetail/gameActivity", FakePlatformServer::pagedList({post}, 1, 1));
  page->tableViewDidTriggerHeaderRefresh();
  flow();
  // The first row to arrive takes the placeholder away.
  EXPECT_FALSE(page->tempView()->superview());
  EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 1);

  // Goes through the selection handler as a user's tap would, and the half second lets the push
  // finish before the stack is read.
  page->tableView()->userSelectRow({0, 0});
  flow(0.5);
  auto web = std::dynamic_pointer_cast<TQSuWebVC>(navigation->topViewController());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->url, "http://example.invalid/post/1");
  // The post has a title, but it is not passed on to the web screen, whose name stays empty.
  EXPECT_EQ(web->name, "");
  EXPECT_TRUE(web->isShowSuperVc);

  // A list that is not a list counts as empty.
  server.answer("Sdkdetail/gameActivity", dict({{"lists", dict({})}}));
  page->tableViewDidTriggerHeaderRefresh();
  flow();
  // The post from the earlier load is cleared as well, so the placeholder returns instead of an
  // outdated row staying.
  EXPECT_EQ(page->dataSource().size(), 0u);
  EXPECT_EQ(page->tempView()->superview(), page->view());
}

}  // namespace
