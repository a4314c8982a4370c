// The checkout off the happy road, in the assembled app against the local world: the player's
// own moves (Back with nothing paid or while a payment is out, a second order from the game while
// one is open, leaving for the wallet app that never answers, a failed payment and then another
// try or Back), the game SDK server refusing an order, settling it free or sending it to the
// browser, a stale and a duplicate "safepay" return during the next payment, a cashier page that
// answers its first load with HTTP 500 or garbage, a cashier page that hands the order to the
// wallet app (then paid there, or its own 取消 followed by the wallet's silence or payment), a
// cashier page that pays while the player's close slides it away, a platform server that answers HTTP 500 or garbage to a login or an
// order, charges or settles a payment (coins, a Paylane or WeChat order) and then cuts, fails or
// garbles its reply while the player taps 立即支付 twice, or fails the list of pay ways in any
// way, and an amount the checkout cannot take. Each
// row: the page receives exactly one result per order, no order is paid twice (what the servers
// received and charged is counted), and every failure shows the player a message. One app session
// walks the rows in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/APayRoute.h"
#include "paylane/pay/MQPWebService.h"
#include "paylane/pay/MQPWebVC.h"
#include "paylane/pay/PaylaneSDK.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQPayOrder.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQPayVC.h"
#include "platformsdk/core/TQWebPayVC.h"
#include "testing/FakeGameServer.h"
#include "testing/FakePaymentGateway.h"
#include "testing/FakeWallet.h"
#include "tests/app/road_fixture.h"

namespace {

using namespace std::chrono_literals;
using testkit::FakePlatformServer;
using testkit::Reply;

constexpr double kPlatformTimeout = apptest::RoadSession::kPlatformTimeout;
constexpr long long kLoggedIn = 2, kLoginFailed = 3, kSwitched = 4, kPaid = 6, kNotPaid = 7;

ns::Value text(const char* s) { return ns::Value(std::string(s)); }

class CheckoutFaultsTest : public apptest::RoadSession {
 protected:
  // Requests the platform server received on `path`.
  std::size_t received(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : world.platformServer().received()) n += r.path == path;
    return n;
  }
  // The parameters of the last request on `path`.
  ns::Value lastSent(const std::string& path) {
    ns::Value last;
    for (const auto& r : world.platformServer().received())
      if (r.path == path) last = r.parameters;
    return last;
  }
  // Orders the payment gateway was asked to pay (its cashier), as opposed to configuration.
  std::size_t gatewayOrders() {
    std::size_t n = 0;
    for (const auto& r : world.paymentGateway().requests())
      n += r.paramJson["action"]["type"].stringValue() == "cashier";
    return n;
  }
  // The next Paylane order the platform server hands out: a fresh signed order string, held
  // until `release` when given.
  void nextPaylaneOrder(std::optional<std::shared_future<void>> release = std::nullopt) {
    auto& platform = world.platformServer();
    Reply order = platform.scrambledReply(FakePlatformServer::zbc(
        1, {{"c", ns::Value(FakePlatformServer::paylaneOrder(++paylaneOrder_))}}));
    platform.answerSequence("PaylaneappBillion/apppay",
                            {release ? heldUntil(std::move(order), *release) : std::move(order)});
  }
  // A reply that stays in flight, its body half sent, until `release` is set: the player's move
  // lands while the order is out, however fast the machine. Bounded, so that a failed test never
  // keeps the server's worker.
  static Reply heldUntil(Reply reply, std::shared_future<void> release) {
    reply.chunkSize = std::max<std::size_t>(reply.body.size() / 2, 1);
    reply.beforeChunk = [release](std::size_t) {
      release.wait_for(std::chrono::seconds(60));
      return true;
    };
    return reply;
  }
  // Waits for the page's result number `n` (counted from 1), then until nothing that could carry
  // another is on its way: no more than `n` then.
  bool resultCount(std::size_t n) {
    if (!until([&] { return results.size() >= n; })) return false;
    EXPECT_TRUE(quiet()) << "a request still in flight";
    return results.size() == n;
  }
  // The manual clock past the wallet's grace, and no platform or gateway request in flight: each
  // reply has been handled on the processing queue and its blocks have run on main. A block may
  // send again, so it goes round until nothing is left.
  bool quiet() {
    auto idle = [] {
      return NetWorkManager::sharedInstance()->tasks().empty() &&
             KPTSdpNetTool::sharedTool()->tasks().empty() &&
             APayNetwork::defaultClient()->operationQueue()->operationCount() == 0;
    };
    for (int round = 0; round < 10; ++round) {
      for (double t = 0; t < TQPayOrder::kProviderGrace + 1; t += 0.02) {
        ui.advance(0.02);
        ns::RunLoop::main()->runUntilIdle();
      }
      if (!until(idle)) return false;
      SDPURLSessionManager::processingQueue()->waitUntilIdle();
      ns::RunLoop::main()->runUntilIdle();
      if (idle()) return true;
    }
    return false;
  }
  // The game SDK server numbers each order after the game's reference ("game-order-<n>"), which
  // the checkout passes to the platform server: the platform's charges can be told apart. For
  // good: its route stands before the scripted answers.
  void numberOrders() {
    std::string url = world.gameServer().url("order");
    world.gameServer().server().route(
        "POST", url.substr(url.find("/api/")), [](const testkit::RecordedRequest& r) {
          std::string ref;
          for (const auto& [k, v] : testkit::FakeGameServer::decodeForm(r.body))
            if (k == "extinfo") ref = v;
          return testkit::FakeGameServer::envelope(0, "ok", R"({"orderno":"game-)" + ref + R"("})");
        });
  }
  static std::string gameOrder(int n) { return "game-order-" + std::to_string(n); }
  bool checkoutShows() { return button("立即支付") != nullptr; }
  // The player closes the checkout: the order, result number `from` (from 0), ends unpaid with
  // `message`, and nothing but pay-way lists (and the platform's periodic online-time report)
  // reached the platform server after its first `asked` requests.
  void closeUnpaid(std::size_t from, std::size_t asked, const std::string& message) {
    ASSERT_TRUE(tapCheckoutBack());
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(results[from].message, message);
    const auto sentSince = world.platformServer().received();
    for (std::size_t i = asked; i < sentSince.size(); ++i) {
      const std::string& path = sentSince[i].path;
      EXPECT_TRUE(path == "PayBillionv2/getPayWayios" || path == "login/setTime")
          << path << ": nothing paid";
    }
  }
  // Orders the game SDK server was asked for.
  std::size_t gameOrders() {
    std::size_t n = 0;
    for (const auto& f : world.gameServer().forms()) n += f.path == "order";
    return n;
  }
  // What the wallet sends back for Paylane order `n`: the order, marked paid.
  static std::string walletResult(int n) {
    return FakePlatformServer::paylaneOrder(n) + "&success=\"true\"";
  }
  // The failure alert of the game SDK shows `message`; its tap gives the page the failure.
  bool answerGameAlert(const std::string& message) {
    if (!until([&] { return ui.alertView() != nullptr || ui.alertController() != nullptr; }))
      return false;
    EXPECT_EQ(ui.alertMessage(), message);
    return ui.answerAlert(0L);
  }

