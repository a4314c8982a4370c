// Every screen a player meets, opened with the replies a player could get (long Chinese names,
// large balances, empty lists) on a standard and a notched screen, and in landscape where the
// screen lays out a landscape form; each must pass the layout audit without a finding. With
// H5_SCREENS=<folder> each screen is also saved there as a PNG, to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gamesdk/SRQProgressHUD.h"
#include "paylane/pay/MQPWebService.h"
#include "paylane/pay/ui/APayAlertView.h"
#include "paylane/pay/ui/APayLoadView.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platform/webkit/LegacyWebView.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/LoginResult.h"
#include "platformsdk/core/TQCouponsVC.h"
#include "platformsdk/core/TQGameOverView.h"
#include "platformsdk/core/TQLoginRzView.h"
#include "platformsdk/core/TQLoginVC.h"
#include "platformsdk/core/TQNoticeVC.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQPayVC.h"
#include "platformsdk/core/TQQuickLoginView.h"
#include "platformsdk/core/TQSdkInitUtil.h"
#include "platformsdk/core/TQSubView.h"
#include "platformsdk/core/TQWebPayVC.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "platformsdk/core/TavikSDK.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/sd_GXProgressHUD.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/usercenter/TQPingVC.h"
#include "platformsdk/usercenter/TQSuCouponVC.h"
#include "platformsdk/usercenter/TQSuOrderVC.h"
#include "platformsdk/usercenter/TQSuPagerVC.h"
#include "platformsdk/usercenter/TQSuTabBarVC.h"
#include "platformsdk/usercenter/TQSuUserVC.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"
#include "testing/FakeServer.h"
#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"
#include "tests/platformsdk/core/checkout_screen.h"
#include "tests/platformsdk/core/held_replies.h"
#include "tests/platformsdk/core/platform_server_fixture.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

// The shape of one screen, used as the test parameter. The name ends both the test's name and the
// PNG's file name, so it may hold only letters, digits and underscores, and must be unique within
// an instantiation.
struct Device {
  const char* name;
  cg::Size size;
  cg::EdgeInsets safe;  // top, left, bottom, right
};

// No inset but the 20 at the top, so this is the case in which content may reach the bottom edge.
const Device kStandard{"standard", {375, 667}, {20, 0, 0, 0}};
const Device kNotched{"notched", {375, 812}, {44, 0, 34, 0}};
// The notched screen turned on its side: 375x812 becomes 812x375, and 44 is kept clear on both the
// left and the right, so a form that only minds its top and bottom fails here.
const Device kLandscape{"landscape", {812, 375}, {0, 44, 21, 44}};

// googletest finds this overload through the parameter's type and prints the name in its messages
// instead of the struct's raw bytes.
void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

// Long text that strains labels. It is the product of every checkout opened here and also opens
// the box text of the welfare reply.
const char* kLongProduct = "至尊豪华大礼包·钻石八千八百八十八颗+限定皮肤+专属称号";
// Used wherever a player, role or sub-account name is shown. The list builders give it to their
// first row only, so a short name stands beside it in the same list.
const char* kLongName = "一个名字特别特别长的玩家昵称超过二十个字";

// A provider that keeps the order; the test answers for it.
class Provider : public PaylaneService {
 public:
  // Nothing is answered here: the callback is parked until the test calls pending with a result. A
  // second order replaces the callback of the first.
  void payOrder(const Value&, const std::string&, Callback callback) override { pending = std::move(callback); }
  Callback pending;
};

// The audit of what the screen shows now; the screen is saved when H5_SCREENS names a folder.
void lookAt(testkit::UiDriver& ui, const std::string& name, const Device& device) {
  // Settling comes first so that the picture and the audit see the same finished layout.
  ui.settle();
  // An unset and an empty variable both mean that nothing is written; the audit runs either way.
  if (const char* folder = std::getenv("H5_SCREENS"); folder && *folder) {
    std::filesystem::create_directories(folder);
    // Saved before the audit, so a screen with findings has its picture too. The name
    // "login-phone" on the standard screen gives login-phone-standard.png; a name used twice on
    // one device overwrites the earlier picture.
    ui.saveScreenPNG(std::string(folder) + "/" + name + "-" + device.name + ".png");
  }
  auto findings = testkit::LayoutAudit::check(name + " (" + device.name + ")");
  // An expectation, not an assertion: a finding fails the test, but the screens that follow in it
  // are still looked at.
  EXPECT_TRUE(findings.empty()) << testkit::LayoutAudit::report(findings);
}

// Changes the main screen itself, so it has to run before the windows that are to be laid out on
// it are shown. Both callers do so ahead of showWindow.
void useScreen(const Device& device) {
  auto screen = ui::Screen::mainScreen();
  screen->setBounds({{0, 0}, device.size});
  screen->setSafeAreaInsets(device.safe);
  screen->setScale(3);
}

// Sets up the SDK on the screen given by the parameter and offers the steps the tests are built
// from: first give the server its replies, then open a screen, let it flow, then look. The fake
// platform server and the settling of requests come from the base fixture.
class ScreensTest : public coretest::PlatformServerTest, public ::testing::WithParamInterface<Device> {
 protected:
  ScreensTest() {
    // Set ahead of the install and the nib registration below, so that whatever they or the
    // screens load from the main bundle is looked up in the resources folder.
    ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
    useScreen(GetParam());
    TavikPlatformSDK::install();
    // The shared instance is not tied to one test, so the update address is overwritten with a
    // null value for each of them.
    TQSdkInitUtil::sharedInstance()->setUpdateUrl(Value());
    TQUserCenterNibs::registerAll();
    // The game's page under every platform window.
    game = ui.showWindow(true);
    game->setBackgroundColor(ui::Color::colorWithRed(0.04, 0.07, 0.12, 1));
    ui::Image::takeMissingNames();
  }
  // Runs after a failed assertion as well, so a test may stop halfway with windows open. What is
  // on screen is closed first, while the driver, the game window and the server still exist, and
  // only then are the shared objects and hooks let go.
  ~ScreensTest() override {
    for (auto& open : TQLoginVC::openControllers()) open->goBackToPreviousWindow();
    if (auto vc = checkout()) vc->popAction();
    // The shared button is asked for its window first, since many tests never show one or have
    // closed it already.
    if (auto b = KPTHelperBtn::shared(); b->keyWindow) b->destoryWindow();
    // One second for the closing animations to end before the button they may involve is
    // destroyed.
    ui.advance(1);
    KPTHelperBtn::destroyShared();
    // This and the next three setters clear static hooks that would otherwise carry over into the
    // next test, such as the provider that ResultNotices installs.
    KPTHelperBtn::setUserCenterMaker(nullptr);
    TQPayVC::setCompanions({});
    TQPayPlug::setPaylaneService(nullptr);
    TavikSDK::setImplementation(nullptr);
    settle();
  }

