/*
 * Drives the wallet and coin top-up screens against a fake platform server, with a double in place
 * of the payment provider. A tap on the pay button, or a direct doPay, sends an order request; the
 * `c` of the reply goes to the provider or, for WeChat, opens as a web page. The test then plays
 * the outcome through the double's callbacks, the pay plug or a return to the app, and checks the
 * toast, the requests the server received and whether the coin screen asked for its balance again.
 * Waits for a HUD, a toast or the provider's grace are explicit advances of the clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/platform_server_fixture.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQProviderWait.h"
#include "platformsdk/core/TQWebPayVC.h"
#include "platformsdk/uikit/TQNavigationController.h"
#include "platformsdk/uikit/TQProgressHUD.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/usercenter/TQSuPtbVC.h"
#include "platformsdk/usercenter/TQSuWalletVC.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"
#include "testing/UiDriver.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

// A provider that keeps each order; the test delivers the result. With `wallet` it hands the
// order to a wallet app, as the real one does when the app is installed; with `ownPage` it shows
// a page of its own meanwhile. It counts the payments it is told to end.
class ProviderDouble : public PaylaneService {
 public:
  void payOrder(const Value& order, const std::string& scheme, Callback callback) override {
    orders.push_back(order);
    schemes.push_back(scheme);
    callbacks.push_back(callback);
    // The copy into `callbacks` has to come first: after this move `callback` can no longer be
    // relied on, and an earlier order could not be answered.
    pending = std::move(callback);
    if (!wallet) return;
    auto app = ui::Application::sharedApplication();
    app->installApp("walletdouble");
    app->openURL("walletdouble://pay");
  }
  bool showsOwnPage() const override { return ownPage; }
  void endPayment() override { ++ends; }
  std::vector<Value> orders;
  std::vector<std::string> schemes;
  std::vector<Callback> callbacks;  // each order's own
  Callback pending;                 // the last one's
  bool wallet = false;
  bool ownPage = false;
  int ends = 0;
};

// The smallest answer a provider can give. In these tests 9000 ends as "充值成功", 6001 as "取消充值" and
// 4000 as "充值失败".
Value result(const char* status) { return Value(ns::Dictionary{{"resultStatus", str(status)}}); }

class TopUpTest : public coretest::PlatformServerTest {
 protected:
  // Members are initialised before this body runs, so `provider` already exists here although it
  // is declared last. The balance reply of 88 is a default that a test may replace before it shows
  // a screen.
  TopUpTest() {
    TQUserCenterNibs::registerAll();
    TQPayPlug::setPaylaneService(provider);
    window = ui.showWindow();
    server.answer("Ttbpay/getTTB", FakePlatformServer::zbc(1, {{"b", str("88")}}));
  }
  // The service was set through a static call and would outlast the test, so it is taken out again
  // here.
  ~TopUpTest() override { TQPayPlug::setPaylaneService(nullptr); }

  // The screen at the root of a navigation controller in the window, loaded.
  template <typename T>
  std::shared_ptr<T> show() {
    auto screen = std::make_shared<T>();
    // Set before the screen loads, because the loaded view shows it: the coin screen reads "50"
    // until a balance check succeeds.
    screen->dataDic = Value(ns::Dictionary{{"avatar", str("")}, {"money", Value(50)}});
    nav = std::make_shared<TQNavigationController>(screen);
    window->setRootViewController(nav);
    flow();
    return screen;
  }
  // The first settle lets queued UI work send its requests, the second waits for the replies, and
  // the third runs what the replies queued. Checking after fewer steps could miss a toast or a
  // follow-up request.
  void flow() {
    ui.settle();
    settle();
    ui.settle();
  }
  // Counts since the server started, including what a screen sends on loading, so tests that need
  // a difference take the count beforehand. Adding the comparison adds 1 for a match and 0
  // otherwise.
  std::size_t requests(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.received()) n += r.path == path;
    return n;
  }
  Value lastSent(const std::string& path) {
    // Kept in a local so that both reverse iterators walk the same list.
    auto all = server.received();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->path == path) return it->parameters;
    return Value();
  }
  // The tags pick preset amounts: 10 is "10", 11 is "30", 12 is "50", 13 is "100" and 15 is
  // "1000". Null when the tag belongs to no button.
  static std::shared_ptr<ui::Button> amount(TQSuRechargeVC& s, long tag) {
    return std::dynamic_pointer_cast<ui::Button>(s.priceView->viewWithTag(tag));
  }
  // Posts the notification alone, without the resign and return that the wallet tests play through
  // the application object.
  static void becomeActive() {
    ns::NotificationCenter::defaultCenter()->post(ui::ApplicationDidBecomeActiveNotification);
  }
  // Null when the top screen is not a pay page, so it also tells whether one is showing.
  std::shared_ptr<TQWebPayVC> payPage() {
    return std::dynamic_pointer_cast<TQWebPayVC>(nav->topViewController());
  }

  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<TQNavigationController> nav;
  std::shared_ptr<ProviderDouble> provider = std::make_shared<ProviderDouble>();
};

TEST_F(TopUpTest, AFreeAmountIsReadInSinglePrecision) {
  // The server refuses each order, so no case leaves a payment open that could block the next one.
  server.answer("Wallet/pay", FakePlatformServer::zbc(0, {{"b", str("no")}}));
  auto s = show<TQSuWalletVC>();
  // "1.45" tells the precisions apart: as a float it is about 1.45000005 and rounds to "1.5",
  // while as a double it lies just below 1.45 and would give "1.4". "1.2.3" is read up to its
  // second point, "0" is sent as "0.0", and "1,5" is refused, not read as 1.
  struct Case {
    const char* typed;
    const char* sent;  // nullptr: refused on the screen
  } cases[] = {{"12.34", "12.3"}, {"1.2.3", "1.2"}, {"0", "0.0"},
               {"1.45", "1.5"},   {"", nullptr},    {"1,5", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui.typeInto(s->priceF, c.typed);
    EXPECT_TRUE(s->priceBtn.expired()) << "typing drops the preset";
    const std::size_t before = requests("Wallet/pay");
    s->doPay();
    flow();
    if (c.sent) {
      ASSERT_EQ(requests("Wallet/pay"), before + 1);
      EXPECT_TRUE(lastSent("Wallet/pay")["b"].isEqual(str(c.sent)));
    } else {
      EXPECT_EQ(requests("Wallet/pay"), before);
      EXPECT_TRUE(ui.findByText("请输入有效金额"));
    }
    s->priceF->setText("");
    // Lets the toast go. The last two cases expect the same text, so a leftover from one could
    // satisfy the other.
    ui.advance(3);
  }
}

TEST_F(TopUpTest, AmountButtonsChooseOneAmount) {
  auto s = show<TQSuWalletVC>();
  const std::optional<cg::Color> accent = XTExtention::colorWithHexString("#6137E7");
  EXPECT_EQ(s->navigationItem()->title(), "钱包充值");
  EXPECT_EQ(s->money, "10");
  EXPECT_EQ(amount(*s, 10)->layer()->borderColor, accent);
  ui.tap(amount(*s, 13));
  EXPECT_EQ(s->money, "100");
  EXPECT_EQ(amount(*s, 13)->layer()->borderColor, accent);
  EXPECT_NE(amount(*s, 10)->layer()->borderColor, accent);

  // The free field and the presets exclude each other: typing takes the accent off the preset, and
  // tapping a preset empties the field and gives up the keyboard.
  ui.typeInto(s->priceF, "7");
  EXPECT_NE(amount(*s, 13)->layer()->borderColor, accent);
  ui.tap(amount(*s, 15));
  EXPECT_EQ(s->priceF->text(), "");
  EXPECT_FALSE(s->priceF->isFirstResponder());
  EXPECT_EQ(s->priceBtn.lock(), amount(*s, 15));
  EXPECT_EQ(s->money, "1000");
  // A second tap on the chosen preset must not toggle it off, or the screen would be left with no
  // amount.
  ui.tap(amount(*s, 15));
  EXPECT_EQ(s->priceBtn.lock(), amount(*s, 15));
  EXPECT_EQ(amount(*s, 15)->layer()->borderColor, accent);

  ui.tap(s->wxBtn);
  EXPECT_TRUE(s->wxBtn->isSelected());
  EXPECT_FALSE(s->paylaneBtn->isSelected());
  EXPECT_EQ(s->nowBtn.lock(), s->wxBtn);
  ui.tap(s->wxBtn);
  EXPECT_TRUE(s->wxBtn->isSelected()) << "the chosen way stays chosen";
}

TEST_F(TopUpTest, WalletByPaylaneHandsTheOrderOverAndToastsTheResult) {
  server.answer("Wallet/pay", FakePlatformServer::zbc(1, {{"c", str("signed-order")}}));
  auto s = show<TQSuWalletVC>();
  ui.tap(amount(*s, 11));
  s->doPay();
  EXPECT_TRUE(TQProgressHUD::HUDForView(s->view())) << "up while the order is pending";
  flow();
  // The HUD needs clock time to go away, which settling alone does not give it.
  ui.advance(1);
  EXPECT_FALSE(TQProgressHUD::HUDForView(s->view()));
  Value sent = lastSent("Wallet/pay");
  // Ordered lists are compared, so this fixes the order of the parameters as well as their names.
  EXPECT_EQ(coretest::keysOf(sent), (std::vector<std::string>{"z", "b", "c", "os", "h", "j", "k"}));
  EXPECT_TRUE(sent["z"].isEqual(str("plw")) && sent["b"].isEqual(str("30")) &&
              sent["c"].isEqual(str("alice")) && sent["h"].isEqual(str(kAdId)));
  ASSERT_EQ(provider->orders.size(), 1u);
  EXPECT_TRUE(provider->orders[0].isEqual(str("signed-order")));
  EXPECT_EQ(provider->schemes[0], "TavikPaylaneSchemeg7");

  // The result arrives through the plug here, not through the callback the double kept.
  TQPayPlug::sharedInstance()->setPaylaneResultDic(result("6001"));
  EXPECT_TRUE(ui.findByText("取消充值"));
  ui.advance(3);
  // Each top-up hears its own result once: the next one is paid.
  s->doPay();
  flow();
  ASSERT_EQ(provider->orders.size(), 2u);
  TQPayPlug::sharedInstance()->setPaylaneResultDic(result("9000"));
  EXPECT_TRUE(ui.findByText("充值成功"));
  // A balance check is queued, not sent at once, so without this flow the count of zero would
  // prove nothing.
  flow();
  EXPECT_EQ(requests("Ttbpay/getTTB"), 0u) << "the wallet never reloads a balance";
}

// A top-up the provider cannot tell about (the money may have moved) says so, never "充值失败",
// which would invite paying again; a second tap while the order is asked for asks nothing more.
TEST_F(TopUpTest, AnUnknownOutcomeSaysSoAndATapTwiceAsksOnce) {
  server.answer("Wallet/pay", FakePlatformServer::zbc(1, {{"c", str("wallet-order")}}));
  server.answer("Paylane/paylane", FakePlatformServer::zbc(1, {{"c", str("coin-order")}}));
  // The status alone would read as paid; the added outcome has to win over it.
  const Value unknown(ns::Dictionary{{"resultStatus", str("9000")}, {"outcome", str("unknown")}});
  for (bool coins : {false, true}) {
    SCOPED_TRACE(coins ? "coins" : "wallet");
    std::shared_ptr<TQSuRechargeVC> s;
    if (coins)
      s = show<TQSuPtbVC>();
    else
      s = show<TQSuWalletVC>();
    const std::string path = coins ? "Paylane/paylane" : "Wallet/pay";
    // Taken after the screen is shown, because the coin screen checks its balance on loading, and
    // because the server and the provider keep their records from the first pass.
    const std::size_t asked = requests(path), handed = provider->orders.size();
    const std::size_t checks = requests("Ttbpay/getTTB");
    ASSERT_TRUE(ui.tap(s->payBtn));
    // Comes before any flow, so the first order has not been answered yet. Whether this tap lands
    // is not asserted, only that it sends no second request.
    ui.tap(s->payBtn);
    flow();
    EXPECT_EQ(requests(path), asked + 1);
    ASSERT_EQ(provider->orders.size(), handed + 1);
    TQPayPlug::sharedInstance()->setPaylaneResultDic(unknown);
    flow();
    EXPECT_TRUE(ui.findByText(TQPayAPI::kOutcomeUnknown));
    EXPECT_FALSE(ui.findByText("充值成功"));
    EXPECT_EQ(requests("Ttbpay/getTTB"), checks) << "not told paid";
    ui.advance(3);
  }
}

// The top-up hands its order to the wallet, the player comes back without an answer: after the
// grace the top-up ends as unknown and says so; taps meanwhile order nothing more; the wallet's late
// 9000 is logged, never shown as paid (nor rechecked as a paid coin top-up). The provider's own
// page inside the app is not waited out.
TEST_F(TopUpTest, AWalletThatNeverAnswersEndsTheTopUpAsUnknown) {
  auto app = ui::Application::sharedApplication();
  // Starts from the active state, so that the later resign and return make a real round trip.
  app->becomeActive();
  server.answer("Wallet/pay", FakePlatformServer::zbc(1, {{"c", str("wallet-order")}}));
  server.answer("Paylane/paylane", FakePlatformServer::zbc(1, {{"c", str("coin-order")}}));
  struct Case {
    const char* name;
    bool coins;
    bool wallet;   // the provider handed the order to a wallet app
    bool ownPage;  // the provider's own page shows all along
  } cases[] = {
      {"wallet top-up, left for the wallet", false, true, false},
      {"coin top-up, left for the wallet", true, true, false},
      {"coin top-up, the provider's own page", true, false, true},
      {"wallet top-up, the wallet opened from the provider's own page", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the tap, since the double reads `wallet` while it is taking the order. The same
    // double serves all the cases, which is why `ends` goes back to zero.
    provider->wallet = c.wallet;
    provider->ownPage = c.ownPage;
    provider->ends = 0;
    std::shared_ptr<TQSuRechargeVC> s;
    if (c.coins)
      s = show<TQSuPtbVC>();
    else
      s = show<TQSuWalletVC>();
    const std::string path = c.coins ? "Paylane/paylane" : "Wallet/pay";
    const std::size_t asked = requests(path), checks = requests("Ttbpay/getTTB");
    ASSERT_TRUE(ui.tap(s->payBtn));
    flow();
    ASSERT_EQ(requests(path), asked + 1);
    ASSERT_TRUE(provider->pending);
    app->resignActive();
    app->becomeActive();
    // Stops half a second short of the grace. The advance by 1 further down ends half a second
    // past it, so the tap in between must not start the wait afresh.
    ui.advance(TQProviderWait::kGrace - 0.5);
    ASSERT_TRUE(ui.tap(s->payBtn)) << "a second tap while the first is out";
    flow();
    EXPECT_EQ(ui.toastText(), "上一笔订单尚未完成");
    EXPECT_EQ(requests(path), asked + 1);
    ui.advance(1);
    // Opened only now, so it holds what the late answer logs and not what the expiry logged
    // before.
    ns::LogCapture log;
    provider->pending(result("9000"));
    flow();
    // Only leaving for a wallet without the provider's own page starts the wait. That makes the
    // first two cases unknown, while in the last two the 9000 still counts as the answer.
    const bool unknown = c.wallet && !c.ownPage;
    EXPECT_EQ(provider->ends, unknown ? 1 : 0) << "the provider lets go of a top-up ended so";
    if (unknown) {
      EXPECT_EQ(ui.toastText(), TQPayAPI::kOutcomeUnknown);
      EXPECT_TRUE(log.contains("充值结果已过期")) << ::testing::PrintToString(log.lines());
      EXPECT_EQ(requests("Ttbpay/getTTB"), checks) << "not told paid";
    } else {
      EXPECT_EQ(ui.toastText(), "充值成功");
      // A paid coin top-up asks for the balance once more; a paid wallet top-up does not.
      EXPECT_EQ(requests("Ttbpay/getTTB"), checks + (c.coins ? 1 : 0));
    }
    ui.advance(3);
    // The top-up has ended: the next tap is a new top-up.
    ASSERT_TRUE(ui.tap(s->payBtn));
    flow();
    EXPECT_EQ(requests(path), asked + 2);
    // Cancels this second top-up, so that the next case does not start with an order still out.
    provider->pending(result("6001"));
    flow();
    ui.advance(3);
  }
}

TEST_F(TopUpTest, WalletByWeChatShowsThePayPageUntilThePlayerComesBack) {
  server.answer("Wallet/pay", FakePlatformServer::zbc(1, {{"c", str("http://127.0.0.1:1/pay")}}));
  auto s = show<TQSuWalletVC>();
  ui.tap(s->wxBtn);
  s->doPay();
  flow();
  ui.advance(1);
  EXPECT_TRUE(lastSent("Wallet/pay")["z"].isEqual(str("wx")));
  auto page = payPage();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->url, "http://127.0.0.1:1/pay");
  EXPECT_TRUE(page->isGFWXH5);
  EXPECT_TRUE(provider->orders.empty());

  // Coming back to the app is what closes the page; no payment result is delivered in this test.
  becomeActive();
  ui.advance(1);
  EXPECT_EQ(nav->topViewController(), s);
  becomeActive();
  ui.advance(1);
  EXPECT_EQ(nav->topViewController(), s) << "a late report leaves the screen alone";
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  flow();
  EXPECT_EQ(requests("Ttbpay/getTTB"), 0u);

  // The page's end left nothing pending: the next top-up, either way, is ordered.
  for (const auto& way : {s->wxBtn, s->paylaneBtn}) {
    ui.tap(way);
    const std::size_t asked = requests("Wallet/pay");
    ASSERT_TRUE(ui.tap(s->payBtn));
    flow();
    EXPECT_NE(ui.toastText(), "上一笔订单尚未完成");
    EXPECT_EQ(requests("Wallet/pay"), asked + 1);
    if (auto page = payPage()) page->popAction();  // its back button
    ui.advance(3);
  }
}

// Each top-up takes only its own answer. One that ended as unknown (the wallet never answered) is
// let go at the provider and logged with its order number; its late 9000, coming while the next
// top-up is out, is logged with that number too and is not the next one's.
TEST_F(TopUpTest, ALateAnswerOfAnEarlierTopUpIsNotTheNextOnes) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  // Without the trip to a wallet app the grace would not end the first top-up.
  provider->wallet = true;
  // Two replies with different order numbers, so that the log can show which top-up a late answer
  // belongs to.
  server.answerSequence("Wallet/pay",
                        {server.scrambledReply(FakePlatformServer::zbc(
                             1, {{"c", Value(FakePlatformServer::paylaneOrder(1))}})),
                         server.scrambledReply(FakePlatformServer::zbc(
                             1, {{"c", Value(FakePlatformServer::paylaneOrder(2))}}))});
  auto s = show<TQSuWalletVC>();
  ASSERT_TRUE(ui.tap(s->payBtn));
  flow();
  ASSERT_EQ(provider->callbacks.size(), 1u);
  app->resignActive();
  app->becomeActive();
  {
    ns::LogCapture log;
    ui.advance(TQProviderWait::kGrace + 0.5);
    EXPECT_EQ(ui.toastText(), TQPayAPI::kOutcomeUnknown);
    EXPECT_TRUE(log.contains("local-1")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_EQ(provider->ends, 1);
  ui.advance(3);
  ASSERT_TRUE(ui.tap(s->payBtn));
  flow();
  ui.advance(1);  // its HUD has gone
  ASSERT_EQ(provider->callbacks.size(), 2u);
  {
    // A fresh capture: the expiry has already logged the same number, and that line must not
    // satisfy this check.
    ns::LogCapture log;
    // Called by index, because `pending` now holds the second order's callback.
    provider->callbacks[0](result("9000"));
    flow();
    EXPECT_TRUE(log.contains("local-1")) << ::testing::PrintToString(log.lines());
  }
  EXPECT_FALSE(ui.findByText("充值成功")) << "the next top-up is still out";
  // The refusal shows that the late answer did not release the second top-up either.
  ASSERT_TRUE(ui.tap(s->payBtn));
  EXPECT_EQ(ui.toastText(), "上一笔订单尚未完成");
  ui.advance(3);
  provider->callbacks[1](result("9000"));
  flow();
  EXPECT_TRUE(ui.findByText("充值成功"));
  EXPECT_EQ(requests("Wallet/pay"), 2u);
}

TEST_F(TopUpTest, ARefusedOrUnsentOrderIsToasted) {
  server.answer("Wallet/pay", FakePlatformServer::zbc(0, {{"b", str("金额过小")}}));
  auto s = show<TQSuWalletVC>();
  s->doPay();
  flow();
  ui.advance(0.5);
  EXPECT_TRUE(ui.findByText("金额过小"));
  EXPECT_FALSE(TQProgressHUD::HUDForView(s->view()));
  ui.advance(3);
  // From here the server cannot be reached, so the toast is the client's own text and not the `b`
  // of a reply.
  unplug();
  s->doPay();
  flow();
  ui.advance(0.5);
  EXPECT_TRUE(ui.findByText("服务器错误"));
  EXPECT_EQ(nav->topViewController(), s);
}

TEST_F(TopUpTest, TheCoinScreenShowsAndRechecksItsBalance) {
  std::vector<std::string> told;
  // The first reply meets the check made on loading, the second the one after paySuccess. The
  // refused one leaves the 50 from `dataDic` in place.
  server.answerSequence("Ttbpay/getTTB",
                        {server.scrambledReply(FakePlatformServer::zbc(0, {{"b", str("err")}})),
                         server.scrambledReply(FakePlatformServer::zbc(1, {{"b", str("88")}}))});
  auto s = show<TQSuPtbVC>();
  EXPECT_EQ(s->navigationItem()->title(), "平台币充值");
  EXPECT_EQ(s->ptbL->text(), "50") << "a refused check changes nothing";
  EXPECT_TRUE(lastSent("Ttbpay/getTTB")
                  .isEqual(Value(ns::Dictionary{{"z", str("app3")}, {"b", str("alice")}})));
  // Set after loading, so `told` can only hold what the recheck reports.
  s->doRefreshBlock = [&](const std::string& b) { told.push_back(b); };
  s->paySuccess();
  EXPECT_EQ(requests("Ttbpay/getTTB"), 1u) << "queued, not sent at once";
  flow();
  EXPECT_EQ(s->ptbL->text(), "88");
  EXPECT_EQ(told, std::vector<std::string>{"88"});
}

TEST_F(TopUpTest, CoinsByPaylaneRecheckOnlyAfterSuccess) {
  server.answer("Paylane/paylane", FakePlatformServer::zbc(1, {{"c", str("coin-order")}}));
  auto s = show<TQSuPtbVC>();
  // The baseline includes the check made on loading. The failed payment must leave it as it is,
  // and the paid one must add exactly one.
  const std::size_t checks = requests("Ttbpay/getTTB");
  s->doPay();
  flow();
  EXPECT_TRUE(lastSent("Paylane/paylane")["z"].isEqual(str("plw")));
  ASSERT_EQ(provider->orders.size(), 1u);
  EXPECT_TRUE(provider->orders[0].isEqual(str("coin-order")));
  TQPayPlug::sharedInstance()->setPaylaneResultDic(result("4000"));
  flow();
  EXPECT_TRUE(ui.findByText("充值失败"));
  EXPECT_EQ(requests("Ttbpay/getTTB"), checks);
  s->doPay();
  flow();
  ASSERT_EQ(provider->orders.size(), 2u);
  TQPayPlug::sharedInstance()->setPaylaneResultDic(result("9000"));
  flow();
  EXPECT_EQ(requests("Ttbpay/getTTB"), checks + 1);
}

TEST_F(TopUpTest, CoinsByWeChatRecheckOnEveryReturn) {
  server.answer("Wxh5ptb/wxpay",
                FakePlatformServer::zbc(1, {{"c", str("http://127.0.0.1:1/wx")}, {"b", str("m")}}));
  auto s = show<TQSuPtbVC>();
  const std::size_t checks = requests("Ttbpay/getTTB");
  ui.tap(s->wxBtn);
  ui.tap(amount(*s, 12));
  s->doPay();
  flow();
  ui.advance(1);
  Value sent = lastSent("Wxh5ptb/wxpay");
  EXPECT_TRUE(sent["z"].isEqual(str("wx")) && sent["b"].isEqual(str("50")));
  ASSERT_TRUE(payPage());
  EXPECT_EQ(payPage()->url, "http://127.0.0.1:1/wx");
  // The return is all the screen learns, as no result came with it, so it has to ask the server
  // for the balance.
  becomeActive();
  flow();
  ui.advance(1);
  EXPECT_EQ(nav->topViewController(), s);
  EXPECT_EQ(requests("Ttbpay/getTTB"), checks + 1) << "whatever the payment did";
}

}  // namespace
