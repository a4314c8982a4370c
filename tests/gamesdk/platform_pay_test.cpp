#include "gamesdk/SLocalizedString.h"
#include "gamesdk/SPayOrderHandler.h"
#include "gamesdk/SRQProgressHUD.h"
#include "platform/net/NetworkReachability.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "tests/gamesdk/platform_plugin_fixture.h"

namespace plugintest {
namespace {

using ns::Dictionary;
using ns::Value;
using testkit::FakeGameServer;
using testkit::Reply;

std::string text(const char* key) { return SLocalizedString(key).value_or(key); }

class PayTest : public PlatformPluginTest {
 protected:
  // Pays and waits until the order request was answered (a result, an alert, a checkout or,
  // for free and web orders, the order handler's parsed answer).
  void payAndWait(const Dictionary& pay) {
    const std::size_t before = results.size();
    wrapper->doPay(pay);
    ASSERT_TRUE(waitFor([&] {
      auto handler = wrapper->payOrderHandler();
      return results.size() > before || ui.alertView() || tavik->checkout ||
             (handler && handler->payOrder());
    }));
  }
  static Dictionary payment(Dictionary extra = {}) {
    Dictionary d{{"productPrice", 6.0}, {"productCount", 1}, {"coinRate", 10}, {"productType", 1}};
    d.addEntriesFromDictionary(extra);
    return d;
  }
};

TEST_F(PayTest, ChecksReportTheLastFailingOne) {
  struct Case {
    const char* name;
    bool login, role;
    Value pay;
    std::string message;
  };
  const Case cases[] = {
      {"nothing at all", false, false, Value(), "角色信息为空，未调用setRoleInfo?"},
      {"no user", false, true, payment(), "未登录状态不能支付"},
      {"zero price and count", true, true, payment({{"productPrice", 0}, {"productCount", 0}}),
       "支付信息中productCount必须大于0"},
      {"negative price", true, true, payment({{"productPrice", -1}}),
       "支付信息中productPrice必须大于0"},
      {"no coin rate", true, true, payment({{"coinRate", 0}}), "支付信息中coinRate必须大于0"},
      // As the game page's bridge hands it on: texts, with the keys the page left out absent.
      {"price and count left out", true, true,
       Value(Dictionary{{"productId", "p1"}, {"coinRate", "10"}, {"roleId", "r1"}}),
       "支付信息中productCount必须大于0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wrapper->clearTempData();
    if (c.login) loginWithRole();
    if (c.role && !c.login) {
      const std::size_t sent = statisticsSent();
      wrapper->setRoleInfo(validRole());
      ASSERT_TRUE(waitForStatistics(sent + 1));
    }
    results.clear();
    wrapper->doPay(c.pay);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, 7);
    EXPECT_EQ(results[0].result, Value(Dictionary{{"code", "21"}, {"message", c.message}}));
  }
  EXPECT_TRUE(formsFor("order").empty());
}

TEST_F(PayTest, MissingTextsAreFilledAndTheOrderCarriesThem) {
  struct Case {
    Dictionary pay;
    std::string productId, productName, productDesc, amount;
    std::optional<std::string> coinName;
  };
  const Case cases[] = {
      {payment(), "vezover2_1_6", "6元月卡", "购买6元月卡", "6.00", "月卡"},
      {payment({{"productCount", 2}, {"productType", 0}, {"coinName", "元宝"}}), "vezover2_0_12",
       "120元宝", "购买120元宝", "12.00", "元宝"},
      {payment({{"productPrice", 30.0}, {"productType", 3}}), "vezover2_3_30", "30元季卡",
       "购买30元季卡", "30.00", "季卡"},
      {payment({{"productType", 8}}), "vezover2_8_6", "福利", "购买福利", "6.00", "福利"},
      {payment({{"productType", 12}}), "vezover2_12_6", "游戏币", "购买游戏币", "6.00", "游戏币"},
      {payment({{"productId", "p"}, {"productName", "n"}, {"productDesc", "d"}}), "p", "n", "d",
       "6.00", std::nullopt},
  };
  loginWithRole();
  world.server.answerEnvelope("order", 40000, "refused");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productName);
    payAndWait(c.pay);
    auto form = formsFor("order").back();
    EXPECT_EQ(form.value("productId"), c.productId);
    EXPECT_EQ(form.value("productName"), c.productName);
    EXPECT_EQ(form.value("productDesc"), c.productDesc);
    EXPECT_EQ(form.value("amount"), c.amount);
    EXPECT_EQ(wrapper->payInfo()->coinName, c.coinName);
    ASSERT_TRUE(ui.answerAlert(text("confirm")));
  }
}