  // Lets the requests sent so far answer and the screens settle, then the clock run on.
  void flow(double seconds = 0) {
    // Requests come before the clock because a reply can start an animation that the clock must
    // then carry to its end. With the default of 0 the clock step is left out; flow(3), for
    // instance, is what lets a long toast go.
    settleRequests(ui);
    if (seconds > 0) {
      ui.advance(seconds);
      ui.settle();
    }
  }

  // The parameter is the device, so one call in a test yields one audit, and one picture, for each
  // screen the suite is instantiated with.
  void look(const std::string& name) { lookAt(ui, name, GetParam()); }

  // Until every web page on show has painted (real I/O: the page server and the web engine).
  bool waitForPages() {
    // Goes over the whole view tree each time it is asked. With no web view on show it is true at
    // once, so a caller must first have brought the page on screen.
    auto painted = [this] {
      bool all = true;
      ui.findFirst([&all](const ui::View& v) {
        // findFirst hands out const views, so the const is dropped to reach the page through an
        // ordinary pointer. Views of other types give null and are passed over.
        if (auto* page = dynamic_cast<wk::LegacyWebView*>(&const_cast<ui::View&>(v)))
          all = page->hasPainted() && all;
        // Answering false means "not the one", which keeps the search going through all views
        // instead of stopping at the first page.
        return false;
      });
      return all;
    };
    // Runs the main loop in real time, because advancing the driver's clock does not load a page.
    // It gives up after 15 seconds, and the callers then report a failed expectation.
    return ns::RunLoop::main()->runUntil(painted, std::chrono::seconds(15));
  }

  // ---- the login window ----
  TQLoginVC& openLogin() {
    // The reply is in place before the window loads, so a request made during opening already
    // finds it.
    server.answer("login/oneRegister", FakePlatformServer::zbc(1, {{"b", str("tq20240001")}}));
    // Both callbacks are empty: these tests look at the window and expect nothing of the login's
    // outcome.
    TavikSDK::loadLoginViewResultSuccess([](const std::string&, const std::string&, const std::string&,
                                            const std::string&) {},
                                         [](int64_t, const std::string&) {});
    flow(1);
    // The newest window is the last in the list. The reference belongs to that open controller, so
    // it must not be used after the window is closed.
    return *TQLoginVC::openControllers().back();
  }
  void showTab(TQLoginVC& vc, long tag) {
    // The tabs are found by tag: 11 brings the password panel and 12 the registration panel. The
    // assertion that follows leaves only this helper when it fails, not the test that called it.
    auto button = std::dynamic_pointer_cast<ui::Button>(vc.btnsView->viewWithTag(tag));
    ASSERT_TRUE(ui.tap(button)) << ui.failureReport("tab");
  }

  // ---- the checkout ----
  static Value way(long z, const char* name, long c = 0) {
    return Value(ns::Dictionary{{"z", Value(z)}, {"b", str(name)}, {"c", Value(c)}});
  }
  // Sets the reply to the checkout's request for its pay ways and balances, so it must be called
  // before openCheckout. An empty array is a valid reply and gives the checkout without ways.
  void answerWays(ns::Array ways, bool billion) {
    Value reply = FakePlatformServer::codeMsgData(1, str("ok"), Value(std::move(ways)));
    // A pointer into the reply itself: the values set below land beside the list of ways, at the
    // top level, and have to be there before the reply is handed to the server.
    ns::Dictionary* d = reply.mutableDictionary();
    // Balances near the widest a row must fit; each is a number here, whereas the user centre's
    // reply mixes numbers and strings.
    d->setObject("ttb", Value(9999999.0));
    d->setObject("djq", Value(888888.0));
    d->setObject("starcoin", Value(99999.99));
    d->setObject("wallet", Value(1234567.89));
    d->setObject("discount", Value(0.9));
    d->setObject("billion", Value(billion));
    d->setObject("b_discount", Value(0.8));
    d->setObject("coupon", Value(false));
    server.answer("PayBillionv2/getPayWayios", reply);
  }
  std::shared_ptr<TQPayVC> openCheckout(const std::string& money = "648.00") {
    // The amount is passed as text just as given, so a test can try "6" as well as "648.00". The
    // two callbacks do nothing.
    TQPayVC::loadToPayVCWithroleid("role1", "srv2", money, "cp-9", kLongProduct, "钻石",
                                   [](const std::string&, const std::string&) {},
                                   [](const std::string&, const std::string&, const std::string&) {});
    flow(1);
    // Null when no checkout came up, which the tests assert on before using it.
    return checkout();
  }
  static std::shared_ptr<TQPayVC> checkout() { return coretest::checkoutOnScreen(); }

  // Shared by the portrait and landscape suites. It opens and closes a checkout of its own for
  // each pass and replaces the pay ways set before, so no other checkout should be open when it is
  // called.
  void couponPicker() {
    answerWays({way(1, "平台币")}, false);
    // Amounts and date are the same for each coupon; the name, av and gid vary, so that one list
    // mixes rows with av "1" and gid "0" with a row that has "0" and "12".
    auto coupon = [](const char* name, const char* av, const char* gid) {
      return Value(ns::Dictionary{{"gamename", str("游戏")},
                                  {"cid", str("41")},
                                  {"coupon_name", str(name)},
                                  {"pay_money", str("100")},
                                  {"coupon_money", str("20")},
                                  {"av_time", str("2026-12-31 23:59:59")},
                                  {"av", str(av)},
                                  {"gid", str(gid)}});
    };
    for (bool empty : {false, true}) {
      // Replaced on each pass before the checkout opens: first three coupons, the first with a
      // long name, then an empty list.
      server.answer("payxiao/getcoupons",
                    FakePlatformServer::codeMsgData(
                        1, str("ok"),
                        empty ? Value(ns::Array{})
                              : Value(ns::Array{coupon("新人专享超值满减优惠券限时领取", "1", "0"),
                                                coupon("周末狂欢", "0", "12"), coupon("通用券", "1", "0")})));
      auto vc = openCheckout();
      ASSERT_NE(vc, nullptr);
      vc->goToCoupons();
      flow(1);
      look(empty ? "coupons-empty" : "coupons");
      // The checkout is closed and given a second to go, so that the next pass opens a fresh one
      // that asks for the coupons anew.
      vc->popAction();
      flow(1);
    }
  }

