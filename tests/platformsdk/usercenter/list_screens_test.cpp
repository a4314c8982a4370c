// What each list screen of the user centre adds to the shared paging: the ledgers and their filter,
// the booking rows, claiming coupons and the coupon states, the per-sub-account claim view, marking
// messages read, and the models the lists fill through the model mapping.
#include <gtest/gtest.h>

#include <algorithm>

#include "list_screen_fixture.h"
#include "modelmap/NSObject+TQKeyValue.h"
#include "platform/foundation/Describe.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQPingModel.h"
#include "platformsdk/usercenter/TQSuBillCell.h"
#include "platformsdk/usercenter/TQSuBillVC.h"
#include "platformsdk/usercenter/TQSuCouponCell.h"
#include "platformsdk/usercenter/TQSuCouponSubView.h"
#include "platformsdk/usercenter/TQSuCouponSubViewCol.h"
#include "platformsdk/usercenter/TQSuCouponVC.h"
#include "platformsdk/usercenter/TQSuMyCouponCell.h"
#include "platformsdk/usercenter/TQSuOrderCell.h"
#include "platformsdk/usercenter/TQSuOrderVC.h"
#include "platformsdk/usercenter/TQUserMsgCell.h"
#include "platformsdk/usercenter/TQUserMsgVC.h"