TEST_F(PayTest, AcceptedOrderGoesToTheCheckout) {
  loginWithRole();
  world.server.answerEnvelope("order", 0, "ok",
                              R"({"orderno":"O-1","sid":"9","sdk":{"code":"c"}})");
  payAndWait(
      payment({{"productCount", 2}, {"zoneId", ""}, {"extendInfo", "cp-77"}, {"orderType", 3}}));
  auto form = formsFor("order").back();
  std::vector<std::string> names = form.names();
  auto at = std::find(names.begin(), names.end(), "uid");
  ASSERT_NE(at, names.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 12),
            (std::vector<std::string>{"uid", "roleid", "rolename", "level", "psname", "psid",
                                      "amount", "extinfo", "orderType", "productId", "productName",
                                      "productDesc"}));
  EXPECT_EQ(form.value("uid"), "u1");
  EXPECT_EQ(form.value("roleid"), "r1");
  EXPECT_EQ(form.value("rolename"), "Hero");
  EXPECT_EQ(form.value("level"), "12");
  EXPECT_EQ(form.value("psname"), "S5");
  EXPECT_EQ(form.value("psid"), "5") << "an empty payment zone falls back to the role's";
  EXPECT_EQ(form.value("amount"), "12.00");
  EXPECT_EQ(form.value("extinfo"), "cp-77");
  EXPECT_EQ(form.value("orderType"), "3");

  ASSERT_TRUE(tavik->checkout);
  const auto& checkout = *tavik->checkout;
  EXPECT_EQ(checkout.roleid, "r1");
  EXPECT_EQ(checkout.money, "6.00") << "the checkout is given the unit price";
  EXPECT_EQ(checkout.serverid, "5");
  EXPECT_EQ(checkout.productName, "12元月卡");
  EXPECT_EQ(checkout.productDesc, "购买12元月卡");
  EXPECT_EQ(checkout.attach, "O-1");

  // The checkout's own message and code stay inside the platform SDK; an order the player left
  // unpaid is the game's pay cancel.
  results.clear();
  checkout.success("paid", "6.00");
  checkout.faild("channel notice", 1, "6.00");
  checkout.faild("取消充值", TavikSDK::kPayCancelCode, "6.00");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].type, 6);
  EXPECT_TRUE(results[0].result.isNil());
  EXPECT_EQ(results[1].type, 7);
  EXPECT_EQ(results[1].result, Value(Dictionary{{"code", "21"}, {"message", "支付失败"}}));
  EXPECT_EQ(results[2].type, 7);
  EXPECT_EQ(results[2].result, Value(Dictionary{{"code", "22"}, {"message", "支付取消"}}));
}