  // ---- the user centre ----
  // Opens the user centre from the floating button on its home, the reply given; the phone bound
  // or not.
  std::shared_ptr<TQSuUserVC> openUserCentre(bool phoneBound = true) {
    // Large values for each balance label, in mixed types on purpose of the layout: money and
    // starcoin are numbers, djq and wallet are strings. The empty picture addresses leave the
    // images without a remote picture.
    ns::Dictionary info{{"avatar", str("")},
                        {"vippic", str("")},
                        {"paypic", str("")},
                        {"nicename", str(kLongName)},
                        {"user_login", str("player_with_a_long_account_name")},
                        {"money", Value(99999999)},
                        {"djq", str("8888888")},
                        {"starcoin", Value(123456.78)},
                        {"wallet", str("99999999.99")},
                        {"ismobile", Value(phoneBound ? 1 : 0)},
                        {"mobile", str("138****5678")},
                        {"id_card", str("0")},
                        {"weidu", Value(99)}};
    server.answer("sdkhomexiaov2/index",
                  FakePlatformServer::abc(
                      1, str("ok"),
                      Value(ns::Dictionary{
                          {"uinfo", Value(std::move(info))},
                          {"coupon", Value(ns::Dictionary{{"money", str("12345")}, {"count", Value(88)}})}})));
    // The sub-account's name is not in the reply; it is kept in the shared values, so it is set by
    // hand before the home is opened.
    ShareVale::sharedInstance()->xiaohao_nickName = str(kLongName);
    // The scenes are registered before the button opens the user centre, which is built from them.
    TQSuTabBarVC::registerScenes();
    auto button = KPTHelperBtn::shared();
    button->doShowHelperVC();
    flow(1);
    // Tab 0 is the home, and the front of its stack is the root screen. Null comes back when the
    // user centre did not open or its first screen is of another type.
    auto nav = tabNav(0);
    return nav ? std::dynamic_pointer_cast<TQSuUserVC>(nav->viewControllers().front()) : nullptr;
  }
  // The user centre is presented by the root controller of the floating button's own window, so it
  // is reached through that window. Null when the window, its root or the presented screen is not
  // there.
  static std::shared_ptr<TQSuTabBarVC> userCentre() {
    auto window = KPTHelperBtn::shared()->keyWindow;
    if (!window || !window->rootViewController()) return nullptr;
    return std::dynamic_pointer_cast<TQSuTabBarVC>(window->rootViewController()->presentedViewController());
  }
  // The tabs in order are 0 home, 1 welfare, 2 tasks, 3 guides and 4 service. An index past the
  // end gives null rather than failing, and the same goes for a closed user centre.
  static std::shared_ptr<ui::NavigationController> tabNav(std::size_t i) {
    auto container = userCentre();
    if (!container || i >= container->viewControllers().size()) return nullptr;
    return std::dynamic_pointer_cast<ui::NavigationController>(container->viewControllers()[i]);
  }
  void closeUserCentre() {
    // Going back first dismisses the user centre from the window; the window itself is removed
    // only after that has run its course, and only if it is still there.
    if (auto container = userCentre()) container->doBack();
    flow(1);
    if (auto b = KPTHelperBtn::shared(); b->keyWindow) b->destoryWindow();
    flow(1);
  }
  // Scrolls a pager to its page and lets the page load.
  void showPage(TQSuPagerVC& pager, long page) {
    // The segment's tag is the base plus the page, so page 2 is looked up as kButtonTagBase + 2.
    auto segment = std::dynamic_pointer_cast<ui::Button>(pager.topView()->viewWithTag(TQSuPagerVC::kButtonTagBase + page));
    ASSERT_NE(segment, nullptr);
    pager.doBtnClick(segment);
    // Two flows, since each answers requests before it moves the clock: the first carries the
    // scroll to its end, and the second answers what the page asked for meanwhile.
    flow(0.5);
    flow(1);
  }
  // What the user centre's lists answer: rows a player could have (long names, large amounts), or
  // nothing.
  void answerUserCentreLists(bool empty) {
    // Builds n rows through the given function, or an empty array in the empty pass, so each list
    // below has both forms from one description. Row 0 usually carries the extreme text or amount
    // and the others ordinary values, which puts both in one picture.
    auto many = [empty](int n, const std::function<Value(int)>& row) {
      ns::Array a;
      if (!empty)
        for (int i = 0; i < n; ++i) a.push_back(row(i));
      return a;
    };
    auto dict = [](std::initializer_list<ns::Dictionary::Entry> e) { return Value(ns::Dictionary(e)); };
    // Eight rows, the first with 99999999 and a long remark, the rest with 648. Built once and
    // sent for all six ledgers.
    auto ledger = many(8, [&](int i) {
      return dict({{"money", Value(i == 0 ? 99999999 : 648)},
                   {"time", str("2026-12-31 23:59:59")},
                   {"remark", str(i == 0 ? "充值赠送·至尊豪华大礼包限时活动返还平台币" : "游戏内购买")}});
    });
    // Page 1 of 1, so the ledger has no further page to ask for.
    for (const char* path : {"Userexpand/getptblog", "Userexpand/payptblog", "Sdkhome/getdjqlog",
                             "Sdkhome/paydjqlog", "Sdkhome/getstarcoinlog", "Sdkhome/paystarcoinlog"})
      server.answer(path, FakePlatformServer::abc(1, str(""),
                                                  dict({{"lists", Value(ledger)}, {"now_page", Value(1)},
                                                        {"total_page", Value(1)}})));
    // Has the fields for both coupon lists: the ones on offer and the account's own, which are
    // answered below in different envelopes.
    auto coupon = [&](int i) {
      return dict({{"cid", Value(i + 1)},
                   {"gamename", str(i == 0 ? "至尊豪华大礼包·钻石八千八百八十八颗" : "仙途")},
                   {"coupon_money", str(i == 0 ? "88888" : "10")},
                   {"pay_money", str(i == 0 ? "999999" : "100")},
                   {"condition", str(i == 0 ? "首充可用，限本游戏所有区服角色使用，不与其他优惠同享" : "首充可用")},
                   {"time", str("7天")},
                   {"end_time", str("2026-12-31 23:59:59")},
                   {"remain_counts", Value(99999)},
                   {"is_get", str("0")}});
    };
    // The rows sit one level deeper here, in a "data" entry inside the reply's own data, unlike
    // the paged list used for the account's coupons.
    server.answer("Sdkdetailxiaov2/couponlists",
                  FakePlatformServer::abc(1, str(""), dict({{"data", Value(many(4, coupon))}})));
    server.answer("Sdkhomexiao/mycoupon", FakePlatformServer::pagedList(many(4, coupon), Value(1), Value(1)));
    // A reply with its own shape, put together by hand. The status alternates "0", "1", "0", so
    // both looks of a message appear in one list.
    server.answer("Mynews/listnews",
                  dict({{"a", Value(1)},
                        {"c", Value(many(6, [&](int i) {
                           return dict({{"id", Value(i + 1)},
                                        {"status", str(i % 2 ? "1" : "0")},
                                        {"title", str(i == 0 ? "【重要公告】服务器停机维护及补偿发放说明（请所有玩家务必查看）" : "系统消息")},
                                        {"content", str("亲爱的玩家：为了给您带来更好的游戏体验，服务器将于今晚进行停机维护，敬请谅解。")},
                                        {"addtime", str("2026-12-31 23:59")},
                                        {"url", str("about:blank")}});
                         }))},
                        {"nowpage", Value(1)},
                        {"allnum", Value(1)}}));
    // The booking flag is i % 2, so rows 0 and 2 are not booked and rows 1 and 3 are. Only row 0
    // has a discount; the empty text in the others shows the row without it.
    auto booking = [&](int i) {
      // Made anew on each call, since it is moved into the row at the end.
      ns::Array tags{str("送VIP8"), str("首充六折"), str("每日登录领元宝"), str("多余")};
      return dict({{"id", Value(i + 9)},
                   {"gid", Value(i + 9)},
                   {"gamename", str(i == 0 ? "至尊豪华仙侠传说之万古长青纪元" : "仙途")},
                   {"welfare", str("送VIP")},
                   {"gamesize", str("1.2G")},
                   {"downloadnum", Value(9999999)},
                   {"box_discount", str(i == 0 ? "0.1折" : "")},
                   {"booking", Value(i % 2)},
                   {"fuli", Value(std::move(tags))}});
    };
    server.answer("Sdkhome/bookinglist", FakePlatformServer::pagedList(many(4, booking), Value(1), Value(1)));
    server.answer("Sdkhome/mybookinglist", FakePlatformServer::pagedList(many(2, booking), Value(1), Value(1)));
    // Only the first sub-account has lasttime "1", so a single row is marked, and it is the one
    // with the longest names.
    server.answer("Sdkhome/myxiaohao",
                  FakePlatformServer::abc(1, str(""), Value(many(4, [&](int i) {
                                            return dict({{"id", Value(i + 1)},
                                                         {"rolename", str(i == 0 ? kLongName : "剑士")},
                                                         {"zonename", str(i == 0 ? "至尊豪华服务器九百九十九区" : "一区")},
                                                         {"rolelevel", Value(999)},
                                                         {"lasttime", str(i == 0 ? "1" : "0")},
                                                         {"nickname", str(i == 0 ? kLongName : "小号二")},
                                                         {"username", str("u1")}});
                                          }))));
    // The amounts grow with the level, (i + 1) * 99999: the first row reads 99999元 and the tenth
    // 999990元, which widens the column as the list goes down.
    ns::Array vips = many(10, [&](int i) {
      return dict({{"item1", Value("VIP" + std::to_string(i + 1))}, {"item2", Value(std::to_string((i + 1) * 99999) + "元")}});
    });
    // The empty form leaves the keys out altogether instead of sending empty values, so the page
    // has to cope with fields that are not there.
    server.answer("Sdkdetail/fuli",
                  FakePlatformServer::abc(1, str(""),
                                          empty ? dict({})
                                                : dict({{"fanli", str("充值返利10%，单日累计充值满一千元再送专属称号")},
                                                        {"vipList", Value(std::move(vips))},
                                                        {"box_content", Value(std::string(kLongProduct) + "\n每日登录领取元宝，首充六折，周末双倍经验。")}})));
    // The activities and the guides are sent the same rows.
    auto post = [&](int i) {
      return dict({{"id", Value(i + 1)},
                   {"post_title", str(i == 0 ? "【活动】至尊豪华大礼包限时领取，钻石八千八百八十八颗等你来拿" : "新服开启")},
                   {"post_date", str("2026-12-31")},
                   {"pic1", str("")},
                   {"flag", str("热门")},
                   {"flag_color", str("#FF5722")},
                   {"openurl", str("about:blank")}});
    };
    server.answer("Sdkdetail/gameActivity", FakePlatformServer::pagedList(many(3, post), Value(1), Value(1)));
    server.answer("Sdkdetail/gonglue", FakePlatformServer::pagedList(many(3, post), Value(1), Value(1)));
    // The array is the whole reply, with no code or message around it. The status is true for rows
    // 1 and 3, so gifts in both states are shown.
    server.answer("Sdkdetail1/card", Value(many(4, [&](int i) {
                    return dict({{"id", Value(i + 7)},
                                 {"name", str(i == 0 ? "至尊豪华大礼包·钻石八千八百八十八颗" : "新手礼包")},
                                 {"status", Value(i % 2 == 1)},
                                 {"excerpt", str("钻石x10，金币x99999，高级强化石x20，限定称号一枚")},
                                 {"code", str("GIFT-8888-8888-8888")},
                                 {"card_context", str("进入游戏后在设置中兑换")},
                                 {"end_time", str("2027-01-01")}});
                  })));
    // Only the first server has a true status; it also has the long name, so the widest row and
    // the status mark meet.
    server.answer("Server/lists2", FakePlatformServer::pagedList(many(6, [&](int i) {
                                                                   return dict({{"servername", str(i == 0 ? "至尊豪华服务器九百九十九区" : "一区")},
                                                                                {"day", str("12-31")},
                                                                                {"hour", str("10:00")},
                                                                                {"status", Value(i == 0)}});
                                                                 }),
                                                                 Value(1), Value(1)));
    // The first comment carries the gold award of a higher level, the second that of level 1.
    auto comment = [&](int i) {
      // The level works out as 2, 1, 0, 0 for the four rows, so the last two have none. The reply
      // count is 9999 for the first row and 0 for the others.
      return dict({{"id", Value(i + 1)},
                   {"full_name", str(i == 0 ? kLongName : "玩家")},
                   {"content", str(i == 0 ? "这个游戏真的非常好玩，画面精美，剧情丰富，每天都有新的活动，强烈推荐给所有喜欢仙侠题材的朋友们！" : "好玩")},
                   {"createtime", str("2026-12-31 23:59")},
                   {"good", Value(99999)},
                   {"isgood", Value(i % 2)},
                   {"number_reply", Value(i == 0 ? 9999 : 0)},
                   {"level", Value(i < 2 ? 2 - i : 0)},
                   {"goldcoin", Value(i == 0 ? 8888 : 100)},
                   {"avatar", str("")},
                   {"vippic", str("")},
                   {"paypic", str("")},
                   {"plpic", str("")}});
    };
    // Comments and replies get the same rows to begin with; UserCentreTabs later replaces the
    // replies alone.
    for (const char* path : {"Sdkcomments/get", "Sdkcomments/listscomments"})
      server.answer(path, FakePlatformServer::abc(1, str(""), FakePlatformServer::pagedList(many(4, comment), Value(1), Value(1))));
    // A small page kept in the test, so the web tabs paint without a network and look the same on
    // each run.
    const std::string page =
        "<!doctype html><html><head><meta charset='utf-8'><meta name='viewport' content='width=device-width'>"
        "</head><body style='margin:0;font:16px sans-serif'><p style='margin:16px'>每日任务：登录游戏、充值任意金额</p>"
        "</body></html>";
    for (const char* path : {"Agreement/rw", "sdkservicesdk/sdk_kefu_index", "Agreement/tx"})
      server.answerRaw(path, testkit::Reply::text(page, "text/html; charset=utf-8"));
  }