namespace {

using coretest::str;
using listtest::dict;
using listtest::rows;
using testkit::FakePlatformServer;

// A bare paged list, by default the one and only page. Bookings and my coupons are answered in
// this form, the ledgers and the claimable coupons inside a coded answer.
ns::Value page(ns::Array list, int now = 1, int total = 1) {
  return FakePlatformServer::pagedList(std::move(list), now, total);
}

// ---- Bills

ns::Value ledgerPage(ns::Array list) {
  // The same three paging fields as a bare page, but wrapped in an answer with code 1.
  return FakePlatformServer::abc(
      1, str(""),
      dict({{"lists", ns::Value(std::move(list))}, {"now_page", 1}, {"total_page", 1}}));
}

// The three ledgers (platform currency, vouchers, star coins), each with an income and a spending
// side on a path of its own.
class BillsTest : public listtest::ListScreenTest {
 protected:
  // All six paths get one row with the amount 50, so a test can switch direction freely without
  // scripting further answers.
  BillsTest() {
    for (const char* path :
         {"Userexpand/getptblog", "Userexpand/payptblog", "Sdkhome/getdjqlog", "Sdkhome/paydjqlog",
          "Sdkhome/getstarcoinlog", "Sdkhome/paystarcoinlog"})
      server.answer(path, ledgerPage(rows(1)));
  }
  // The flags are set before the view loads, because loading sends the first request and the flags
  // decide which ledger it goes to. Null if the scene could not be opened.
  std::shared_ptr<TQSuBillVC> openLedger(bool ptb, bool stars) {
    return open<TQSuBillVC>("TQSuBillVC", [&](TQSuBillVC& vc) {
      vc.setIsPtb(ptb);
      vc.setIsStars(stars);
    });
  }
  // Whether the menu is on screen, and its title.
  static bool menuShown(TQSuBillVC& vc) { return vc.menu()->superview() && !vc.menu()->isHidden(); }
};

// Each case opens a ledger, switches to spending, taps spending again and returns to income,
// checking path, filter value and menu on the way.
TEST_F(BillsTest, SixLedgerPathsAndTheFilterMenu) {
  struct Case {
    // `ptb` wins over `stars`: the first two cases differ only in `stars` and expect the same
    // paths, titles and absence of a menu.
    bool ptb, stars;
    const char* name;
    const char* title;
    const char* income;
    const char* spending;
    const char* incomeMenu;  // title of the menu, or nullptr when no menu shows
    const char* spendingMenu;
  } cases[] = {
      {true, false, "平台币", "平台币明细", "Userexpand/getptblog", "Userexpand/payptblog", nullptr,
       nullptr},
      {true, true, "平台币", "平台币明细", "Userexpand/getptblog", "Userexpand/payptblog", nullptr,
       nullptr},
      {false, false, "代金券", "代金券明细", "Sdkhome/getdjqlog", "Sdkhome/paydjqlog", "后台代充",
       "游戏充值"},
      {false, true, "星币", "星币明细", "Sdkhome/getstarcoinlog", "Sdkhome/paystarcoinlog",
       "后台发放", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // lastPath() reads the end of the log, so the requests of the previous case are dropped before
    // the next screen opens.
    server.clearLog();
    auto vc = openLedger(c.ptb, c.stars);
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->showL.lock()->text(), c.name);
    EXPECT_EQ(vc->navTitleL()->text(), c.title);
    EXPECT_EQ(lastPath(), c.income);
    EXPECT_EQ(lastSent()["screen"].intValue(), 0) << "the first load sends 0";
    EXPECT_EQ(menuShown(*vc), c.incomeMenu != nullptr);
    if (c.incomeMenu) {
      EXPECT_EQ(vc->menu()->title(), c.incomeMenu);
    }

    // twoBtn is the spending side, oneBtn the income side. Vouchers change their menu title with
    // the switch, star coins lose the menu.
    ui.tap(vc->twoBtn.lock());
    flow();
    EXPECT_EQ(lastPath(), c.spending);
    EXPECT_EQ(lastSent()["screen"].intValue(), 1) << "a direction switch sends 1";
    EXPECT_EQ(menuShown(*vc), c.spendingMenu != nullptr);
    if (c.spendingMenu) {
      EXPECT_EQ(vc->menu()->title(), c.spendingMenu);
    }
    vc->viewWillLayoutSubviews();  // a later layout pass keeps the underline where it is
    EXPECT_EQ(vc->indicator.lock()->center().x, vc->twoBtn.lock()->center().x);

    // Counted after flow(), so no request from the switch itself can arrive late and be taken for
    // one sent by the second tap.
    const auto sent = server.requestCount();
    ui.tap(vc->twoBtn.lock());
    flow();
    EXPECT_EQ(server.requestCount(), sent) << "the chosen button sends nothing";

    // Returning to income must bring back the menu that star coins had hidden, with its first
    // title.
    ui.tap(vc->oneBtn.lock());
    flow();
    EXPECT_EQ(lastPath(), c.income);
    EXPECT_EQ(menuShown(*vc), c.incomeMenu != nullptr);
    if (c.incomeMenu) {
      EXPECT_EQ(vc->menu()->title(), c.incomeMenu);
    }
  }
}

TEST_F(BillsTest, StarCoinSpendingKeepsTheIncomeOptions) {
  auto vc = openLedger(false, true);
  ui.tap(vc->twoBtn.lock());
  flow();
  // The menu is not on screen for star coin spending, but its options stay those of the income
  // side instead of being emptied.
  EXPECT_EQ(vc->menuArr, (std::vector<std::string>{"后台发放", "金币兑换"}));
}

// 金币兑换 is the second option, index 1, and is sent as 2. The direction stays income, and the list
// starts over at page 1.
TEST_F(BillsTest, OptionIndexPlusOneIsSentAsScreen) {
  auto vc = openLedger(false, false);
  // The options can be tapped only while the menu is open, hence the wait and the check before the
  // choice.
  ASSERT_TRUE(ui.tap(vc->menu()->mainBtn()));
  ui.settle();
  ASSERT_TRUE(vc->menu()->isOpened());
  ASSERT_TRUE(ui.tapText("金币兑换"));
  flow();
  EXPECT_EQ(lastPath(), "Sdkhome/getdjqlog");
  EXPECT_EQ(lastSent()["screen"].intValue(), 2);
  EXPECT_EQ(lastSent()["pagecode"].intValue(), 1);
  EXPECT_EQ(vc->menu()->title(), "金币兑换");
}

// The server sends a plain 50 for both directions. The sign comes from the side being shown: +50
// for income, -50 for spending.
TEST_F(BillsTest, AmountIsSignedByDirection) {
  auto vc = openLedger(false, false);
  auto cell = cellAt<TQSuBillCell>(*vc, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->numL->text(), "+50");
  EXPECT_EQ(cell->timeL->text(), "2026-01-01");
  ui.tap(vc->twoBtn.lock());
  flow();
  // Fetched again, because the cell read before the switch belongs to the income list.
  cell = cellAt<TQSuBillCell>(*vc, 0);
  EXPECT_EQ(cell->numL->text(), "-50");
}

// ---- Bookings

ns::Value game(ns::Value fuli, const char* discount) {
  // A game to be booked. `fuli` is a free value so that a test can pass something other than a
  // list, and an empty `discount` stands for a game without a badge.
  return dict({{"id", 9},
               {"gamename", str("仙途")},
               {"welfare", str("送VIP")},
               {"gamesize", str("1.2G")},
               {"downloadnum", 300},
               {"box_discount", str(discount)},
               {"fuli", fuli}});
}

// 福利1 to 福利n, numbered so that a check can tell which tags were kept.
ns::Value tags(int n) {
  ns::Array a;
  for (int i = 0; i < n; ++i) a.push_back(ns::Value("福利" + std::to_string(i + 1)));
  return ns::Value(std::move(a));
}

class BookingsTest : public listtest::ListScreenTest {};

TEST_F(BookingsTest, RowsShowAtMostThreeTagsAndAPaddedBadge) {
  // Five tags must be cut to the first three, one tag leaves two labels unused, and a plain text
  // in place of the list counts as no tags at all.
  ns::Array list{game(tags(5), "3折"), game(tags(1), ""), game(str("福利"), "")};
  server.answer("Sdkhome/bookinglist", page(list));
  auto vc = open<TQSuOrderVC>("TQSuOrderVC");
  ASSERT_EQ(rowCount(*vc), 3);
  struct Case {
    long row;
    std::vector<std::string> shown;
    const char* badge;  // nullptr: hidden
  } cases[] = {{0, {" 福利1 ", " 福利2 ", " 福利3 "}, "  3折  "},
               {1, {" 福利1 "}, nullptr},
               {2, {}, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto cell = cellAt<TQSuOrderCell>(*vc, c.row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameL->text(), "仙途");
    EXPECT_EQ(cell->showL->text(), "送VIP 1.2G 300人在玩");
    for (std::size_t i = 0; i < 3; ++i) {
      // The three labels carry the view tags 10, 11 and 12 inside the cell.
      auto tag =
          std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(10 + long(i)));
      ASSERT_TRUE(tag);
      EXPECT_EQ(!tag->isHidden(), i < c.shown.size()) << i;
      // An unused label is emptied as well as hidden. A tag's text has one space on either side,
      // the discount badge two.
      EXPECT_EQ(tag->text(), i < c.shown.size() ? c.shown[i] : "");
    }
    EXPECT_EQ(!cell->tagL->isHidden(), c.badge != nullptr);
    EXPECT_EQ(cell->tagL->text(), c.badge ? c.badge : "");
  }
}

// Tapping a game leaves the app for the box's address without a request or a push. The account's
// own bookings are a separate screen behind the bar's right item.
TEST_F(BookingsTest, RowTapOnlyOpensTheBoxAndMyBookingsArePushed) {
  ShareVale::sharedInstance()->iosWapBoxUrl = str("https://box.example/get");
  // The application object is shared by the tests in this program, so addresses opened earlier are
  // cleared first.
  ui::Application::sharedApplication()->clearOpenedURLs();
  server.answer("Sdkhome/bookinglist", page(rows(2)));
  server.answer("Sdkhome/mybookinglist", page(rows(1)));
  auto vc = open<TQSuOrderVC>("TQSuOrderVC");
  const auto sent = server.requestCount();
  vc->tableView()->userSelectRow({0, 1});
  flow();
  EXPECT_EQ(ui::Application::sharedApplication()->openedURLs(),
            std::vector<std::string>{"https://box.example/get"});
  EXPECT_EQ(server.requestCount(), sent);
  EXPECT_EQ(rowCount(*vc), 2);

  ASSERT_TRUE(vc->navigationItem()->rightBarButtonItem());
  ASSERT_TRUE(ui.tapText("我的预约"));
  // Gives the push its time, so that the new screen is settled before it is read.
  ui.advance(1);
  flow();
  auto mine = std::dynamic_pointer_cast<TQSuMyOrderVC>(nav->topViewController());
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->navTitleL()->text(), "我的预约");
  EXPECT_EQ(lastPath(), "Sdkhome/mybookinglist");
  EXPECT_EQ(rowCount(*mine), 1);