TEST_F(PayTest, AnOrderAnsweredAfterTheNextPaymentGoesToTheCheckoutWithItsOwn) {
  loginWithRole();
  // The server numbers each order after the game's reference.
  std::string url = world.server.url("order");
  world.server.server().route(
      "POST", url.substr(url.find("/api/")), [](const testkit::RecordedRequest& r) {
        std::string ref;
        for (const auto& [k, v] : FakeGameServer::decodeForm(r.body))
          if (k == "extinfo") ref = v;
        return FakeGameServer::envelope(0, "ok", R"({"orderno":"O-)" + ref + R"("})");
      });
  // The game asks for the second payment before the first order is answered.
  wrapper->doPay(payment({{"extendInfo", "a"}, {"productName", "small"}}));
  wrapper->doPay(payment({{"extendInfo", "b"}, {"productName", "big"}, {"productPrice", 12.0}}));
  ASSERT_TRUE(waitFor([&] { return tavik->checkouts.size() == 2; }));
  for (const auto& checkout : tavik->checkouts) {
    SCOPED_TRACE(checkout.attach);
    bool first = checkout.attach == "O-a";
    EXPECT_TRUE(first || checkout.attach == "O-b");
    EXPECT_EQ(checkout.money, first ? "6.00" : "12.00");
    EXPECT_EQ(checkout.productName, first ? "small" : "big");
  }
}

TEST_F(PayTest, AFreeOrderIsPaidAndShowsItsNoticeAfterTheDelay) {
  struct Case {
    const char* data;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {R"({"isFreePay":1,"freePayCount":2})", "您的免费充值还剩2次"},
      {R"({"isFreePay":"1"})", "您的免费充值还剩0次"},
      {R"({"isFreePay":1,"freePayCount":-1})", std::nullopt},
  };
  loginWithRole();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    world.server.answerEnvelope("order", 0, "ok", c.data);
    results.clear();
    payAndWait(payment());
    ui.advance(1.4);
    EXPECT_FALSE(ui.alertController());
    ui.advance(0.2);
    auto alert = ui.alertController();
    EXPECT_EQ(alert != nullptr, c.notice.has_value());
    if (alert && c.notice) {
      EXPECT_EQ(alert->title(), "提示");
      EXPECT_EQ(alert->message(), *c.notice);
      ui.advance(0.5);  // the presentation's animation
      ASSERT_TRUE(ui.answerAlert("OK"));
      ui.advance(1);
      EXPECT_FALSE(window->rootViewController()->presentedViewController());
    }
    // The server settled the order: the game hears it paid, once, and no checkout opens.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, 6);
    EXPECT_FALSE(tavik->checkout);
  }
}

// A web payment leaves the app (or cannot): the game hears which, once, as a failure, since the
// app never learns whether the browser's payment went through.
TEST_F(PayTest, WebPaymentOpensInTheBrowserOnlyWhenAskedAndTheGameHearsWhichOnce) {
  struct Case {
    const char* uow;
    const char* wpu;
    bool opened;
  };
  const Case cases[] = {
      {"1", "https://pay.example.com/o", true},
      {"0", "https://pay.example.com/o", false},
      {"1", "HTTPS://pay.example.com/o", true},
      {"1", "javascript:alert(1)", false},
      {"1", "file:///etc/passwd", false},
      {"1", "otherapp://pay", false},
      {"1", "https:", false},
  };
  loginWithRole();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uow) + " " + c.wpu);
    ui::Application::sharedApplication()->clearOpenedURLs();
    world.server.answerEnvelope("order", 0, "ok",
                                std::string(R"({"orderno":"O","sdk":{"uow":")") + c.uow +
                                    R"(","wpu":")" + c.wpu + R"("}})");
    results.clear();
    payAndWait(payment());
    ui.settle();
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs(),
              c.opened ? std::vector<std::string>{c.wpu} : std::vector<std::string>{});
    const char* message = c.opened ? "请在浏览器中完成支付" : "无法打开支付页面";
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, 7);
    EXPECT_EQ(results[0].result, Value(Dictionary{{"code", "21"}, {"message", message}}));
    EXPECT_EQ(ui.alertMessage(), c.opened ? "" : message) << "the player reads it too";
    if (!c.opened) {
      ASSERT_TRUE(ui.answerAlert("确定"));
    }
  }
  EXPECT_FALSE(tavik->checkout);
  EXPECT_TRUE(
      log.contains("not opened: a server address that is not http or https: otherapp://pay"));
}