  // Declared before the game's window, so it is destroyed after it: the window never outlives the
  // driver that showed it.
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> game;
};

// The panels are visited in one window, one after another, so each look also shows that the panel
// before it has left nothing behind.
TEST_P(ScreensTest, LoginWindowWithEachPanel) {
  TQLoginVC& vc = openLogin();
  look("login-phone");
  showTab(vc, 11);
  look("login-password");
  ui.typeInto(vc.pwdView()->pwdF, "secret01");
  look("login-password-typed");
  showTab(vc, 12);
  look("login-register");
  // The quick login offered in the card in place of the pages.
  auto quick = vc.quickView();
  // The frame is given by hand because the view is added straight to the card: 300 wide and 270
  // high, starting 44 below the card's top.
  quick->setFrame({{0, 44}, {300, 270}});
  vc.loginView->addSubview(quick);
  look("quick-login");
}

TEST_P(ScreensTest, RealNameFormAndNotice) {
  TQLoginVC& vc = openLogin();
  // The same form view serves both cases. It is taken off after each look so that the second pass
  // adds it again with its new data.
  for (bool must : {false, true}) {
    auto data = std::make_shared<LoginResult>();
    data->isMustRZ = must;
    vc.rzView()->setLoginData(data);
    vc.loginView->addSubview(vc.rzView());
    look(must ? "real-name-required" : "real-name");
    vc.rzView()->removeFromSuperview();
  }
  // The scene has to be registered before the storyboard is asked for it by name.
  TQNoticeVC::registerScene();
  auto notice = std::dynamic_pointer_cast<TQNoticeVC>(
      ui::Storyboard::storyboardWithName("TQUserShow")->instantiateViewControllerWithIdentifier("TQNoticeVC"));
  ASSERT_NE(notice, nullptr);
  // The login card is hidden so that the audit sees the notice alone and not the card behind it.
  vc.loginView->setHidden(true);
  vc.view()->addSubview(notice->view());
  std::string text;
  // One sentence repeated twelve times makes a long notice out of ordinary text.
  for (int i = 0; i < 12; ++i) text += "亲爱的玩家：为了给您带来更好的游戏体验，服务器将于今晚进行停机维护，敬请谅解。\n";
  notice->textView->setText(text);
  look("notice");
}