  nav->popViewControllerAnimated(false);
  flow();
  // The one extra request is the load of my bookings; going back to the list adds none.
  EXPECT_EQ(server.requestCount(), sent + 1) << "coming back does not reload";
}

// The bottom inset decides where the list starts: 64 without one, 88 with an inset of 34.
TEST_F(BookingsTest, ListStartsUnderTheBarByTheBottomInset) {
  server.answer("Sdkhome/bookinglist", page(rows(1)));
  for (double inset : {0.0, 34.0}) {
    // Set before the screen opens, so that its layout is made with this inset.
    ui::Screen::mainScreen()->setSafeAreaInsets({0, 0, inset, 0});
    auto vc = open<TQSuOrderVC>("TQSuOrderVC");
    vc->view()->layoutIfNeeded();
    EXPECT_EQ(vc->tableView()->frame().origin.y, inset > 0 ? 88 : 64);
  }
  // The screen object is shared, so the last inset of 34 would otherwise carry over into later
  // tests.
  ui::Screen::mainScreen()->resetOverrides();
}

// ---- Coupons

ns::Value coupon(int cid, const char* isGet) {
  // `isGet` is passed as text, the form in which the tests feed the claimed flag; the count left
  // is always 5.
  return dict({{"cid", cid},
               {"gamename", str("仙途")},
               {"coupon_money", str("10")},
               {"pay_money", str("100")},
               {"condition", str("首充可用")},
               {"time", str("7天")},
               {"remain_counts", 5},
               {"is_get", str(isGet)}});
}

// The claimable coupons sit under "data" without page numbers, inside an answer with code 1.
ns::Value couponList(ns::Array list) {
  return FakePlatformServer::abc(1, str(""), dict({{"data", ns::Value(std::move(list))}}));
}

class CouponsTest : public listtest::ListScreenTest {};

// A claimed coupon stays in the list but takes no room: its row has height 0 and its cell is
// hidden. Both "1" and "true" count as claimed, so of three rows only the first is 110 high.
TEST_F(CouponsTest, ClaimedCouponsTakeNoRoom) {
  server.answer("Sdkdetailxiaov2/couponlists",
                couponList({coupon(1, "0"), coupon(2, "1"), coupon(3, "true")}));
  auto vc = open<TQSuCouponVC>("TQSuCouponVC");
  ASSERT_EQ(rowCount(*vc), 3);
  const double heights[] = {110, 0, 0};
  for (long row = 0; row < 3; ++row) {
    EXPECT_EQ(vc->tableView()->rectForRowAtIndexPath({0, row}).size.height, heights[row]) << row;
    auto cell = cellAt<TQSuCouponCell>(*vc, row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->isHidden(), heights[row] == 0) << row;
  }
  auto cell = cellAt<TQSuCouponCell>(*vc, 0);
  EXPECT_EQ(cell->manL->text(), "满100元可用");
  EXPECT_EQ(cell->showL->text(), "适用于《仙途》");
  EXPECT_EQ(cell->numberL->text(), "剩余数量:5");
  // A reused cell that was hidden shows again for an unclaimed coupon.
  cell = cellAt<TQSuCouponCell>(*vc, 1);
  EXPECT_TRUE(cell->isHidden());
  cell = cellAt<TQSuCouponCell>(*vc, 0);
  EXPECT_FALSE(cell->isHidden());
}