// A refused or failed order request says why in an alert, and its tap gives the game the failure
// with the server's (or the request's) code and message, or a text of its own where there is none.
TEST_F(PayTest, RefusedOrdersAreReportedOnTheAlertsTap) {
  loginWithRole();
  struct Case {
    const char* name;
    Reply reply;
    long tag;
    std::string button;
    std::string code, message;  // of the pay failure
  };
  const Case cases[] = {
      {"30010", FakeGameServer::envelope(30010, "充值已关闭，请联系客服"), 30010,
       text("continue_the_game"), "30010", "充值已关闭，请联系客服"},
      {"30010 without message", Reply::json(R"({"errno":30010,"title":"关闭"})"), 30010,
       text("continue_the_game"), "30010", "充值关闭"},
      {"another code", FakeGameServer::envelope(30011, "x"), 30011, text("confirm"), "30011", "x"},
      {"another code without message", Reply::json(R"({"errno":40000,"errmsg":""})"), 40000,
       text("confirm"), "40000", "服务器错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.server.answer("order", c.reply);
    results.clear();
    payAndWait(payment());
    EXPECT_EQ(alertTag(), c.tag);
    EXPECT_EQ(ui.alertButtons(), std::vector<std::string>{c.button});
    EXPECT_EQ(ui.alertMessage(), c.message) << "the player reads what the game hears";
    EXPECT_TRUE(results.empty()) << "the game hears once the player has read it";
    ASSERT_TRUE(ui.answerAlert(c.button));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, 7);
    EXPECT_EQ(results[0].result, Value(Dictionary{{"code", c.code}, {"message", c.message}}));
  }
}

TEST_F(PayTest, ARefusalStillReachesTheGameAfterTheNextPaymentStarted) {
  loginWithRole();
  world.server.answer("order", FakeGameServer::envelope(30011, "first"));
  payAndWait(payment());
  ASSERT_EQ(ui.alertMessage(), "first");
  // The game asks again while the alert waits: the plugin lets go of the first order's handler.
  world.server.answer("order", FakeGameServer::envelope(0, "ok", R"({"orderno":"O-2"})"));
  results.clear();
  wrapper->doPay(payment());
  ASSERT_TRUE(waitFor([&] { return tavik->checkout.has_value(); }));
  ASSERT_TRUE(ui.answerAlert(text("confirm")));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, Value(Dictionary{{"code", "30011"}, {"message", "first"}}));
}

// The order request may have reached the server, which can settle the order itself (a free
// top-up), but its answer is lost or unreadable: the order ends as unknown, once and at once,
// with the checkout's text and code and no alert to answer, and it is never sent again.
class LostOrderAnswerTest : public PayTest {
 protected:
  LostOrderAnswerTest() { SRequest::setTimeoutIntervalForTesting(kTimeout); }
  ~LostOrderAnswerTest() override {
    SRequest::setTimeoutIntervalForTesting(0);
    // The status notice goes, so the next test starts without it.
    ui.advance(10);
  }

  // Pays, and expects the one unknown result, the notice that says so and nothing else.
  void expectUnknown(const Dictionary& pay) {
    const std::size_t before = results.size();
    const std::size_t sent = formsFor("order").size();
    payAndWait(pay);
    ui.settle();
    ASSERT_EQ(results.size(), before + 1) << ui.alertTitle() << " / " << ui.alertMessage();
    EXPECT_EQ(results.back().type, 7);
    EXPECT_EQ(results.back().result, Value(Dictionary{{"code", "21"}, {"message", kUnknown}}));
    EXPECT_FALSE(ui.alertView()) << "no refusal to answer";
    EXPECT_TRUE(SRQProgressHUD::isVisible());
    EXPECT_EQ(SRQProgressHUD::sharedView()->statusLabel()->text(), kUnknown);
    EXPECT_EQ(formsFor("order").size(), sent + 1);
    // Nothing follows: no free notice, no second result, no checkout, no order sent again.
    ui.advance(10);
    EXPECT_EQ(results.size(), before + 1);
    EXPECT_FALSE(ui.alertController());
    EXPECT_FALSE(tavik->checkout);
  }