TEST_P(ScreensTest, SubAccountPicker) {
  TQLoginVC& vc = openLogin();
  ns::Array subs;
  // Five accounts with ids 1 to 5; only the first has the long name and lasttime "1".
  for (int i = 1; i <= 5; ++i) {
    subs.push_back(Value(ns::Dictionary{{"id", i},
                                        {"nickname", str(i == 1 ? kLongName : "小号二")},
                                        {"username", str("alice_x")},
                                        {"sign", str("s")},
                                        {"login_time", str("1700000000")},
                                        {"lasttime", str(i == 1 ? "1" : "0")}}));
  }
  // While the list loads, then when it failed (with the retry), then filled.
  server.answerRaw("loginxiao/xiaohao", testkit::Reply::text("error", "text/plain", 500));
  {
    // The reply is held for the length of this block, which keeps the request open and the screen
    // in its loading state. The block must end before flow is called, as flow waits for the
    // requests to be answered.
    coretest::HeldReplies held(server);
    held.hold("loginxiao/xiaohao");
    vc.goToSuNameVC();
    // Only the driver is settled here; flow would wait for the very reply that is being held.
    ui.settle();
    look("sub-accounts-loading");
  }
  flow();
  look("sub-accounts-failed");
  // The good reply is set before the retry is tapped, so the new request no longer meets the 500.
  server.answer("loginxiao/xiaohao",
                Value(ns::Dictionary{{"code", 1}, {"msg", str("")}, {"data", Value(std::move(subs))},
                                     {"headimage", str("")}}));
  ui.advance(3);  // the failure's toast goes
  ASSERT_TRUE(ui.tapText("重新加载")) << ui.failureReport("retry");
  flow();
  look("sub-accounts");
  // Code 0 with a message and no rows is how an account without sub-accounts is answered, as
  // opposed to the failed request above.
  server.answer("loginxiao/xiaohao",
                Value(ns::Dictionary{{"code", 0}, {"msg", str("暂无小号，请添加")}, {"data", Value(ns::Array{})}}));
  // Asks for the list again on the same view, so the rows shown a moment ago must give way to the
  // empty state.
  vc.subNameView()->loadData();
  flow();
  look("sub-accounts-empty");
}