// Tapping a row claims its coupon. The screen then asks for the list again, and the row collapses
// because the new list says claimed.
TEST_F(CouponsTest, ClaimOneThenTheListReloadsAndTheCouponCollapses) {
  server.answer("Sdkdetailxiaov2/couponlists", couponList({coupon(7, "0")}));
  auto vc = open<TQSuCouponVC>("TQSuCouponVC");
  server.answer("Sdkdetailxiaov2/getcoupon", FakePlatformServer::abc(1, str("ok")));
  // Swapped in only after the screen has loaded the unclaimed coupon, so that the reload gets a
  // different list from the first load.
  server.answer("Sdkdetailxiaov2/couponlists", couponList({coupon(7, "1")}));
  // Drops the opening request, which leaves exactly the claim and the reload to be counted.
  server.clearLog();
  vc->tableView()->userSelectRow({0, 0});
  flow();
  auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].path, "Sdkdetailxiaov2/getcoupon");
  EXPECT_EQ(received[0].frontEnd, FakePlatformServer::FrontEnd::Main);
  EXPECT_TRUE(received[0].parameters["cid"].isEqual(str("7"))) << "the id as text";
  EXPECT_EQ(coretest::keysOf(received[0].parameters), (std::vector<std::string>{"cid", "username"}))
      << "no sub-account, no xiaohao_id";
  EXPECT_EQ(received[1].path, "Sdkdetailxiaov2/couponlists");
  EXPECT_TRUE(ui.findByText("领取成功"));
  // The reload's reply can still be on its way to main after the session lists no task.
  runUntil([&] { return vc->tableView()->rectForRowAtIndexPath({0, 0}).size.height == 0; });
  EXPECT_EQ(vc->tableView()->rectForRowAtIndexPath({0, 0}).size.height, 0);
}

// With a sub-account set, both the list request and the claim of all coupons carry its id. A
// refusal shows the server's message, a broken connection the general error.
TEST_F(CouponsTest, ClaimAllNamesTheSubAccountAndReportsFailures) {
  // Must be set before the screen opens, as the check on the first list request looks for it.
  ShareVale::sharedInstance()->xiaohao_id = ns::Value(42);
  server.answer("Sdkdetailxiaov2/couponlists", couponList({coupon(1, "0")}));
  auto vc = open<TQSuCouponVC>("TQSuCouponVC");
  EXPECT_EQ(lastSent()["xiaohao_id"].intValue(), 42);
  struct Case {
    std::function<void()> script;
    const char* toast;
  } cases[] = {
      {[&] {
         server.answer("Sdkdetailxiaov2/getcouponall", FakePlatformServer::abc(0, str("已领完")));
       },
       "已领完"},
      {[&] { unplug(); }, "服务器错误"},
  };
  // Cutting the connection comes last in the table, because it stays cut until the server's
  // address is set again after the loop.
  for (const auto& c : cases) {
    server.clearLog();
    c.script();
    ASSERT_TRUE(ui.tap(vc->getAllBtn.lock()));
    flow();
    EXPECT_TRUE(ui.findByText(c.toast)) << c.toast;
    // Lets the message go before the next case shows its own.
    ui.advance(3);
  }
  TQApi::setApiBase(server.apiBase());
  server.answer("Sdkdetailxiaov2/getcouponall", FakePlatformServer::abc(1, str("")));
  server.clearLog();
  vc->getAllCoupons();
  flow();
  auto received = server.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(coretest::keysOf(received[0].parameters),
            (std::vector<std::string>{"gid", "username", "xiaohao_id"}));
  EXPECT_EQ(received[0].parameters["xiaohao_id"].intValue(), 42);
  EXPECT_EQ(received[1].path, "Sdkdetailxiaov2/couponlists") << "reloaded after the claim";
}