  static constexpr double kTimeout = 3;
  const std::string kUnknown = SPayOrderHandler::kOutcomeUnknown;
};

TEST_F(LostOrderAnswerTest, EndsUnknownWithTheCheckoutsTextAndCode) {
  EXPECT_EQ(kUnknown, TQPayAPI::kOutcomeUnknown);
  const std::string freeOrder = R"({"orderno":"F-1","isFreePay":1,"freePayCount":2})";
  auto cut = [&](Reply::Close where) {
    Reply r = FakeGameServer::envelope(0, "ok", freeOrder);
    r.close = where;
    return r;
  };
  Reply slow = FakeGameServer::envelope(0, "ok", freeOrder);
  slow.delay = std::chrono::milliseconds(static_cast<long>(kTimeout * 10 * 1000));
  Reply errorEnvelope = FakeGameServer::envelope(0, "ok", freeOrder);
  errorEnvelope.status = 500;
  // A 3xx whose own body reads as the server's word, yes or no.
  auto redirectCarrying = [](int status, const std::string& location, Reply body) {
    body.status = status;
    return body.header("Location", location);
  };
  std::string refusedPort;
  {
    testkit::FakeServer gone;
    refusedPort = gone.url("/api/order");
  }
  // Another address whose readable refusal must not stand for the server that took the order.
  testkit::FakeServer closed;
  closed.route("*", "/api/order", FakeGameServer::envelope(30010, "充值关闭"));
  const std::pair<const char*, Reply> rows[] = {
      {"cut before the reply", cut(Reply::Close::BeforeHeaders)},
      {"cut in the middle of the reply", cut(Reply::Close::MidBody)},
      {"garbage", Reply::text(std::string("\x01\xff\xfe{", 4), "application/json")},
      {"an error page", FakeGameServer::badGateway()},
      {"an error status whose body reads as an order", errorEnvelope},
      {"slow past the time-out", slow},
      // JSON, but not the envelope: the server's word is not in it.
      {"an array", Reply::json("[]")},
      {"an object without its status", Reply::json("{}")},
      {"a free order without its status", Reply::json(std::string(R"({"data":)") + freeOrder + "}")},
      // A status that is not a whole number is no status, however an order reads beside it.
      {"an empty status", Reply::json(std::string(R"({"errno":"","data":)") + freeOrder + "}")},
      {"a bare minus for a status", Reply::json(std::string(R"({"errno":"-","data":)") + freeOrder + "}")},
      {"a fraction in text for a status", Reply::json(std::string(R"({"errno":"1.5","data":)") + freeOrder + "}")},
      {"a word for a status", Reply::json(std::string(R"({"errno":"abc","data":)") + freeOrder + "}")},
      {"false for a status", Reply::json(std::string(R"({"errno":false,"data":)") + freeOrder + "}")},
      {"null for a status", Reply::json(std::string(R"({"errno":null,"data":)") + freeOrder + "}")},
      // The server took the order; where its redirect leads cannot undo that.
      {"302 to a refused port", Reply::redirect(302, refusedPort)},
      {"307 to a refused port", Reply::redirect(307, refusedPort)},
      {"302 to an address that is not the web's", Reply::redirect(302, "otherapp://order")},
      {"307 to an address that is not the web's", Reply::redirect(307, "otherapp://order")},
      {"302 to an address that refuses", Reply::redirect(302, closed.url("/api/order"))},
      {"307 to an address that refuses", Reply::redirect(307, closed.url("/api/order"))},
      {"302 whose body reads as an order",
       redirectCarrying(302, closed.url("/api/order"),
                        FakeGameServer::envelope(0, "ok", freeOrder))},
      {"307 whose body reads as a refusal",
       redirectCarrying(307, closed.url("/api/order"),
                        FakeGameServer::envelope(30010, "充值关闭"))},
      // The server read the whole order, then answered in no HTTP.
      {"raw garbage", Reply::rawBytes("garbage")},
      {"a status line without a code", Reply::rawBytes("HTTP/1.1 OK\r\n\r\n")},
      {"an HTTP version it does not speak", Reply::rawBytes("HTTP/3.0 200 OK\r\n\r\n")},
  };
  loginWithRole();
  for (const auto& [name, reply] : rows) {
    SCOPED_TRACE(name);
    world.server.answer("order", reply);
    expectUnknown(payment());
  }
  EXPECT_EQ(closed.requestCount(), 0u) << "a 3xx to the order is not followed";
  // Nothing kept the orders for a resend: the network coming up sends none of them again.
  EXPECT_TRUE(SRequestCacheManager::getInstance()->tempRequestCaches().empty());
  EXPECT_TRUE(SRequestCacheManager::getInstance()->requestCaches().empty());
  const std::size_t sent = formsFor("order").size();
  world.setNetworkFlags(0);
  SRequestCacheManager::getInstance()->setup();
  world.setNetworkFlags(sc::kReachabilityFlagsReachable);
  ASSERT_TRUE(waitFor([] { return SRequestCacheManager::getInstance()->networkIsConnected(); }));
  ui.advance(1);
  EXPECT_EQ(formsFor("order").size(), sent);
}

