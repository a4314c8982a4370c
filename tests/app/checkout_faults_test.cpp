// The checkout off the happy road, in the assembled app against the local world: the player's
// own moves (Back while a payment is out, a second order from the game while one is open, leaving
// for the wallet app that never answers), a platform server that answers HTTP 500 or garbage to a
// login or an order, and an amount the checkout cannot take. Each row: the page receives exactly
// one result per order, no order goes to a server twice, and every failure shows the player a
// message. One app session walks the rows in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/foundation/Describe.h"
#include "platform/uikit/Button.h"
#include "platformsdk/core/TQPayOrder.h"
#include "testing/FakeGameServer.h"
#include "testing/FakeWallet.h"
#include "tests/app/road_fixture.h"

namespace {

using namespace std::chrono_literals;
using testkit::FakePlatformServer;
using testkit::Reply;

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
  // The next Paylane order the platform server hands out: a fresh signed order string.
  void nextPaylaneOrder() {
    auto& platform = world.platformServer();
    platform.answerSequence("PaylaneappBillion/apppay",
                            {platform.scrambledReply(FakePlatformServer::zbc(
                                1, {{"c", ns::Value(FakePlatformServer::paylaneOrder(
                                              ++paylaneOrder_))}}))});
  }
  // Waits for the page's result number `n` (counted from 1) and nothing more after a while.
  bool resultCount(std::size_t n) {
    if (!until([&] { return results.size() >= n; })) return false;
    pass(TQPayOrder::kProviderGrace + 1);
    return results.size() == n;
  }
  bool checkoutShows() { return button("立即支付") != nullptr; }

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
    std::size_t from = results.size(), sent = received("TtbpayBillion/ttbnew");
    post(payJson(++order_));
    ASSERT_TRUE(payWith("平台币")) << ui.describe();
    ASSERT_TRUE(tapCheckoutBack()) << ui.describe();
    // The server took the money: the page hears so, though the checkout is gone.
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kPaid);
    EXPECT_EQ(received("TtbpayBillion/ttbnew"), sent + 1);
    EXPECT_FALSE(checkoutShows());
  }
  {
    SCOPED_TRACE("Back while the Paylane order is out");
    nextPaylaneOrder();
    std::size_t from = results.size(), sent = received("PaylaneappBillion/apppay");
    std::size_t paid = gatewayOrders();
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    ASSERT_TRUE(tapCheckoutBack()) << ui.describe();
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
    ASSERT_TRUE(testkit::FakeWallet::answer(*handOff, "9000", "支付成功"));
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(results[from].type, kPaid);
  }
  {
    SCOPED_TRACE("a wallet that never answers");
    nextPaylaneOrder();
    std::size_t from = results.size(), sent = received("PaylaneappBillion/apppay");
    post(payJson(++order_));
    ASSERT_TRUE(payWith("Paylane")) << ui.describe();
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(until([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    app->resignActive();  // to the wallet, and back without an answer
    app->becomeActive();
    ASSERT_TRUE(until([&] { return results.size() > from; }));
    EXPECT_EQ(results[from].type, kNotPaid);
    EXPECT_EQ(toast(), "取消充值");
    // The checkout is usable again; the player closes it.
    auto pay = button("立即支付");
    ASSERT_NE(pay, nullptr) << ui.describe();
    EXPECT_TRUE(pay->isEnabled());
    ASSERT_TRUE(tapCheckoutBack());
    // The wallet's answer after the payment ended is not a second result.
    testkit::FakeWallet::answer(*handOff, "9000", "late");
    ASSERT_TRUE(resultCount(from + 1)) << results.size();
    EXPECT_EQ(received("PaylaneappBillion/apppay"), sent + 1);
    testkit::FakeWallet::remove();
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
  // An order against a platform server that answers 500 or garbage: the checkout says so and
  // stays for the player, the page hears of the failure once.
  for (const auto& [name, fault] : {std::pair{"HTTP 500", error500}, std::pair{"garbage", garbage}}) {
    for (const auto& [way, path] : {std::pair{"平台币", "TtbpayBillion/ttbnew"},
                                    std::pair{"Paylane", "PaylaneappBillion/apppay"}}) {
      SCOPED_TRACE(std::string(way) + " order, " + name);
      platform.answerRaw(path, fault);
      std::size_t from = results.size(), sent = received(path);
      post(payJson(++order_));
      ASSERT_TRUE(payWith(way)) << ui.describe();
      ASSERT_TRUE(until([&] { return results.size() > from; }));
      EXPECT_EQ(results[from].type, kNotPaid);
      EXPECT_EQ(toast(), "服务器错误");
      ASSERT_TRUE(checkoutShows());
      ASSERT_TRUE(tapCheckoutBack());
      ASSERT_TRUE(resultCount(from + 1)) << results.size();
      EXPECT_EQ(received(path), sent + 1);
    }
  }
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
}

}  // namespace