// The button tags do not follow the status values in order: 10 sends "1", 11 sends "2" and 12
// sends "0". Status "1" is what the screen starts with.
TEST_F(CouponsTest, MyCouponsFilterByState) {
  // This list is loaded by the screen from which my coupons is opened, so it needs an answer
  // although its rows are not looked at.
  server.answer("Sdkdetailxiaov2/couponlists", couponList({}));
  server.answer("Sdkhomexiao/mycoupon", page(ns::Array{coupon(1, "0")}, 1, 2));
  open<TQSuCouponVC>("TQSuCouponVC");
  ASSERT_TRUE(ui.tapText("我的抵扣券"));
  ui.advance(1);
  flow();
  auto vc = std::dynamic_pointer_cast<TQSuMyCouponVC>(nav->topViewController());
  ASSERT_TRUE(vc);
  EXPECT_EQ(lastSent()["status"].stringValue(), "1");

  const auto sent = server.requestCount();
  ui.tap(vc->topView()->viewWithTag(10));
  flow();
  EXPECT_EQ(server.requestCount(), sent) << "the chosen state sends nothing";
  struct Case {
    long tag;
    const char* status;
  } cases[] = {{11, "2"}, {12, "0"}, {10, "1"}};
  for (const auto& c : cases) {
    auto button = std::dynamic_pointer_cast<ui::Button>(vc->topView()->viewWithTag(c.tag));
    ASSERT_TRUE(ui.tap(button));
    // The underline moves with an animation, so it gets 0.3 s before its centre is compared with
    // the button's.
    ui.advance(0.3);
    flow();
    EXPECT_EQ(lastSent()["status"].stringValue(), c.status);
    EXPECT_EQ(lastSent()["pagecode"].intValue(), 1);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(vc->indicator.lock()->center().x, button->center().x);
  }
}

TEST_F(CouponsTest, MyCouponBackgroundFollowsTheState) {
  server.answer("Sdkhomexiao/mycoupon", page(ns::Array{coupon(1, "0")}));
  auto vc = open<TQSuMyCouponVC>("TQSuMyCouponVC");
  auto cell = cellAt<TQSuMyCouponCell>(*vc, 0);
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->showL->text(), "满100减10");
  EXPECT_EQ(cell->nameL->text(), "仙途可用");
  EXPECT_EQ(cell->moneyL->attributedText().string(), "¥10");
  // Two separate image objects of the same size; which of them the cell shows is told by identity,
  // not by looks.
  auto used = std::make_shared<ui::Image>(cg::Size{1, 1}, 1);
  auto usable = std::make_shared<ui::Image>(cg::Size{1, 1}, 1);
  cell->image0 = used;
  cell->image1 = usable;
  // Just status "1" takes image1. Both "2" and "0" take image0.
  for (const auto& [status, image] :
       {std::pair{"1", usable}, std::pair{"2", used}, std::pair{"0", used}}) {
    cell->setStatus(status);
    EXPECT_EQ(cell->bgPic->image(), image) << status;
  }
}