  int paylaneOrder_ = 100;
  int order_ = 0;
};

TEST_F(CheckoutFaultsTest, EachOrderGetsOneResultAndEveryFailureSaysSomething) {
  launch();
  auto& platform = world.platformServer();
  const Reply garbage = Reply::text("<html>not what the client expects</html>", "text/html");
  const Reply error500 = Reply::text("internal error", "text/plain", 500);

  // Login against a platform server that answers 500 or garbage: the login window says so, the
  // page hears of the failure once, and the next try logs in.
  bool loggedIn = false;
  for (const auto& [name, fault] : {std::pair{"login, HTTP 500", error500},
                                    std::pair{"login, garbage", garbage}}) {
    SCOPED_TRACE(name);
    std::size_t from = results.size();
    post(loggedIn ? R"('{"action":"accountSwitch"}')" : R"('{"action":"login"}')");
    if (loggedIn) {
      ASSERT_TRUE(until([&] { return results.size() > from; }));
      EXPECT_EQ(results[from].type, kSwitched);
      ++from;
    }
    Reply good = loginReply();
    platform.answerSequence("login/dologin", {fault, good});
    ASSERT_TRUE(typeLogin()) << ui.describe();
    ASSERT_TRUE(until([&] { return results.size() > from; }, 30s)) << ui.describe();
    EXPECT_EQ(results[from].type, kLoginFailed);
    EXPECT_EQ(toast(), "服务器错误");
    ASSERT_TRUE(until([&] { return tapButton("登录"); }, 20s)) << ui.describe();
    ASSERT_TRUE(finishLogin()) << ui.describe();
    ASSERT_TRUE(until([&] { return results.size() > from + 1; }));
    EXPECT_EQ(results[from + 1].type, kLoggedIn);
    loggedIn = true;
  }
  post(setRoleJson());
  pass(1);

  {
    SCOPED_TRACE("Back while the coin order is out");
    std::promise<void> answered;
    platform.answerSequence(
        "TtbpayBillion/ttbnew",
        {heldUntil(platform.scrambledReply(FakePlatformServer::zbc(1, {{"c", text("支付完成")}})),
                   answered.get_future().share())});
    std::size_t from = results.size(), sent = received("TtbpayBillion/ttbnew");
    post(payJson(++order_));
    ASSERT_TRUE(payWith("平台币")) << ui.describe();
    ASSERT_TRUE(until([&] { return received("TtbpayBillion/ttbnew") > sent; }));
    ASSERT_TRUE(tapCheckoutBack()) << ui.describe();
    answered.set_value();
    // The server took the money: the page hears so, though the checkout is gone.
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kPaid);
    EXPECT_EQ(received("TtbpayBillion/ttbnew"), sent + 1);
    EXPECT_FALSE(checkoutShows());
  }
  {
    SCOPED_TRACE("Back while the Paylane order is out");
    std::promise<void> answered;
    nextPaylaneOrder(answered.get_future().share());
    std::size_t from = results.size(), sent = received("PaylaneappBillion/apppay");
    std::size_t paid = gatewayOrders();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    ASSERT_TRUE(until([&] { return received("PaylaneappBillion/apppay") > sent; }));
    ASSERT_TRUE(tapCheckoutBack()) << ui.describe();
    answered.set_value();
    // The order came back after the player left: it is not handed to the provider.
    ASSERT_TRUE(until([&] { return results.size() > from; }));
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(toast(), "取消充值");
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(received("PaylaneappBillion/apppay"), sent + 1);
    EXPECT_EQ(gatewayOrders(), paid);
  }
  testkit::FakeWallet wallet;
  {
    SCOPED_TRACE("Back while the wallet has the Paylane payment");
    testkit::FakeWallet::install();
    wallet.takeHandOff();
    nextPaylaneOrder();
    std::size_t from = results.size();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(until([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    ASSERT_TRUE(tapCheckoutBack()) << ui.describe();
    ASSERT_TRUE(
        testkit::FakeWallet::answer(*handOff, "9000", "支付成功", walletResult(paylaneOrder_)));
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kPaid);
  }
  {
    SCOPED_TRACE("a wallet that never answers");
    // The wallet may have paid: after the grace the order ends as unknown, the checkout closes
    // (its order is not offered again), and the wallet's late 9000 is logged, not delivered.
    world.gameServer().answer("order",
                              testkit::FakeGameServer::envelope(0, "ok", R"({"orderno":"g-silent"})"));
    nextPaylaneOrder();
    std::size_t from = results.size(), sent = received("PaylaneappBillion/apppay");
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(until([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    ns::LogCapture log;
    app->resignActive();  // to the wallet, and back without an answer
    app->becomeActive();
    ASSERT_TRUE(until([&] { return results.size() > from; })) << ui.describe();
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(results[from].message, TQPayVC::kUnknown);
    EXPECT_EQ(toast(), TQPayVC::kUnknown);
    testkit::FakeWallet::answer(*handOff, "9000", "late", walletResult(paylaneOrder_));
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_FALSE(checkoutShows());
    EXPECT_TRUE(log.contains("g-silent")) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(received("PaylaneappBillion/apppay"), sent + 1);
    world.gameServer().answer("order", testkit::FakeGameServer::envelope(0, "ok"));
  }
  // A payment the wallet answered (paid), whose answer comes again during the next payments.
  std::optional<testkit::FakeWallet::HandOff> paidHandOff;
  int paidOrder = 0;
  {
    SCOPED_TRACE("a stale \"safepay\" return while the next payment waits for the wallet");
    // The first payment is paid and answered.
    nextPaylaneOrder();
    paidOrder = paylaneOrder_;
    std::size_t from = results.size(), sent = received("PaylaneappBillion/apppay");
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    std::optional<testkit::FakeWallet::HandOff> second;
    ASSERT_TRUE(until([&] { return (paidHandOff = wallet.takeHandOff()).has_value(); }));
    ASSERT_TRUE(
        testkit::FakeWallet::answer(*paidHandOff, "9000", "支付成功", walletResult(paidOrder)));
    ASSERT_TRUE(closeNotice()) << ui.describe();
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kPaid);
    // The next one waits for the wallet when the first one's answer comes again: it is not the
    // next one's, which ends with its own (a cancel in the wallet).
    nextPaylaneOrder();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    ASSERT_TRUE(until([&] { return (second = wallet.takeHandOff()).has_value(); }));
    testkit::FakeWallet::answer(*paidHandOff, "9000", "支付成功", walletResult(paidOrder));
    pass(0.5);
    EXPECT_EQ(results.size(), from + 1);
    EXPECT_EQ(ui.findByText("返回游戏"), nullptr) << "no notice for the stale return";
    ASSERT_TRUE(
        testkit::FakeWallet::answer(*second, "6001", "用户中途取消", walletResult(paylaneOrder_)));
    std::string status;
    ASSERT_TRUE(closeNotice(&status)) << ui.describe();
    EXPECT_EQ(status, "取消充值");
    ASSERT_TRUE(resultCount(from + 2)) << results.size();
    EXPECT_EQ(results[from + 1].type, kNotPaid);
    EXPECT_EQ(received("PaylaneappBillion/apppay"), sent + 2) << "one order each";
  }
  testkit::FakeWallet::remove();
  {
    SCOPED_TRACE("a duplicate \"safepay\" return while the next payment is at the gateway");
    // The wallet's answer to the payment before comes again while the next one is on the web
    // cashier's road (no wallet installed), held at the gateway; the cashier then refuses it.
    auto& gateway = world.paymentGateway();
    world.setCashierOutcome("4000", "余额不足");
    gateway.holdReplies("main");
    nextPaylaneOrder();
    std::size_t from = results.size(), asked = gatewayOrders();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    ASSERT_TRUE(until([&] { return gatewayOrders() > asked; }));
    testkit::FakeWallet::answer(*paidHandOff, "9000", "支付成功", walletResult(paidOrder));
    pass(0.5);
    EXPECT_EQ(results.size(), from);
    gateway.releaseHeld();
    std::string status;
    ASSERT_TRUE(closeNotice(&status)) << ui.describe();
    EXPECT_EQ(status, "充值失败");
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(gatewayOrders(), asked + 1);
    world.setCashierOutcome("9000", "支付成功");
  }
  // The cashier page answers its first load with HTTP 500 or garbage: that load only shows the
  // order, nothing was taken, so it is a refusal the player reads on the notice (充值失败); its
  // tap ends the order once, and the next order pays.
  for (const auto& [name, fault] :
       {std::pair{"HTTP 500", Reply::text("<title>Internal error</title>oops", "text/html", 500)},
        std::pair{"garbage",
                  Reply::text(std::string("\x01\x02\xff\xfe", 4), "application/octet-stream")}}) {
    SCOPED_TRACE(std::string("the cashier page, ") + name);
    auto& gateway = world.paymentGateway();
    gateway.server().route("GET", "/cashier", fault);
    nextPaylaneOrder();
    std::size_t from = results.size(), asked = gatewayOrders();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    std::string status;
    ASSERT_TRUE(closeNotice(&status)) << ui.describe();
    EXPECT_EQ(status, "充值失败");
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_NE(results[from].message, TQPayVC::kUnknown);
    EXPECT_FALSE(checkoutShows());
    gateway.server().route(
        "GET", "/cashier",
        Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html; charset=utf-8"));
    nextPaylaneOrder();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    ASSERT_TRUE(closeNotice()) << ui.describe();
    ASSERT_TRUE(resultCount(from + 2)) << results.size();
    EXPECT_EQ(results[from + 1].type, kPaid);
    EXPECT_EQ(gatewayOrders(), asked + 2) << "one cashier order each";
  }
  // The cashier page hands the order to the wallet app by its own link (the wallet does not take
  // the SDK's scheme). The player goes to the wallet and back, twice: while the cashier shows, it
  // owns the payment's end, so no wait runs out under it. The wallet pays after the second
  // return (paid); or the player gives up on the cashier page (its 取消), which cannot say what
  // the wallet did: the payment waits for the wallet as one handed to it does, and ends unknown
  // when none comes within the grace, or paid when the wallet's 9000 comes inside it. Each way
  // the provider's road ends with the order: the next two Paylane payments reach the gateway and
  // pay.
  testkit::FakeWallet::installForPages();
  enum class HandOffEnd { WalletPays, CancelThenSilence, CancelThenWalletPays };
  for (HandOffEnd end :
       {HandOffEnd::WalletPays, HandOffEnd::CancelThenSilence, HandOffEnd::CancelThenWalletPays}) {
    SCOPED_TRACE(end == HandOffEnd::WalletPays
                     ? "the cashier's hand-off, paid in the wallet after a second trip"
                     : end == HandOffEnd::CancelThenSilence
                           ? "the cashier's hand-off, its 取消, the wallet never answers"
                           : "the cashier's hand-off, its 取消, then the wallet pays");
    auto& gateway = world.paymentGateway();
    nextPaylaneOrder();
    const std::string link = testkit::FakeWallet::pageLink(
        FakePlatformServer::paylaneOrder(paylaneOrder_), TQPayPlug::returnScheme());
    gateway.setDefault(testkit::GatewayReply::commands(
        "js://wappay('" +
        gateway.cashierUrl("status=9000&memo=ok&result=local&wallet=" +
                           ns::percentEncode(link, ns::AllowedCharacters::alphanumerics())) +
        "','" + gateway.server().url("/return") + "')"));
    std::size_t from = results.size(), asked = gatewayOrders();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    auto cashier = PaylaneSDK::defaultService()->route()->webService;
    std::shared_ptr<MQPWebVC> page;
    ASSERT_TRUE(until([&] {
      page = cashier->currentWebVC();
      return page && !page->isLoading() && !page->webView()->isLoading() &&
             web.evaluate(*page->webView(), "!!document.getElementById('wallet')") == "true";
    })) << ui.describe();
    ASSERT_TRUE(web.tap(*page->webView(), "#wallet"));
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(until([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    for (int trip = 0; trip < 2; ++trip) {
      app->resignActive();
      app->becomeActive();
      pass(TQPayOrder::kProviderGrace + 1);
    }
    EXPECT_EQ(results.size(), from) << "the cashier still shows and ends the payment itself";
    EXPECT_TRUE(PaylaneSDK::defaultService()->showsOwnPage());
    if (end != HandOffEnd::WalletPays) {
      ASSERT_TRUE(web.tap(*page->webView(), "#cancel"));
      ASSERT_TRUE(until([&] { return !cashier->isShown(); })) << ui.describe();
      pass(TQPayOrder::kProviderGrace - 1);
      EXPECT_EQ(results.size(), from) << "the wallet may have paid: its answer may still come";
      EXPECT_TRUE(checkoutShows());
    }
    if (end == HandOffEnd::CancelThenSilence) {
      ASSERT_TRUE(until([&] { return results.size() > from; })) << ui.describe();
      EXPECT_EQ(results[from].type, kNotPaid);
      EXPECT_EQ(results[from].message, TQPayVC::kUnknown);
      EXPECT_EQ(toast(), TQPayVC::kUnknown);
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
    } else {
      ASSERT_TRUE(testkit::FakeWallet::answer(*handOff, "9000", "支付成功",
                                              testkit::FakeWallet::paidResult(*handOff)));
      std::string status;
      ASSERT_TRUE(closeNotice(&status)) << ui.describe();
      EXPECT_EQ(status, "充值成功");
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
      EXPECT_EQ(results[from].type, kPaid);
    }
    EXPECT_FALSE(checkoutShows());
    EXPECT_FALSE(PaylaneSDK::defaultService()->showsOwnPage());
    world.setCashierOutcome("9000", "支付成功");
    for (int next = 1; next <= 2; ++next) {
      SCOPED_TRACE("the next payment, " + std::to_string(next));
      nextPaylaneOrder();
      post(payJson(++order_));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      ASSERT_TRUE(closeNotice()) << ui.describe();
      ASSERT_TRUE(resultCount(from + 1 + next)) << results.size();
      EXPECT_EQ(results[from + next].type, kPaid);
    }
    EXPECT_EQ(gatewayOrders(), asked + 3) << "each order reached the gateway once";
  }
  testkit::FakeWallet::remove();
  {
    SCOPED_TRACE("the cashier pays as it loads while the player's close slides it away");
    // The player leaves the cashier page while it loads (nothing happened on it: a cancel), and
    // while the cashier slides away the page comes in and answers 9000: the provider's word wins,
    // and the page hears once that the order was paid.
    auto& gateway = world.paymentGateway();
    const Reply cashierPage =
        Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html; charset=utf-8");
    std::promise<void> release;
    gateway.server().route("GET", "/cashier",
                           heldUntil(cashierPage, release.get_future().share()));
    nextPaylaneOrder();
    std::size_t from = results.size();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    auto cashier = PaylaneSDK::defaultService()->route()->webService;
    std::shared_ptr<MQPWebVC> page;
    ASSERT_TRUE(until([&] {
      page = cashier->currentWebVC();
      return page && page->isLoading() && page->toolbar() && !page->toolbar()->isHidden();
    })) << ui.describe();
    ASSERT_TRUE(ui.tap(page->toolbar()->shutDownButton())) << ui.describe();
    ASSERT_TRUE(cashier->isClosing());
    release.set_value();
    // The slide runs on the test's clock, which stands still until the page has answered.
    ASSERT_TRUE(ns::RunLoop::main()->runUntil(
        [&] {
          return web.evaluate(*page->webView(), "String(window.cashier && cashier.finished)") ==
                 "1";
        },
        20s))
        << ui.describe();
    web.evaluate(*page->webView(), "0");
    ns::RunLoop::main()->runUntilIdle();
    std::string status;
    ASSERT_TRUE(closeNotice(&status)) << ui.describe();
    EXPECT_EQ(status, "充值成功");
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kPaid);
    gateway.server().route("GET", "/cashier", cashierPage);
  }
  {
    SCOPED_TRACE("Back with nothing paid");
    std::size_t from = results.size(), asked = platform.received().size();
    post(payJson(++order_));
    ASSERT_TRUE(until([&] { return checkoutShows(); })) << ui.describe();
    ASSERT_NO_FATAL_FAILURE(closeUnpaid(from, asked, "支付取消"));
  }
  {
    SCOPED_TRACE("a refused coin payment, then another try or Back");
    const Reply refused =
        platform.scrambledReply(FakePlatformServer::zbc(0, {{"c", text("平台币不足")}}));
    const Reply paid =
        platform.scrambledReply(FakePlatformServer::zbc(1, {{"c", text("支付完成")}}));
    for (bool tryAgain : {true, false}) {
      SCOPED_TRACE(tryAgain ? "paid at the second try" : "closed");
      platform.answerSequence("TtbpayBillion/ttbnew", {refused, paid});
      std::size_t from = results.size(), sent = received("TtbpayBillion/ttbnew");
      post(payJson(++order_));
      ASSERT_TRUE(payWith("平台币")) << ui.describe();
      ASSERT_TRUE(until([&] { return toast() == "平台币不足"; })) << ui.describe();
      EXPECT_EQ(results.size(), from) << "the checkout stays for another try";
      if (tryAgain)
        ASSERT_TRUE(until([&] { return tapButton("立即支付"); }, 20s)) << ui.describe();
      else
        ASSERT_TRUE(tapCheckoutBack());
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
      EXPECT_EQ(results[from].type, tryAgain ? kPaid : kNotPaid);
      EXPECT_EQ(received("TtbpayBillion/ttbnew"), sent + (tryAgain ? 2 : 1));
      EXPECT_FALSE(checkoutShows());
    }
  }
  {
    SCOPED_TRACE("a coin payment refused with status -1, then Back");
    // A refusal is a failure, whatever its status: never read as the unknown outcome.
    platform.answer("TtbpayBillion/ttbnew",
                    FakePlatformServer::zbc(-1, {{"c", text("平台币不足")}}));
    std::size_t from = results.size();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("平台币")) << ui.describe();
    ASSERT_TRUE(until([&] { return toast() == "平台币不足"; })) << ui.describe();
    ASSERT_TRUE(tapCheckoutBack());
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(results[from].message, "支付失败");
    platform.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", text("支付完成")}}));
  }
  {
    SCOPED_TRACE("WeChat");
    // Back from WeChat, only the platform server's word that the payment arrived pays the order;
    // a tap on the notice before it, or polls that all end without it (not yet, HTTP 500), leave
    // the outcome unknown, never 支付失败. A page closed without going to WeChat is a cancel.
    auto weChatPage = [&]() -> std::shared_ptr<TQWebPayVC> {
      for (const auto& w : app->windows()) {
        auto root = w->isHidden() ? nullptr : w->rootViewController();
        auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
            root ? root->presentedViewController() : nullptr);
        if (auto page =
                std::dynamic_pointer_cast<TQWebPayVC>(nav ? nav->topViewController() : nullptr))
          return page;
      }
      return nullptr;
    };
    struct Row {
      const char* name;
      Reply poll;
      bool leaves;  // for WeChat, and back
      bool tap;     // on 返回游戏 while the notice says 支付中...
    };
    const Row rows[] = {
        {"not yet, then 返回游戏", platform.scrambledReply(FakePlatformServer::zbc(0)), true, true},
        {"HTTP 500 until the polls give up", error500, true, false},
        {"the page closed without going to WeChat",
         platform.scrambledReply(FakePlatformServer::zbc(1)), false, false},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      platform.answerRaw("Pay/getUserSuccess", row.poll);
      const std::size_t from = results.size(), polled = received("Pay/getUserSuccess");
      post(payJson(++order_));
      ASSERT_TRUE(payWith("微信")) << ui.describe();
      ASSERT_TRUE(until([&] { return weChatPage() != nullptr; })) << ui.describe();
      if (!row.leaves) {
        weChatPage()->popAction();  // its back button
        ASSERT_TRUE(until([&] { return toast() == "取消充值"; })) << ui.describe();
        EXPECT_EQ(results.size(), from) << "the checkout stays for another try";
        ASSERT_TRUE(until([&] { return tapCheckoutBack(); }));
        ASSERT_TRUE(resultCount(from + 1)) << results.size();
        EXPECT_EQ(results[from].type, kNotPaid);
        EXPECT_EQ(results[from].message, "支付取消");
        EXPECT_EQ(received("Pay/getUserSuccess"), polled);
        continue;
      }
      app->resignActive();
      app->becomeActive();
      ASSERT_TRUE(until([&] { return received("Pay/getUserSuccess") > polled; }));
      if (row.tap) {
        ASSERT_TRUE(until([&] { return tapButton("返回游戏"); })) << ui.describe();
      }
      ASSERT_TRUE(until([&] { return results.size() > from; }, 120s)) << ui.describe();
      EXPECT_EQ(results[from].type, kNotPaid);
      EXPECT_EQ(results[from].message, TQPayVC::kUnknown);
      EXPECT_EQ(toast(), TQPayVC::kUnknown);
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
      EXPECT_FALSE(checkoutShows());
      const std::size_t polls = received("Pay/getUserSuccess");
      pass(6);
      EXPECT_EQ(received("Pay/getUserSuccess"), polls) << "no poll after the order's end";
      if (!row.tap) {
        EXPECT_EQ(polls, polled + 31);
      }
    }
    platform.answer("Pay/getUserSuccess", FakePlatformServer::zbc(1));
  }
  {
    SCOPED_TRACE("the game SDK server refuses the order, settles it free, or sends it to the web");
    auto& game = world.gameServer();
    struct Row {
      const char* name;
      Reply reply;
      long long type;
      std::string message;  // of the page's result; also the alert's, when one shows
      bool alert;
    };
    const Row rows[] = {
        {"refused", testkit::FakeGameServer::envelope(40000, "本服暂停充值"), kNotPaid,
         "本服暂停充值", true},
        {"refused without a reason", Reply::json(R"({"errno":40000})"), kNotPaid, "服务器错误",
         true},
        {"free", testkit::FakeGameServer::envelope(0, "ok", R"({"orderno":"f1","isFreePay":1})"),
         kPaid, "", false},
        {"web payment, in the browser",
         testkit::FakeGameServer::envelope(
             0, "ok", R"({"orderno":"w1","sdk":{"wpu":"https://pay.example.com/w1","uow":"1"}})"),
         kNotPaid, "请在浏览器中完成支付", false},
        {"web payment, not to open",
         testkit::FakeGameServer::envelope(
             0, "ok", R"({"orderno":"w2","sdk":{"wpu":"https://pay.example.com/w2","uow":"0"}})"),
         kNotPaid, "无法打开支付页面", true},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      game.answer("order", row.reply);
      // The checkout's first request, its pay-way list (other platform reports, such as the
      // helper's, may come at any time).
      std::size_t from = results.size(), sent = gameOrders(),
                  asked = received("PayBillionv2/getPayWayios");
      std::size_t opened = app->openedURLs().size();
      post(payJson(++order_));
      if (row.alert) {
        ASSERT_TRUE(answerGameAlert(row.message)) << ui.describe();
      }
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
      EXPECT_EQ(results[from].type, row.type);
      EXPECT_EQ(results[from].message, row.message);
      EXPECT_EQ(gameOrders(), sent + 1);
      EXPECT_EQ(received("PayBillionv2/getPayWayios"), asked) << "no checkout";
      EXPECT_EQ(app->openedURLs().size(), opened + (row.message == "请在浏览器中完成支付"));
      if (std::string(row.name) == "free") {
        // Its notice tells how many free top-ups are left.
        ASSERT_TRUE(until([&] { return ui.alertController() != nullptr; })) << ui.describe();
        EXPECT_EQ(ui.alertMessage(), "您的免费充值还剩0次");
        pass(0.5);
        ASSERT_TRUE(ui.answerAlert("OK"));
        pass(0.5);
      }
    }
    game.answer("order", testkit::FakeGameServer::envelope(0, "ok"));
  }
  {
    SCOPED_TRACE("two orders back to back");
    // The game SDK server numbers each order after the game's reference, and answers the first
    // soon and the second late: the first checkout opens after the game asked for the second.
    std::string url = world.gameServer().url("order");
    int first = order_ + 1;
    world.gameServer().server().route(
        "POST", url.substr(url.find("/api/")), [first](const testkit::RecordedRequest& r) {
          std::string ref;
          for (const auto& [k, v] : testkit::FakeGameServer::decodeForm(r.body))
            if (k == "extinfo") ref = v;
          Reply reply = testkit::FakeGameServer::envelope(
              0, "ok", R"({"orderno":"game-)" + ref + R"("})");
          reply.delay = ref == "order-" + std::to_string(first) ? 200ms : 600ms;
          return reply;
        });
    std::size_t from = results.size(), sent = received("TtbpayBillion/ttbnew");
    post(payJson(++order_, "6.00"));
    post(payJson(++order_, "12.00"));
    // The one that finds the other open is refused on its own, and says why.
    ASSERT_TRUE(until([&] { return results.size() > from && checkoutShows(); }));
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(toast(), "上一笔订单尚未完成");
    ASSERT_TRUE(payWith("平台币")) << ui.describe();
    ASSERT_TRUE(resultCount(from + 2)) << results.size();
    EXPECT_EQ(results[from + 1].type, kPaid);
    // One order paid, once, at its own amount.
    EXPECT_EQ(received("TtbpayBillion/ttbnew"), sent + 1);
    ns::Value paid = lastSent("TtbpayBillion/ttbnew");
    bool firstPaid = paid["y"].isEqual(ns::Value("game-order-" + std::to_string(first)));
    EXPECT_TRUE(firstPaid ||
                paid["y"].isEqual(ns::Value("game-order-" + std::to_string(first + 1))))
        << ns::describe(paid);
    EXPECT_TRUE(paid["p"].isEqual(text(firstPaid ? "60.00" : "120.00"))) << ns::describe(paid);
    EXPECT_FALSE(checkoutShows());
  }
  // A payment the platform server charged before its reply was cut, answered 500 or garbage,
  // while the player taps 立即支付 twice as fast as possible: its outcome is unknown. The page
  // hears so once, the checkout closes, and the game order was charged once. The Paylane and
  // WeChat orders alike: the server may have settled them itself (11).
  numberOrders();
  struct Road {
    const char* way;
    const char* path;
    ns::Value paid;  // the reply that says the server took the money
  };
  const Road roads[] = {
      {"平台币", "TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", text("支付完成")}})},
      {"Paylane", "PaylaneappBillion/apppay", FakePlatformServer::zbc(11, {{"b", text("已支付")}})},
      {"微信", "Wxh5Billion/h5pay", FakePlatformServer::codeMsgData(11, text("已支付"))},
  };
  for (const Road& road : roads) {
    Reply cutAfterPaid = platform.scrambledReply(road.paid);
    cutAfterPaid.close = Reply::Close::MidBody;
    for (const auto& [name, fault] : {std::pair{"cut", cutAfterPaid},
                                      std::pair{"HTTP 500", error500},
                                      std::pair{"garbage", garbage}}) {
      SCOPED_TRACE(std::string(road.way) + " charged, then " + name);
      const std::string path = road.path;
      if (std::string(name) == "cut")
        platform.answerRaw(path, fault);  // its reply says paid: the server charged
      else
        platform.chargeThen(path, fault);
      std::size_t from = results.size(), sent = received(path);
      post(payJson(++order_));
      ASSERT_TRUE(payWith(road.way)) << ui.describe();
      tapButton("立即支付");
      ASSERT_TRUE(until([&] { return results.size() > from; })) << ui.describe();
      tapButton("立即支付");
      EXPECT_EQ(results[from].type, kNotPaid);
      EXPECT_EQ(results[from].message, TQPayVC::kUnknown);
      EXPECT_EQ(toast(), TQPayVC::kUnknown);
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
      EXPECT_FALSE(checkoutShows());
      EXPECT_EQ(received(path), sent + 1);
      EXPECT_EQ(platform.charges(gameOrder(order_)), 1u);
    }
  }
  platform.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", text("支付完成")}}));
  {
    SCOPED_TRACE("a price of 300,000,000");
    std::size_t from = results.size(), asked = received("PayBillionv2/getPayWayios");
    post(payJson(++order_, "300000000"));
    ASSERT_TRUE(until([&] { return results.size() > from; }));
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(toast(), "订单金额过大");
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_FALSE(checkoutShows());
    EXPECT_EQ(received("PayBillionv2/getPayWayios"), asked) << "nothing was sent";
  }
  // The pay-way list fails (slow past the time-out, cut, HTTP 500, garbage): the checkout says
  // so and has nothing to pay with; closed, the order ends as the failure the player met.
  Reply slow = garbage, cut;
  slow.delay = std::chrono::milliseconds(static_cast<long>((kPlatformTimeout + 2) * 1000));
  cut.close = Reply::Close::BeforeHeaders;
  for (const auto& [name, fault] : {std::pair{"slow", slow}, std::pair{"cut", cut},
                                    std::pair{"HTTP 500", error500}, std::pair{"garbage", garbage}}) {
    SCOPED_TRACE(std::string("the pay-way list, ") + name);
    platform.answerRaw("PayBillionv2/getPayWayios", fault);
    std::size_t from = results.size(), asked = platform.received().size();
    post(payJson(++order_));
    ASSERT_TRUE(until([&] { return toast() == "服务器错误"; }, 30s)) << ui.describe();
    ASSERT_TRUE(checkoutShows());
    EXPECT_EQ(results.size(), from);
    ASSERT_NO_FATAL_FAILURE(closeUnpaid(from, asked, "支付失败"));
  }
}

}  // namespace