TEST_P(ScreensTest, CheckoutWithEachPayWay) {
  // Six ways in the order in which the table shows them. The names below pair with them by
  // position, so way 5 in row 2 is saved as checkout-paylane; a way added or moved here needs the
  // same change there and in the loop's bound.
  answerWays({way(1, "平台币", 1), way(4, "代金券"), way(5, "Paylane", 1), way(6, "微信"), way(8, "钱包"),
              way(10, "星币")},
             true);
  auto vc = openCheckout();
  ASSERT_NE(vc, nullptr);
  const char* names[] = {"coins", "vouchers", "paylane", "wechat", "wallet", "stars"};
  for (long row = 0; row < 6; ++row) {
    const auto path = ui::IndexPath::indexPathForRow(row, 0);
    // A table only has cells for the rows on show, so the row is scrolled into view and settled
    // first; otherwise the cell could be null for a row further down.
    vc->tableView->scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::None, false);
    ui.settle();
    auto cell = vc->tableView->cellForRowAtIndexPath(path);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(ui.tap(cell)) << ui.failureReport("pay-way");
    look(std::string("checkout-") + names[row]);
  }
}

TEST_P(ScreensTest, CheckoutWithoutPayWays) {
  answerWays({}, false);
  // A whole amount without decimals, in contrast to the default "648.00".
  ASSERT_NE(openCheckout("6"), nullptr);
  look("checkout-empty");
}

TEST_P(ScreensTest, CouponPicker) { couponPicker(); }

TEST_P(ScreensTest, ResultNotices) {
  // Kept by the test as well as by the plug, so that the parked callback can be reached.
  auto provider = std::make_shared<Provider>();
  TQPayPlug::setPaylaneService(provider);
  answerWays({way(5, "Paylane")}, false);
  // The signed order the checkout needs before it can turn to the provider.
  server.answer("PaylaneappBillion/apppay", FakePlatformServer::zbc(1, {{"c", str("sig")}}));
  // One payment for each result: "9000" ends in the success notice and "4000" in the failure
  // notice.
  for (const char* status : {"9000", "4000"}) {
    auto vc = openCheckout();
    ASSERT_NE(vc, nullptr);
    vc->doPay();
    flow();
    // The callback must have arrived before it is called: calling an empty function would throw
    // instead of failing the test with a message.
    ASSERT_TRUE(provider->pending);
    provider->pending(Value(ns::Dictionary{{"resultStatus", str(status)}, {"memo", str("m")}}));
    flow();
    look(std::string("result-") + (std::string(status) == "9000" ? "success" : "failure"));
    // The notice is dismissed and given a second before the next pass opens another checkout.
    vc->noticeView()->doCancel();
    flow(1);
  }
}

TEST_P(ScreensTest, WebPayPageAndItsNotice) {
  testkit::FakeServer pages;
  pages.route("GET", "/wxpay",
              testkit::Reply::text("<!doctype html><html><body style='margin:0;font:16px sans-serif'>"
                                   "<h3 style='margin:12px'>微信支付（本地）</h3><p style='margin:12px'>"
                                   "订单金额 648.00元</p></body></html>",
                                   "text/html; charset=utf-8"));
  answerWays({way(6, "微信")}, false);
  // The reply's data is the address of the local page, which the checkout then opens in its web
  // screen.
  server.answer("Wxh5Billion/h5pay", FakePlatformServer::codeMsgData(1, str("ok"), Value(pages.url("/wxpay"))));
  // Answers that the payment has not been confirmed, which is why leaving the page ends in the
  // waiting notice and not in a result.
  server.answer("Pay/getUserSuccess", FakePlatformServer::zbc(0));
  auto vc = openCheckout();
  ASSERT_NE(vc, nullptr);
  vc->doPay();
  flow(1);
  // The web screen is pushed on the checkout's own stack, so it is the top one there. Another type
  // on top gives null and stops the test.
  auto page = std::dynamic_pointer_cast<TQWebPayVC>(vc->navigationController()->topViewController());
  ASSERT_NE(page, nullptr);
  // Without this wait the picture could be taken of a page still blank. It is an expectation, so
  // the rest of the flow is tried even if the page never painted.
  EXPECT_TRUE(waitForPages());
  look("wechat-page");
  page->cancelBtnClick();
  flow();
  look("result-waiting");
}

TEST_P(ScreensTest, CashierWithItsBarAndToolbar) {
  testkit::FakeServer pages;
  pages.route("GET", "/cashier",
              testkit::Reply::text("<!doctype html><html><head><title>收银台</title></head>"
                                   "<body style='margin:0'><p style='margin:12px'>收银台</p></body></html>",
                                   "text/html; charset=utf-8"));
  // Mode 0 is looked at with its bar and mode 1 with its toolbar, each in a new service.
  for (long h5mode : {0L, 1L}) {
    auto service = std::make_shared<MQPWebService>("PaylaneSDK.bundle", "3.5.7");
    ASSERT_TRUE(service->openWithUrl(pages.url("/cashier"), "", std::string("收银台"), h5mode));
    flow(1);
    EXPECT_TRUE(waitForPages());
    // The toolbar is shown explicitly, so the look does not depend on the page's history to bring
    // it up.
    if (h5mode == 1) service->setToolbarHidden(false);
    look(h5mode == 1 ? "cashier-toolbar" : "cashier-bar");
    // Closed with a null result, which ends the cashier before the next pass opens its own.
    service->closeWithResult(Value());
    flow(1);
  }
}

TEST_P(ScreensTest, UserCentreHome) {
  auto home = openUserCentre();
  ASSERT_NE(home, nullptr);
  // What the home's reply fills.
  for (const auto& [label, what] : std::vector<std::pair<std::shared_ptr<ui::Label>, const char*>>{
           {home->nickL, "the nickname"},
           {home->nameL, "the account"},
           {home->xiaohao_nickL, "the sub-account"},
           {home->ptbL, "the coin balance"},
           {home->djqL, "the voucher balance"},
           {home->xinL, "the star-coin balance"},
           {home->walletL, "the wallet balance"},
           {home->couponMoneyL, "the coupons' value"},
           {home->couponNumL, "the coupon count"}})
    testkit::LayoutAudit::expectFilled(label, what);
  look("user-centre");
}