// Takes the claim view through its life: load the sub-accounts, try to claim without a choice, get
// refused, succeed and close, then come back without a coupon id, and at last fail to load. Later
// steps rely on the state that earlier ones leave.
TEST_F(CouponsTest, SubAccountClaimViewListsAndClaimsForOneSubAccount) {
  // A granted claim removes the view that holds the claim view as well, so the test puts one in
  // between instead of adding it to the window directly.
  auto holder = std::make_shared<ui::View>(window->bounds());
  window->addSubview(holder);
  auto sub = TQSuCouponSubView::ViewFromXib();
  ASSERT_TRUE(sub);
  holder->addSubview(sub);
  auto layout = sub->collectionView->collectionViewLayout();
  EXPECT_EQ(layout->itemSize, (cg::Size{125, 50}));
  EXPECT_EQ(layout->minimumInteritemSpacing, 20);
  EXPECT_EQ(layout->minimumLineSpacing, 10);
  EXPECT_FALSE(sub->collectionView->showsVerticalScrollIndicator);
  EXPECT_TRUE(sub->dataArr.empty());

  // The third entry is a text and not a dictionary. It must be skipped, which is why two items are
  // expected from three entries.
  ns::Value accounts = FakePlatformServer::abc(
      1, str(""),
      ns::Value(ns::Array{dict({{"id", 31}, {"nickname", str("小号一")}, {"status", str("未领")}}),
                          dict({{"id", 32}, {"nickname", str("小号二")}, {"status", str("已领")}}),
                          str("junk")}));
  server.answer("Sdkdetailxiao/record", accounts);
  server.answer("Sdkdetailxiao/allRecord", accounts);
  // With a coupon id the sub-accounts come from "record" and a claim is for that coupon; without
  // one, "allRecord" and the claim of all coupons are used.
  sub->cid = "7";
  sub->loadData();
  flow();
  EXPECT_EQ(lastPath(), "Sdkdetailxiao/record");
  EXPECT_EQ(coretest::keysOf(lastSent()), (std::vector<std::string>{"cid", "gid", "username"}))
      << "the form goes sorted";
  ASSERT_EQ(sub->collectionView->numberOfItemsInSection(0), 2);
  const ui::Color accent = XTExtention::colorWithHexString("#4958A7");
  auto unclaimed = std::dynamic_pointer_cast<TQSuCouponSubViewCol>(
      sub->collectionView->cellForItemAtIndexPath({0, 0}));
  auto claimed = std::dynamic_pointer_cast<TQSuCouponSubViewCol>(
      sub->collectionView->cellForItemAtIndexPath({0, 1}));
  ASSERT_TRUE(unclaimed && claimed);
  EXPECT_EQ(unclaimed->subL->text(), "小号一");
  EXPECT_EQ(unclaimed->statusL->text(), "未领");
  EXPECT_EQ(unclaimed->statusL->textColor(), ui::Color::lightGrayColor());
  EXPECT_EQ(claimed->statusL->textColor(), accent);
  EXPECT_EQ(claimed->statusL->backgroundColor(), XTExtention::colorWithHexString("#b5bcd5"));
  EXPECT_EQ(claimed->subL->textColor(), ui::Color::darkGrayColor());

  // Nothing has been chosen yet, so the view shows a hint and the request count stays at the one
  // load.
  sub->doGet();
  EXPECT_TRUE(ui.findByText("请选择要领取的小号"));
  ui.advance(3);
  const auto sent = server.requestCount();
  EXPECT_EQ(sent, 1u) << "nothing is claimed without a sub-account";

  // Item 1 is sub-account 32, whose status reads claimed. It can still be chosen, and the refusal
  // then comes from the server.
  sub->collectionView->userSelectItem({0, 1});
  EXPECT_EQ(claimed->subL->textColor(), accent);
  EXPECT_EQ(claimed->subL->layer()->borderColor, accent.CGColor());
  server.answer("Sdkdetailxiaov2/getcoupon", FakePlatformServer::abc(0, str("已领过")));
  sub->doGet();
  flow();
  EXPECT_TRUE(ui.findByText("已领过"));
  EXPECT_EQ(sub->superview(), holder) << "a refused claim keeps the view";
  ui.advance(3);

  server.answer("Sdkdetailxiaov2/getcoupon", FakePlatformServer::abc(1, str("领取成功")));
  // Not chosen again: the choice outlives a refused claim, and the request below still names
  // sub-account 32.
  sub->doGet();
  flow();
  auto claim = server.received().back();
  EXPECT_EQ(claim.path, "Sdkdetailxiaov2/getcoupon");
  EXPECT_EQ(claim.frontEnd, FakePlatformServer::FrontEnd::Main);
  EXPECT_EQ(coretest::keysOf(claim.parameters),
            (std::vector<std::string>{"cid", "username", "xiaohao_id"}));
  EXPECT_TRUE(claim.parameters["cid"].isEqual(str("7")));
  EXPECT_EQ(claim.parameters["xiaohao_id"].intValue(), 32);
  EXPECT_TRUE(ui.findByText("领取成功"));
  EXPECT_FALSE(sub->superview()) << "a granted claim closes the view";
  EXPECT_FALSE(holder->superview()) << "and the view that holds it";
  // Closing also empties the list and the choice, so a view shown again has to load and be given a
  // choice anew.
  EXPECT_TRUE(sub->dataArr.empty());
  EXPECT_TRUE(sub->selectDic.isNil());
  ui.advance(3);

  // Without a coupon: every coupon of the game, for the chosen sub-account.
  window->addSubview(holder);
  // Closing took both views out of the window, so they are put back in the same order. The test's
  // own pointers have kept them alive.
  holder->addSubview(sub);
  sub->cid.reset();
  sub->loadData();
  flow();
  EXPECT_EQ(lastPath(), "Sdkdetailxiao/allRecord");
  // The earlier choice was cleared on closing. Item 0 is sub-account 31, which the claim has to
  // name this time.
  sub->collectionView->userSelectItem({0, 0});
  server.answer("Sdkdetailxiaov2/getcouponall", FakePlatformServer::abc(1, str("")));
  sub->doGet();
  flow();
  EXPECT_EQ(lastPath(), "Sdkdetailxiaov2/getcouponall");
  auto keys = coretest::keysOf(lastSent());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"gid", "username", "xiaohao_id"}));
  EXPECT_EQ(lastSent()["xiaohao_id"].intValue(), 31);

  // Refused and failed lists say so on the view.
  window->addSubview(holder);
  holder->addSubview(sub);
  server.answer("Sdkdetailxiao/allRecord", FakePlatformServer::abc(0, str("无小号")));
  sub->loadData();
  flow();
  EXPECT_TRUE(ui.findByText("无小号"));
  ui.advance(3);
  // Left to the end, since the server is not reconnected in this test.
  unplug();
  sub->loadData();
  flow();
  EXPECT_TRUE(ui.findByText("服务器错误"));
}

// ---- Models