// Two payments asked for at once, both answers lost: each order goes out once and ends once.
TEST_F(LostOrderAnswerTest, TwoPaymentsAtOnceEachSendTheirOrderOnce) {
  loginWithRole();
  results.clear();
  Reply closed;
  closed.close = Reply::Close::BeforeHeaders;
  world.server.answer("order", closed);
  wrapper->doPay(payment({{"extendInfo", "a"}}));
  wrapper->doPay(payment({{"extendInfo", "b"}}));
  ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
  ui.advance(10);
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results)
    EXPECT_EQ(r.result, Value(Dictionary{{"code", "21"}, {"message", kUnknown}}));
  std::vector<std::string> refs;
  for (const auto& form : formsFor("order")) refs.push_back(form.value("extinfo").value_or(""));
  std::sort(refs.begin(), refs.end());
  EXPECT_EQ(refs, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(ui.alertView());
}

// A request of which no byte left moved nothing: a refusal, said in the alert as before.
TEST_F(LostOrderAnswerTest, AnOrderThatNeverLeftStaysARefusalOnItsAlert) {
  loginWithRole();
  std::string closedBase;
  {
    testkit::FakeServer gone;
    closedBase = gone.url("/api/");
  }
  const std::pair<std::string, const char*> bases[] = {
      {closedBase, "-1004"},                 // a refused connection
      {"http://pay.invalid/api/", "-1003"},  // a name that does not resolve
      {"ftp://127.0.0.1/api/", "-1002"},     // an address that is not the web's
      {"http://224.0.0.1/api/", "-1009"},    // no network on the way
  };
  for (const auto& [base, code] : bases) {
    SCOPED_TRACE(base);
    results.clear();
    SDataCenter::getInstance()->setApiURL(0, base);
    payAndWait(payment());
    SDataCenter::getInstance()->setApiURL(0, world.server.apiBase());
    EXPECT_TRUE(formsFor("order").empty());
    EXPECT_TRUE(results.empty()) << "the game hears once the player has read it";
    EXPECT_EQ(ui.alertTitle(), text("hint"));
    const std::string message = ui.alertMessage();
    EXPECT_FALSE(message.empty());
    EXPECT_NE(message, kUnknown);
    EXPECT_TRUE(ui.answerAlert(text("confirm")));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type, 7);
    EXPECT_EQ(results[0].result, Value(Dictionary{{"code", code}, {"message", message}}));
    ui.advance(10);  // a notice left by a row gone wrong goes before the next
  }
}

}  // namespace
}  // namespace plugintest