// Every tab of the user centre and the pages inside the welfare and guide tabs, with rows and
// with empty lists.
TEST_P(ScreensTest, UserCentreTabs) {
  // The lists are answered anew and the user centre reopened on each pass, so the empty pass does
  // not start from rows already loaded.
  for (bool empty : {false, true}) {
    answerUserCentreLists(empty);
    ASSERT_NE(openUserCentre(), nullptr);
    const std::string suffix = empty ? "-empty" : "";
    auto container = userCentre();
    // The welfare tab: its four pages.
    container->setSelectedIndex(1);
    flow(1);
    auto welfare = std::dynamic_pointer_cast<TQSuPagerVC>(tabNav(1)->viewControllers().front());
    ASSERT_NE(welfare, nullptr);
    // In the order of the pager's pages: page 2 is saved as uc-gifts, or uc-gifts-empty in the
    // second pass.
    const char* welfarePages[] = {"welfare", "activities", "gifts", "server-openings"};
    for (long page = 0; page < 4; ++page) {
      showPage(*welfare, page);
      look(std::string("uc-") + welfarePages[page] + suffix);
    }
    // The guide tab: guides and comments, and a comment's replies.
    container->setSelectedIndex(3);
    flow(1);
    auto guide = std::dynamic_pointer_cast<TQSuPagerVC>(tabNav(3)->viewControllers().front());
    ASSERT_NE(guide, nullptr);
    showPage(*guide, 0);
    look("uc-guides" + suffix);
    showPage(*guide, 1);
    look("uc-comments" + suffix);
    // Replies need a comment to open, and the web tabs do not depend on the lists, so the empty
    // pass ends here. The user centre is still open then; the fixture's destructor takes its
    // window down.
    if (empty) break;
    // A comment's replies, then another comment's (none).
    auto comments = std::dynamic_pointer_cast<TQPingVC>(guide->childViewControllers().at(1));
    ASSERT_NE(comments, nullptr);
    for (long row : {0L, 1L}) {
      // Swapped just before the second comment is opened, so row 0 shows full replies and row 1
      // none, while the comment list behind them keeps its rows.
      if (row == 1)
        server.answer("Sdkcomments/listscomments",
                      FakePlatformServer::abc(
                          1, str(""), FakePlatformServer::pagedList({}, Value(1), Value(1))));
      comments->tableView()->userSelectRow({0, row});
      flow(1);
      look(row == 0 ? "uc-replies" : "uc-replies-empty");
      // Back to the list without animation, so that the next row is picked from it.
      tabNav(3)->popToRootViewControllerAnimated(false);
      flow(1);
    }
    // The task and service tabs: web pages.
    for (std::size_t tab : {2u, 4u}) {
      container->setSelectedIndex(tab);
      flow(1);
      EXPECT_TRUE(waitForPages());
      look(tab == 2 ? "uc-tasks" : "uc-service");
    }
    closeUserCentre();
  }
}

// The screens the home opens: balances and ledgers, coupons, messages, bookings, sub-accounts,
// the security forms, with rows and with empty lists.
TEST_P(ScreensTest, UserCentreHomeScreens) {
  for (bool empty : {false, true}) {
    answerUserCentreLists(empty);
    // The two passes also differ in the phone: bound with full lists, not bound with empty ones.
    auto home = openUserCentre(!empty);
    ASSERT_NE(home, nullptr);
    const std::string suffix = empty ? "-empty" : "";
    // Opens a screen from the home, looks at it and goes back to the home's root, so each visit
    // starts from the same place however deep the last one went. An assertion that fails inside go
    // ends only that function; the look after it still takes place.
    auto visit = [&](const std::string& name, const std::function<void()>& go) {
      go();
      flow(1);
      look(name);
      tabNav(0)->popToRootViewControllerAnimated(false);
      flow(1);
    };
    visit("uc-coin-ledger" + suffix, [&] { home->goToPtbVc(); });
    visit("uc-voucher-ledger" + suffix, [&] { home->goToBillVc(); });
    visit("uc-star-ledger" + suffix, [&] { home->goToStarsVc(); });
    visit("uc-coupons" + suffix, [&] { home->goToCouponVc(); });
    // The account's coupons in each of their states ("可用", "已使用", "不可用"), each picked with
    // a tap on its state button: with no coupons, what each says on the list's grey ground.
    const char* states[] = {"", "-used", "-unusable"};
    for (long state = 0; state < 3; ++state) {
      visit("uc-my-coupons" + std::string(states[state]) + suffix, [&] {
        home->goToCouponVc();
        flow(1);
        auto coupons = std::dynamic_pointer_cast<TQSuCouponVC>(tabNav(0)->topViewController());
        ASSERT_NE(coupons, nullptr);
        coupons->goToMyCouponVC();
        flow(1);
        auto mine = std::dynamic_pointer_cast<TQSuMyCouponVC>(tabNav(0)->topViewController());
        ASSERT_NE(mine, nullptr);
        // The state buttons are tagged from 10, so state 1 is tapped at tag 11 and state 2 at tag
        // 12.
        if (state > 0) {
          ASSERT_TRUE(ui.tap(mine->topView()->viewWithTag(10 + state))) << ui.describe();
        }
      });
    }
    // goToOtherVC picks its screen by the sender's tag, so a bare button with just a tag is
    // enough: 11 opens the messages and 13 the bookings.
    auto tagged = [](long tag) {
      auto b = std::make_shared<ui::Button>();
      b->setTag(tag);
      return b;
    };
    visit("uc-messages" + suffix, [&] { home->goToOtherVC(*tagged(11)); });
    visit("uc-bookings" + suffix, [&] { home->goToOtherVC(*tagged(13)); });
    visit("uc-my-bookings" + suffix, [&] {
      home->goToOtherVC(*tagged(13));
      flow(1);
      auto bookings = std::dynamic_pointer_cast<TQSuOrderVC>(tabNav(0)->topViewController());
      ASSERT_NE(bookings, nullptr);
      bookings->goToMyOrderVc();
    });
    visit("uc-sub-accounts" + suffix, [&] { home->goToSubNameVC(); });
    // The screens below are not fed by the lists, so one pass over them is enough.
    if (empty) break;
    visit("uc-wallet", [&] { home->doShowWalletVC(); });
    visit("uc-coin-top-up", [&] {
      // Taken from the storyboard and pushed directly on the home's stack, without going through a
      // method of the home.
      auto top = ui::Storyboard::storyboardWithName("TQSuTabBarVC")->instantiateViewControllerWithIdentifier("TQSuPtbVC");
      tabNav(0)->pushViewController(top, false);
    });
    visit("uc-title-page", [&] {
      home->goToWebVc();
      flow(1);
      EXPECT_TRUE(waitForPages());
    });
    // The security forms, over the home.
    auto overlay = [&](const std::string& name, const std::function<void()>& go) {
      go();
      flow(1);
      look(name);
      home->coverView()->removeFromSuperview();
      for (auto& sub : home->coverView()->subviews()) sub->removeFromSuperview();
      flow(1);
    };
    overlay("uc-change-phone", [&] { home->showBangView(); });
    // The same call shows either form: to change the phone while one is bound, to bind one while
    // none is. The flag is switched only for the second look and put back after it.
    home->setIsBang(false);
    overlay("uc-bind-phone", [&] { home->showBangView(); });
    home->setIsBang(true);
    overlay("uc-password", [&] { home->showForgetView(); });
    overlay("uc-real-name", [&] { home->goToRz(); });
    closeUserCentre();
  }
}