// The lists' models come from the model mapping: "id" under its replaced name, a number for a
// text as its text, a numeric text for a number as its number, and anything of another type
// (null, an object, an array, text that is no number) left empty.
TEST(ListModelsTest, MappedWithTheIdReplacedAndWrongTypesLeftEmpty) {
  // Each of these values takes its turn in fields of other types, so null, an object and an array
  // all have to lead to the same empty result.
  const ns::Value wrong[] = {ns::Value::null(), dict({{"k", 1}}), ns::Value(ns::Array{str("a")})};
  for (const auto& bad : wrong) {
    SCOPED_TRACE(ns::describe(bad));
    auto orders = TQKeyValue::objectArrayWithKeyValuesArray<TQSuOrderModel>(ns::Value(
        ns::Array{dict({{"id", str("9")},
                        {"gamename", ns::Value(12)},
                        {"welfare", bad},
                        {"downloadnum", str("300")},
                        {"gamesize", bad},
                        {"fuli", ns::Value(ns::Array{str("首充"), ns::Value(5), bad})}}),
                  dict({{"id", str("nine")}, {"downloadnum", bad}, {"fuli", str("首充")}})}));
    // An entry with unusable fields is still kept as a model; only the fields stay empty.
    ASSERT_EQ(orders.size(), 2u);
    // Sent as the text "9", so the kind is checked along with the value.
    EXPECT_EQ(orders[0]->gid.kind(), ns::ValueKind::Integer);
    EXPECT_EQ(orders[0]->gid, ns::Value(9));
    EXPECT_EQ(orders[0]->gamename, str("12"));
    EXPECT_TRUE(orders[0]->welfare.isNil());
    EXPECT_TRUE(orders[0]->gamesize.isNil());
    EXPECT_EQ(orders[0]->downloadnum, ns::Value(300));
    // Within the list the text stays, the number 5 becomes "5", and the unusable element is
    // dropped without leaving a gap.
    EXPECT_EQ(orders[0]->fuli, (std::vector<std::string>{"首充", "5"}));
    EXPECT_TRUE(orders[1]->gid.isNil());
    EXPECT_TRUE(orders[1]->downloadnum.isNil());
    // A single text where a list is expected is not turned into a list of one.
    EXPECT_TRUE(orders[1]->fuli.empty());

    auto coupons = TQKeyValue::objectArrayWithKeyValuesArray<TQSuCouponModel>(
        ns::Value(ns::Array{dict({{"cid", str("12")},
                                  {"is_get", ns::Value(1)},
                                  {"coupon_money", ns::Value(10)},
                                  {"pay_money", bad},
                                  {"remain_counts", bad}})}));
    ASSERT_EQ(coupons.size(), 1u);
    EXPECT_EQ(coupons[0]->cid, ns::Value(12));
    // The other way round from the ids: the number 1 becomes the text "1", because this field
    // holds text.
    EXPECT_EQ(coupons[0]->is_get, str("1"));
    EXPECT_EQ(coupons[0]->coupon_money, str("10"));
    EXPECT_TRUE(coupons[0]->pay_money.isNil());
    EXPECT_TRUE(coupons[0]->remain_counts.isNil());

    auto comments = TQKeyValue::objectArrayWithKeyValuesArray<TQPingModel>(
        ns::Value(ns::Array{dict({{"id", ns::Value(88)},
                                  {"content", ns::Value(7)},
                                  {"full_name", bad},
                                  {"good", str("17")},
                                  {"level", bad},
                                  {"paypic", str("p.png")},
                                  {"headH", ns::Value(999)}})}));
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0]->Id, ns::Value(88));
    EXPECT_EQ(comments[0]->content, "7");
    // Plain string fields have no nil, so a value of the wrong type leaves them as an empty text.
    EXPECT_EQ(comments[0]->full_name, "");
    EXPECT_EQ(comments[0]->good, ns::Value(17));
    EXPECT_TRUE(comments[0]->level.isNil());
    // A text is no dictionary, so the pay badge's field stays empty.
    EXPECT_TRUE(comments[0]->paypic.isNil());
    EXPECT_NE(comments[0]->headH(), 999) << "the header height is measured, never taken";

    auto messages = TQKeyValue::objectArrayWithKeyValuesArray<TQUserMsgModel>(ns::Value(
        ns::Array{dict({{"id", str("5001")}, {"status", ns::Value(1)}, {"title", bad}})}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->msgId, ns::Value(5001));
    EXPECT_TRUE(messages[0]->isRead());
    EXPECT_TRUE(messages[0]->title.isNil());
  }
  // A list that is not an array gives nil and the mapping's error on the model class.
  EXPECT_TRUE(
      TQKeyValue::vz_objectArrayWithKeyValuesArray(TQUserMsgModel::classInfo(), dict({{"id", 1}}))
          .isNil());
  // The error is kept for the model class and not returned, so it is read right after the call
  // that caused it.
  auto error = TQKeyValue::vz_error(TQUserMsgModel::classInfo());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), "keyValuesArray参数不是一个数组");
  EXPECT_EQ(error->code(), 250);
}

// ---- Messages

ns::Value message(ns::Value id, ns::Value status) {
  // Id and status are passed as free values, so that a test can send a number, a text, null or
  // nothing for them.
  return dict({{"id", id},
               {"status", status},
               {"title", str("公告")},
               {"content", str("内容")},
               {"addtime", str("昨天")},
               {"url", str("about:blank")}});
}

ns::Value messageList(ns::Array list) {
  // Messages have their rows directly in "c" and call their paging fields "nowpage" and "allnum",
  // unlike the other lists here.
  return dict({{"a", 1}, {"c", ns::Value(std::move(list))}, {"nowpage", 1}, {"allnum", 1}});
}

