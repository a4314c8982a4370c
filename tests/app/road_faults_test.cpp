// Faults on the road: in the assembled app against the local world, a fault at one peer (a reply
// delayed past the client's time-out, the connection closed, a body that does not decode, HTTP
// 500) on a login or on a payment ends in that road's failure with a message the player sees (a
// payment or order the server may have taken or settled, as unknown; a cashier page that fails on
// its first load, as a refusal), and the next attempt succeeds; each order is reported to the page
// once. One app session walks the whole table, row after row.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gamesdk/SRQProgressHUD.h"
#include "paylane/pay/MQPWebVC.h"
#include "paylane/pay/PaylaneSDK.h"
#include "platform/foundation/RunLoop.h"
#include "testing/FakePaymentGateway.h"
#include "testing/LocalWorld.h"
#include "tests/app/road_fixture.h"

namespace {

using namespace std::chrono_literals;
using testkit::Reply;

constexpr double kPlatformTimeout = apptest::RoadSession::kPlatformTimeout;
constexpr double kGameTimeout = 30;     // the game SDK's request time-out
constexpr double kGatewayTimeout = 30;  // the payment SDK's gateway time-out

testkit::Reply good() { return testkit::FakeGameServer::envelope(0, "ok"); }

enum class Fault { Delay, Close, BadBody, Http500 };
const char* name(Fault f) {
  switch (f) {
    case Fault::Delay:
      return "delay past the time-out";
    case Fault::Close:
      return "connection closed";
    case Fault::BadBody:
      return "bad body";
    case Fault::Http500:
      return "HTTP 500";
  }
  return "";
}

Reply faulty(Fault fault, double timeoutSeconds, Reply good) {
  switch (fault) {
    case Fault::Delay:
      good.delay = std::chrono::milliseconds(static_cast<long>((timeoutSeconds + 2) * 1000));
      return good;
    case Fault::Close: {
      Reply r;
      r.close = Reply::Close::BeforeHeaders;
      return r;
    }
    case Fault::BadBody:
      return Reply::text("<html>not what the client expects</html>", "text/html");
    case Fault::Http500:
      return Reply::text("internal error", "text/plain", 500);
  }
  return good;
}

class RoadFaultsTest : public apptest::RoadSession {
 protected:
  std::vector<std::string> messages;
};

TEST_F(RoadFaultsTest, AFaultAtEachPeerFailsItsRoadAndTheNextAttemptSucceeds) {
  launch();
  const Fault faults[] = {Fault::Delay, Fault::Close, Fault::BadBody, Fault::Http500};
  auto& platform = world.platformServer();
  auto& game = world.gameServer();

  // Login, platform server: the login window shows why and stays; login again goes through.
  bool loggedIn = false;
  for (Fault fault : faults) {
    SCOPED_TRACE(std::string("platform server, login: ") + name(fault));
    std::size_t from = results.size();
    post(loggedIn ? R"('{"action":"accountSwitch"}')" : R"('{"action":"login"}')");
    if (loggedIn) {
      ASSERT_TRUE(until([&] { return resultAfter(from).has_value(); }));
      EXPECT_EQ(results[from].type, 4);  // logged out for the switch
      ++from;
    }
    Reply good = loginReply();
    platform.answerSequence("login/dologin", {faulty(fault, kPlatformTimeout, good), good});
    ASSERT_TRUE(typeLogin()) << ui.describe();
    // The login fails to the page with its reason, and the window stays for another try.
    ASSERT_TRUE(until([&] { return resultAfter(from).has_value(); }, 30s)) << ui.describe();
    EXPECT_EQ(results[from].type, 3);
    EXPECT_FALSE(results[from].message.empty());
    messages.push_back(std::string(name(fault)) + ": " + results[from].message + " / " + toast());
    ASSERT_TRUE(until([&] { return tapButton("登录"); }, 20s)) << ui.describe();
    ASSERT_TRUE(finishLogin()) << ui.describe();
    ASSERT_TRUE(until([&] { return resultAfter(from + 1).has_value(); }));
    EXPECT_EQ(results[from + 1].type, 2) << results[from + 1].message;
    EXPECT_EQ(results.size(), from + 2);
    loggedIn = true;
  }

  // Login, game SDK server: the login fails to the page; the page's next login goes through.
  for (Fault fault : faults) {
    SCOPED_TRACE(std::string("game SDK server, login: ") + name(fault));
    std::size_t from = results.size();
    post(R"('{"action":"accountSwitch"}')");
    ASSERT_TRUE(until([&] { return resultAfter(from).has_value(); }));
    EXPECT_EQ(results[from].type, 4);
    ++from;
    game.answerSequence("login", {faulty(fault, kGameTimeout, good()), good()});
    ASSERT_TRUE(typeLogin()) << ui.describe();
    ASSERT_TRUE(finishLogin()) << ui.describe();
    // The game SDK asks the player, with the reason, whether to try again; trying again logs in.
    ASSERT_TRUE(until([&] { return !ui.alertTitle().empty(); }, 60s)) << ui.describe();
    EXPECT_FALSE(ui.alertMessage().empty());
    messages.push_back(std::string("game login, ") + name(fault) + ": alert " + ui.alertTitle() +
                       " / " + ui.alertMessage());
    EXPECT_FALSE(resultAfter(from)) << "the page hears nothing while the player decides";
    ASSERT_TRUE(ui.answerAlert("重试"));
    ASSERT_TRUE(until([&] { return resultAfter(from).has_value(); }, 60s)) << ui.describe();
    EXPECT_EQ(results[from].type, 2) << results[from].message;
    EXPECT_EQ(results.size(), from + 1);
  }

  // Payments. Each row: the faulty attempt says why; where it ends the order (the game SDK's
  // order, the gateway's cashier, a platform payment or order whose outcome is unknown) the page
  // hears "8" with a message, and where the checkout stays for another try the page hears only
  // the order's end; the next attempt pays ("7").
  int order = 0;
  int paylaneOrder = 100;
  auto expectFailed = [&](std::size_t from, const std::string& row) {
    ASSERT_TRUE(until([&] { return resultAfter(from).has_value(); }, 60s)) << ui.describe();
    EXPECT_EQ(results[from].type, 7) << results[from].message;
    std::string shown = toast();
    EXPECT_TRUE(!results[from].message.empty() || !shown.empty());
    messages.push_back(row + ": " + results[from].message + " / " + shown);
  };
  auto expectPaid = [&](std::size_t from) {
    ASSERT_TRUE(until([&] { return resultAfter(from).has_value(); }, 60s)) << ui.describe();
    EXPECT_EQ(results[from].type, 6) << results[from].message;
    EXPECT_EQ(results.size(), from + 1) << "one result per payment";
    pass(1);  // the checkout's window goes
  };
  auto coinReply = [&] {
    return platform.scrambledReply(
        testkit::FakePlatformServer::zbc(1, {{"c", ns::Value(std::string("支付完成"))}}));
  };
  post(setRoleJson());
  pass(1);
  auto orders = [&] {
    std::size_t n = 0;
    for (const auto& f : game.forms()) n += f.path == "order";
    return n;
  };
  for (Fault fault : faults) {
    const std::string row = name(fault);
    {
      SCOPED_TRACE("game SDK server, order: " + row);
      // The server may have settled the order itself (a free top-up): with its answer lost or
      // unreadable the order ends as unknown at once, with no alert to answer, and is not sent
      // again; the next payment goes through.
      game.answerSequence("order", {faulty(fault, kGameTimeout, good()), good()});
      std::size_t from = results.size();
      std::size_t sent = orders();
      post(payJson(++order));
      expectFailed(from, "game order, " + row);
      EXPECT_EQ(results[from].message, "支付结果未知，请稍后在账单中查看");
      EXPECT_TRUE(ui.alertTitle().empty()) << ui.alertTitle();
      EXPECT_TRUE(until([&] {
        return SRQProgressHUD::isVisible() &&
               SRQProgressHUD::sharedView()->statusLabel()->text() == results[from].message;
      })) << "the player reads it on the status notice";
      EXPECT_EQ(orders(), sent + 1) << "the order reached the server once";
      post(payJson(++order));
      ASSERT_TRUE(payWith("平台币")) << ui.describe();
      expectPaid(from + 1);
      EXPECT_EQ(orders(), sent + 2);
    }
    {
      SCOPED_TRACE("platform server, coins: " + row);
      // The server may have taken the coins: the outcome is unknown, the order ends with that and
      // its checkout closes rather than let it be paid twice; the next order pays.
      platform.answerSequence("TtbpayBillion/ttbnew",
                              {faulty(fault, kPlatformTimeout, coinReply()), coinReply()});
      std::size_t from = results.size();
      post(payJson(++order));
      ASSERT_TRUE(payWith("平台币")) << ui.describe();
      expectFailed(from, "platform coins, " + row);
      EXPECT_EQ(results[from].message, "支付结果未知，请稍后在账单中查看");
      pass(1);  // the checkout's window goes
      post(payJson(++order));
      ASSERT_TRUE(payWith("平台币")) << ui.describe();
      expectPaid(from + 1);
    }
    {
      // The server may have settled the order itself: unknown too, and the next order pays.
      SCOPED_TRACE("platform server, Paylane order: " + row);
      Reply goodOrder = platform.scrambledReply(testkit::FakePlatformServer::zbc(
          1, {{"c", ns::Value(testkit::FakePlatformServer::paylaneOrder(++paylaneOrder))}}));
      platform.answerSequence("PaylaneappBillion/apppay",
                              {faulty(fault, kPlatformTimeout, goodOrder), goodOrder});
      std::size_t from = results.size();
      post(payJson(++order));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      expectFailed(from, "platform Paylane order, " + row);
      EXPECT_EQ(results[from].message, "支付结果未知，请稍后在账单中查看");
      pass(1);
      post(payJson(++order));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      ASSERT_TRUE(closeNotice()) << ui.describe();  // the cashier page pays
      expectPaid(from + 1);
    }
    {
      SCOPED_TRACE("platform server, WeChat order: " + row);
      Reply goodOrder = platform.scrambledReply(testkit::FakePlatformServer::codeMsgData(
          1, ns::Value(std::string("ok")),
          ns::Value(world.pageServer().url(testkit::LocalWorld::kWeChatPagePath))));
      platform.answerSequence("Wxh5Billion/h5pay",
                              {faulty(fault, kPlatformTimeout, goodOrder), goodOrder});
      std::size_t from = results.size();
      post(payJson(++order));
      ASSERT_TRUE(payWith("微信")) << ui.describe();
      expectFailed(from, "platform WeChat order, " + row);
      EXPECT_EQ(results[from].message, "支付结果未知，请稍后在账单中查看");
      pass(1);
      ++from;
      post(payJson(++order));
      ASSERT_TRUE(payWith("微信")) << ui.describe();
      ASSERT_TRUE(until([&] { return ui.findByClassName("UIWebView") != nullptr; }, 20s));
      app->resignActive();  // to WeChat and back
      app->becomeActive();
      ASSERT_TRUE(closeNotice()) << ui.describe();
      expectPaid(from);
    }
    {
      SCOPED_TRACE("payment gateway, Paylane cashier: " + row);
      auto& gateway = world.paymentGateway();
      switch (fault) {
        case Fault::Delay: {
          Reply late;
          late.delay = std::chrono::milliseconds(static_cast<long>((kGatewayTimeout + 2) * 1000));
          gateway.setDefault(testkit::GatewayReply::fault(late));
          break;
        }
        case Fault::Close: {
          Reply closed;
          closed.close = Reply::Close::BeforeHeaders;
          gateway.setDefault(testkit::GatewayReply::fault(closed));
          break;
        }
        case Fault::BadBody:
          gateway.setDefault(testkit::GatewayReply::raw("not a frame"));
          break;
        case Fault::Http500:
          gateway.setDefault(testkit::GatewayReply::fault(Reply::text("error", "text/plain", 500)));
          break;
      }
      std::size_t from = results.size();
      post(payJson(++order));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      std::string status;
      ASSERT_TRUE(closeNotice(&status)) << ui.describe();
      expectFailed(from, "gateway, " + row + " (notice " + status + ")");
      world.setCashierOutcome("9000", "支付成功");
      post(payJson(++order));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      ASSERT_TRUE(closeNotice()) << ui.describe();
      expectPaid(from + 1);
    }
    {
      SCOPED_TRACE("payment gateway, cashier page: " + row);
      // The first load of the cashier page only shows the order: nothing was taken yet, so its
      // failure is a refusal the player reads on the notice (a page that is no cashier offers its
      // toolbar after a while, and leaving by it is a cancel). The order ends once, as not paid
      // and not unknown, the game order went to the provider once, and the next order pays.
      // (The held reply is past the page's time-out on the loop's clock.)
      auto& gateway = world.paymentGateway();
      const Reply page =
          Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html; charset=utf-8");
      gateway.server().route("GET", "/cashier", faulty(fault, 120, page));
      auto paylaneOrders = [&] {
        std::size_t n = 0;
        for (const auto& r : platform.received()) n += r.path == "PaylaneappBillion/apppay";
        return n;
      };
      std::size_t from = results.size();
      std::size_t handedOver = paylaneOrders();
      post(payJson(++order));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      auto cashier = PaylaneSDK::defaultService()->route()->webService;
      ASSERT_TRUE(until([&] {
        if (button("返回游戏")) return true;
        auto shown = cashier->currentWebVC();
        if (shown && !shown->isLoading() && shown->toolbar() && !shown->toolbar()->isHidden())
          ui.tap(shown->toolbar()->shutDownButton());
        return false;
      })) << ui.describe();
      std::string status;
      ASSERT_TRUE(closeNotice(&status)) << ui.describe();
      EXPECT_TRUE(status == "充值失败" || status == "取消充值") << status;
      expectFailed(from, "cashier page, " + row + " (notice " + status + ")");
      EXPECT_NE(results[from].message, "支付结果未知，请稍后在账单中查看");
      EXPECT_EQ(results.size(), from + 1);
      EXPECT_EQ(paylaneOrders(), handedOver + 1) << "the game order went to the provider once";
      gateway.server().route("GET", "/cashier", page);
      post(payJson(++order));
      ASSERT_TRUE(payWith("Paylane")) << ui.describe();
      ASSERT_TRUE(closeNotice()) << ui.describe();
      expectPaid(from + 1);
    }
  }
  for (const auto& m : messages) std::printf("MSG %s\n", m.c_str());
}

}  // namespace