TEST_P(ScreensTest, HudsToastsAndDialogs) {
  // A white window of its own over the dark game window, used as the host of the HUDs and toasts.
  auto window = ui.showWindow(true);
  window->setBackgroundColor(ui::Color::whiteColor());
  auto hud = TQProgressHUD::showHUDAddedTo(window, false);
  hud->label()->setText("加载中");
  flow();
  look("progress-hud");
  TQProgressHUD::hideHUDForView(window, false);
  flow(1);
  auto second = sd_GXProgressHUD::showHUDAddedTo(window, false);
  second->label()->setText("正在提交");
  flow();
  look("second-hud");
  sd_GXProgressHUD::hideHUDForView(window, false);
  flow(1);

  KPTMessage::showMessage(std::string("服务器错误"), window);
  flow();
  look("toast");
  // Long enough to need more than one line, shown right after the short toast in the same window.
  KPTMessage::showMessage(std::string("当前支付不支持百亿补贴，请选择其他支付方式或关闭百亿补贴后再试"), window);
  flow();
  look("toast-long");
  // Three seconds for the toasts to go, so that they are not audited together with the dialog.
  flow(3);

  auto dialog = APayAlertView::create("提示", "是否放弃本次付款？", nullptr, std::string("取消"), {"继续付款"});
  dialog->show();
  flow(1);
  look("payment-dialog");
  // Dismissed by index without animation, then given a second, so that the loading view is looked
  // at alone.
  dialog->dismissWithClickedButtonIndex(0, false);
  flow(1);

  APayLoadView::showLoading();
  flow(1);
  look("payment-loading");
  APayLoadView::dismissLoading();
  flow(1);
}

TEST_P(ScreensTest, FloatingButtonAndGameOverCover) {
  auto button = KPTHelperBtn::shared();
  KPTHelperBtn::show();
  flow();
  look("floating-button");
  // The cover takes the size of the main screen, which the fixture has already set to the device
  // under test.
  auto cover = TQGameOverView::initWithFrame(ui::Screen::mainScreen()->bounds());
  game->addSubview(cover);
  look("game-over");
}

// The game SDK's status HUD lives for the whole process: one test shows it over the game on both
// screens.
TEST(StatusHudScreens, OverTheGame) {
  // No fixture here, so the driver, the resource folder and the screen are set up by the test
  // itself.
  testkit::UiDriver ui;
  ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
  for (const Device& device : {kStandard, kNotched}) {
    // The screen changes between passes while the HUD stays the same object, so the second pass
    // also shows that it lays itself out anew.
    useScreen(device);
    auto game = ui.showWindow(true);
    game->setBackgroundColor(ui::Color::colorWithRed(0.04, 0.07, 0.12, 1));
    SRQProgressHUD::showWithStatus("正在登录...");
    // Half a second for the HUD to appear fully before it is looked at.
    ui.advance(0.5);
    lookAt(ui, "status-hud", device);
    SRQProgressHUD::showSuccessWithStatus("登录成功");
    ui.advance(0.5);
    lookAt(ui, "status-hud-success", device);
    // Six seconds for the success HUD to go by itself, so the next device starts without it. The
    // game window is then hidden, as the next pass shows its own.
    ui.advance(6);
    game->setHidden(true);
  }
}

// The generator makes the device part of the test's name, as in
// Portrait/ScreensTest.CouponPicker/notched, which can be used to filter for one screen.
INSTANTIATE_TEST_SUITE_P(Portrait, ScreensTest, ::testing::Values(kStandard, kNotched),
                         [](const auto& info) { return std::string(info.param.name); });

// In landscape: the checkout, the coupon picker over it (its card keeps clear of the notch) and
// the floating button.
class LandscapeScreensTest : public ScreensTest {};

// Tests belong to the class they are declared with, so the derived fixture keeps the portrait
// tests out of landscape and takes only the setup and helpers from its parent.
TEST_P(LandscapeScreensTest, CheckoutAndCouponPicker) {
  answerWays({way(1, "平台币"), way(5, "Paylane"), way(6, "微信")}, false);
  auto vc = openCheckout();
  ASSERT_NE(vc, nullptr);
  look("checkout");
  // The first checkout is closed before couponPicker, which opens its own and sets a different
  // list of ways.
  vc->popAction();
  flow(1);
  couponPicker();
}

TEST_P(LandscapeScreensTest, FloatingButton) {
  KPTHelperBtn::shared();
  KPTHelperBtn::show();
  flow();
  look("floating-button");
}

// A screen added here runs the landscape tests alone; one that must pass the portrait forms
// belongs in the instantiation above.
INSTANTIATE_TEST_SUITE_P(Landscape, LandscapeScreensTest, ::testing::Values(kLandscape),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