class MessagesTest : public listtest::ListScreenTest {
 protected:
  // Selecting a message pushes the web screen, so its scene is registered before any test body
  // runs.
  MessagesTest() { TQSuWebVC::registerScene(); }
  std::shared_ptr<TQUserMsgVC> openMessages(ns::Array list) {
    // Set before opening, because the screen asks for its messages as it loads.
    server.answer("Mynews/listnews", messageList(std::move(list)));
    return open<TQUserMsgVC>("TQUserMsgVC",
                             [&](TQUserMsgVC& vc) { vc.setRefreshBlock([this] { ++refreshed; }); });
  }
  // Also false when the row has no cell, so a false result says something only for a row known to
  // exist.
  bool dotShown(TQUserMsgVC& vc, long row) {
    auto cell = cellAt<TQUserMsgCell>(vc, row);
    return cell && !cell->pointView->isHidden();
  }
  // How often the screen has called its refresh block, which is to happen once for each message
  // newly marked as read.
  int refreshed = 0;
};

// The status is read like the platform's boolValue for texts: blanks, a sign and leading zeros are
// skipped, so " +01" is true. Empty, missing and null count as unread.
TEST_F(MessagesTest, DotFollowsStatusAsATruthValue) {
  const struct {
    ns::Value status;
    bool read;
  } cases[] = {{str("1"), true},    {str("true"), true},  {str("yes"), true},
               {str(" +01"), true}, {ns::Value(1), true}, {str("0"), false},
               {str(""), false},    {ns::Value(), false}, {ns::Value::null(), false}};
  ns::Array list;
  // All rows share the id 1, so a row is matched to its case by position alone.
  for (const auto& c : cases) list.push_back(message(ns::Value(1), c.status));
  auto vc = openMessages(list);
  ASSERT_EQ(rowCount(*vc), long(std::size(cases)));
  for (long i = 0; i < long(std::size(cases)); ++i)
    EXPECT_EQ(dotShown(*vc, i), !cases[i].read) << i;
  auto cell = cellAt<TQUserMsgCell>(*vc, 0);
  EXPECT_EQ(cell->nameL->text(), "公告");
  EXPECT_EQ(cell->showL->text(), "内容");
}

// Goes through a refusal, a confirmation and a message already read. The page opens each time, but
// only the confirmation clears the dot and calls the block.
TEST_F(MessagesTest, OpeningAnUnreadMessagePushesItsPageThenMarksItRead) {
  auto vc = openMessages({message(ns::Value(5), str("0")), message(ns::Value(6), str("1"))});
  server.answer("Mynews/news", FakePlatformServer::abc(0, str("稍后")));
  server.clearLog();
  vc->tableView()->userSelectRow({0, 0});
  // Read before flow() on purpose: the page must be there without waiting for the server.
  auto web = std::dynamic_pointer_cast<TQSuWebVC>(nav->topViewController());
  ASSERT_TRUE(web) << "pushed before any answer";
  EXPECT_EQ(web->name, "公告");
  EXPECT_EQ(web->url, "about:blank");
  EXPECT_TRUE(web->isShowSuperVc);
  flow();
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(lastPath(), "Mynews/news");
  EXPECT_EQ(lastSent()["id"].intValue(), 5);
  EXPECT_EQ(lastSent()["username"].stringValue(), "alice");
  EXPECT_TRUE(dotShown(*vc, 0)) << "refused: unchanged";
  EXPECT_EQ(refreshed, 0);
  EXPECT_FALSE(ui.findByText("稍后"));

  nav->popViewControllerAnimated(false);
  server.answer("Mynews/news", FakePlatformServer::abc(1, str("")));
  vc->tableView()->userSelectRow({0, 0});
  flow();
  // The refused message stayed unread, so opening it a second time sends the request again.
  EXPECT_EQ(server.requestCount(), 2u) << "asked again";
  EXPECT_FALSE(dotShown(*vc, 0));
  EXPECT_EQ(refreshed, 1);

  nav->popViewControllerAnimated(false);
  vc->tableView()->userSelectRow({0, 1});
  flow();
  EXPECT_EQ(server.requestCount(), 2u) << "a read message sends nothing";
  EXPECT_EQ(refreshed, 1);
}

// Both taps come before any answer, so the message is still unread at the second one and two
// requests go out. Both are confirmed, yet the block may run just once.
TEST_F(MessagesTest, AMessageConfirmedTwiceLowersTheBadgeOnce) {
  auto vc = openMessages({message(ns::Value(5), str("0"))});
  server.answer("Mynews/news", FakePlatformServer::abc(1, str("")));
  server.clearLog();
  vc->tableView()->userSelectRow({0, 0});
  nav->popViewControllerAnimated(false);
  vc->tableView()->userSelectRow({0, 0});  // again, before the first answer
  flow();
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_FALSE(dotShown(*vc, 0));
  EXPECT_EQ(refreshed, 1);
}

// Without an id the key is left out of the form altogether instead of being sent empty, and a
// confirmation still calls the block.
TEST_F(MessagesTest, MessageWithoutIdStillSendsTheUserName) {
  auto vc = openMessages({message(ns::Value(), str("0"))});
  server.answer("Mynews/news", FakePlatformServer::abc(1, str("")));
  server.clearLog();
  vc->tableView()->userSelectRow({0, 0});
  flow();
  EXPECT_EQ(coretest::keysOf(lastSent()), std::vector<std::string>{"username"});
  EXPECT_EQ(refreshed, 1);
}

}  // namespace
