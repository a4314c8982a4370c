// The checkout against the fake platform server: opening, pay ways, currency payments, the
// WeChat page and its poll, the Paylane hand-off by both roads, the result notice and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQCouponsCell.h"
#include "platformsdk/core/TQCouponsVC.h"
#include "platformsdk/core/TQPayCell.h"
#include "platformsdk/core/TQPayOrder.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQPayVC.h"
#include "platformsdk/core/TQWebPayVC.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "testing/UiDriver.h"
#include "tests/platformsdk/core/checkout_screen.h"
#include "tests/platformsdk/core/platform_server_fixture.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

struct Outcome {
  std::string kind;  // "success" or "failed"
  std::string message, code, money;
};

// A provider that keeps the order and lets the test deliver its result by either road. With
// `wallet` it hands the order to a wallet app, as the real one does when the app is installed;
// with `ownPage` it shows a page of its own meanwhile. Told to end the payment, it counts that
// and, given `endAnswer`, answers the payment with it and closes its page.
class ProviderDouble : public PaylaneService {
 public:
  void payOrder(const Value& order, const std::string&, Callback callback) override {
    orders.push_back(order);
    pending = std::move(callback);
    if (!wallet) return;
    auto app = ui::Application::sharedApplication();
    app->installApp("walletdouble");
    app->openURL("walletdouble://pay");
  }
  bool showsOwnPage() const override { return ownPage; }
  void endPayment() override {
    ++ends;
    if (!endAnswer) return;
    ownPage = false;
    if (auto answer = std::exchange(pending, nullptr)) answer(*endAnswer);
  }
  std::vector<Value> orders;
  Callback pending;
  bool wallet = false;
  bool ownPage = false;
  int ends = 0;
  std::optional<Value> endAnswer;
};

Value result(const char* status) {
  return Value(ns::Dictionary{{"resultStatus", str(status)}, {"memo", str("m")}});
}

class CheckoutTest : public coretest::PlatformServerTest {
 protected:
  CheckoutTest() {
    TQPayVC::setCompanions({[this] { ++hides; }, [this] { ++shows; }});
    ui.showWindow();  // the game's, beneath the checkout
  }
  ~CheckoutTest() override {
    // A checkout left open keeps its window: close it as the user would.
    if (auto vc = checkout()) vc->popAction();
    ui.advance(1);
    TQPayVC::setCompanions({});
    TQPayPlug::setPaylaneService(nullptr);
  }

  void answerWays(ns::Array ways, ns::Dictionary extra = {}) {
    Value reply = FakePlatformServer::codeMsgData(1, str("ok"), Value(std::move(ways)));
    ns::Dictionary* d = reply.mutableDictionary();
    d->setObject("ttb", Value(12.0));
    d->setObject("djq", Value(3.0));
    d->setObject("discount", Value(0.9));
    d->setObject("billion", Value(false));
    d->setObject("b_discount", Value(0.8));
    d->setObject("coupon", Value(false));
    for (const auto& [k, v] : extra) d->setObject(k, v);
    server.answer("PayBillionv2/getPayWayios", reply);
  }
  static Value way(long z, const char* name, long c = 0) {
    return Value(ns::Dictionary{{"z", Value(z)}, {"b", str(name)}, {"c", Value(c)}});
  }

  // Until the server has the request that an action sent, and its blocks have run.
  void settleAfter(std::size_t before) {
    server.waitForRequests(before + 1, std::chrono::seconds(10));
    settle();
    ui.settle();
  }

  // The game asks for an order; its results go to `outcomes`.
  void ask(const std::string& money) {
    TQPayVC::loadToPayVCWithroleid(
        "role1", "srv2", money, "cp-9", "宝石", "60颗",
        [this](const std::string& m, const std::string& money) {
          outcomes.push_back({"success", m, "", money});
        },
        [this](const std::string& m, const std::string& code, const std::string& money) {
          outcomes.push_back({"failed", m, code, money});
        });
  }
  std::shared_ptr<TQPayVC> open(const std::string& money = "6.00") {
    std::size_t before = server.requestCount();
    ask(money);
    auto vc = checkout();
    if (vc) settleAfter(before);
    return vc;
  }
  std::size_t received(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.received()) n += r.path == path;
    return n;
  }
  static std::shared_ptr<TQPayVC> checkout() { return coretest::checkoutOnScreen(); }
  // A checkout whose Paylane payment the provider now holds.
  std::shared_ptr<TQPayVC> payByPaylane() {
    answerWays({way(5, "Paylane")});
    server.answer("PaylaneappBillion/apppay", FakePlatformServer::zbc(1, {{"c", str("sig")}}));
    auto vc = open();
    if (vc) pay(vc);
    return vc;
  }
  void pay(const std::shared_ptr<TQPayVC>& vc) {
    std::size_t before = server.requestCount();
    vc->doPay();
    settleAfter(before);
  }
  // The screen presented over the checkout (the navigation controller presents for its child).
  static ui::ViewControllerPtr presented(const std::shared_ptr<TQPayVC>& vc) {
    if (auto p = vc->presentedViewController()) return p;
    auto nav = vc->navigationController();
    return nav ? nav->presentedViewController() : nullptr;
  }
  Value sent(const std::string& path) {
    for (const auto& r : server.received())
      if (r.path == path) return r.parameters;
    return Value();
  }

  testkit::UiDriver ui;
  std::vector<Outcome> outcomes;
  int hides = 0, shows = 0;
};

TEST_F(CheckoutTest, RefusedAmountOpensNothingAndFailsTheOrderOnce) {
  struct Case {
    const char* money;
    const char* message;
  } cases[] = {{"6元", "金额格式异常"},
               {"", "金额格式异常"},
               // Its coins would not fit the figures the checkout shows and sends.
               {"300000000.00", "订单金额过大"},
               {"214748364", "订单金额过大"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.money);
    outcomes.clear();
    EXPECT_EQ(open(c.money), nullptr);
    EXPECT_EQ(ui.toastText(), c.message);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, "failed");
    EXPECT_EQ(outcomes[0].message, c.message);
    EXPECT_EQ(outcomes[0].money, c.money);
    ui.advance(3);  // the toast goes
  }
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(server.requestCount(), 0u) << "nothing is sent";
  // The largest amounts whose coins still fit open as usual.
  answerWays({way(1, "平台币")}, {{"discount", Value(1.0)}});
  auto vc = open("214748352");
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->realMoneyL->text(), "2147483520平台币");
}

TEST_F(CheckoutTest, CoinPaymentSendsCoinsAndClosesWithTheOrderAmount) {
  answerWays({way(1, "平台币"), way(6, "微信")});
  server.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}));
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(vc->payStyle, 1u);
  EXPECT_EQ(vc->realMoneyL->text(), "54平台币");
  EXPECT_EQ(vc->discountL->text(), "（9.0折）");
  EXPECT_EQ(vc->moneyL->text(), "60平台币");

  pay(vc);
  Value p = sent("TtbpayBillion/ttbnew");
  EXPECT_EQ(p["p"], str("60.00"));
  EXPECT_EQ(p["b"], str("54"));
  EXPECT_EQ(p["xx"], str("0.90"));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "success");
  EXPECT_EQ(outcomes[0].money, "6.00");
  ui.advance(0.5);
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(checkout(), nullptr);
}

// A refused payment is shown and the checkout stays for another try; the game hears once, when
// the order ends: paid, or closed with the last failure the player met.
TEST_F(CheckoutTest, RefusedPaymentsAreShownAndTheOrderEndsOnce) {
  answerWays({way(4, "代金券"), way(8, "钱包"), way(1, "平台币")});
  server.answer("TtbpayBillion/djqpay",
                FakePlatformServer::zbc(str("3"), {{"c", str("代金券不足")}}));
  server.answer("TtbpayBillionv2/wallet", FakePlatformServer::zbc(0, {{"c", str("钱包不足")}}));
  server.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}));
  for (bool paidAtLast : {false, true}) {
    SCOPED_TRACE(paidAtLast ? "then paid with coins" : "then closed");
    outcomes.clear();
    auto vc = open("5.01");
    ASSERT_NE(vc, nullptr);
    vc->discount = 1;
    vc->setPayViewWithPayStyle(4, false);
    EXPECT_EQ(vc->realMoneyL->text(), "6元");
    pay(vc);
    EXPECT_EQ(sent("TtbpayBillion/djqpay")["b"], str("6"));
    EXPECT_EQ(ui.toastText(), "代金券不足");
    vc->setPayViewWithPayStyle(8, false);
    pay(vc);
    EXPECT_EQ(ui.toastText(), "钱包不足");
    EXPECT_TRUE(vc->payBtn->isEnabled());
    EXPECT_EQ(checkout(), vc);
    EXPECT_TRUE(outcomes.empty()) << "the order is still open";
    if (paidAtLast) {
      vc->setPayViewWithPayStyle(1, false);
      pay(vc);
    } else {
      vc->popAction();
    }
    ui.advance(0.5);
    ASSERT_EQ(outcomes.size(), 1u);
    const Outcome expected = paidAtLast ? Outcome{"success", "支付完成", "", "5.01"}
                                        : Outcome{"failed", "钱包不足", "3", "5.01"};
    EXPECT_EQ(outcomes[0].kind, expected.kind);
    EXPECT_EQ(outcomes[0].message, expected.message);
    EXPECT_EQ(outcomes[0].code, expected.code);
    EXPECT_EQ(outcomes[0].money, expected.money);
    EXPECT_EQ(checkout(), nullptr);
    ui.advance(3);  // the toasts go
  }
}

// A refusal carries a refusal's code whatever status the server wrote: one that reads as the
// unknown outcome's code still ends the order as the refusal the player saw.
TEST_F(CheckoutTest, ARefusalsCodeIsNeverTheUnknownOutcomesCode) {
  answerWays({way(1, "平台币")});
  server.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(str(TQPayVC::kUnknownCode),
                                                                {{"c", str("平台币不足")}}));
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  pay(vc);
  EXPECT_EQ(ui.toastText(), "平台币不足");
  EXPECT_TRUE(vc->payBtn->isEnabled()) << "another try is fine";
  vc->popAction();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "failed");
  EXPECT_EQ(outcomes[0].message, "平台币不足");
  EXPECT_NE(outcomes[0].code, TQPayVC::kUnknownCode);
}

TEST_F(CheckoutTest, WrongTypesInThePayWayReplyCountAsAbsent) {
  Value reply = FakePlatformServer::codeMsgData(1, str("ok"), Value(ns::Dictionary{}));
  server.answer("PayBillionv2/getPayWayios", reply);
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  EXPECT_TRUE(vc->dataSource.empty());
  answerWays({Value(ns::Array{}), way(1, "平台币")},
             {{"discount", Value(ns::Array{})}, {"billion", Value(ns::Dictionary{})}});
  std::size_t before = server.requestCount();
  vc->loadData();
  settleAfter(before);
  EXPECT_EQ(vc->dataSource.size(), 2u);
  EXPECT_EQ(vc->discount, 1) << "a discount that is not a number is no discount";
  vc->doPay();  // the first entry has no code: nothing happens
  EXPECT_TRUE(vc->payBtn->isEnabled());
}

TEST_F(CheckoutTest, SubsidyExcludingCouponsDropsTheChosenCoupon) {
  answerWays({way(6, "微信", 1)}, {{"billion", Value(true)}});
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  EXPECT_TRUE(vc->billionBtn->isSelected());
  EXPECT_FALSE(vc->billionBtn->isHidden());
  EXPECT_EQ(vc->billionShowL->text(), "优惠20%");
  EXPECT_EQ(vc->order()->realMoney, "4.8");
  EXPECT_EQ(vc->couponBtn->currentTitle(), std::optional<std::string>("不可使用"));
  vc->doBillionBtnClick();  // off
  EXPECT_EQ(vc->couponBtn->currentTitle(), std::optional<std::string>("选择抵扣券"));
  EXPECT_EQ(vc->order()->realMoney, "5.4");
}

// The subsidy flag the server receives follows the subsidy button, for every way that sends it.
TEST_F(CheckoutTest, EveryPayWaySendsTheSubsidyFlagAsChosen) {
  const struct {
    long z;
    const char* path;
  } ways[] = {{1, "TtbpayBillion/ttbnew"},          {4, "TtbpayBillion/djqpay"},
              {10, "TtbpayBillion/starcoinpay"},    {5, "PaylaneappBillion/apppay"},
              {31, "PaylaneappotherBillion/apppay"}, {6, "Wxh5Billion/h5pay"},
              {32, "Wxh5otherBillion/h5pay"}};
  for (const auto& w : ways) {
    for (bool subsidy : {true, false}) {
      SCOPED_TRACE(std::string(w.path) + (subsidy ? ", subsidy on" : ", subsidy off"));
      server.answer(w.path, FakePlatformServer::zbc(0, {{"c", str("拒绝")}}));
      answerWays({way(w.z, "支付", 1)}, {{"billion", Value(subsidy)}});
      auto vc = open();
      ASSERT_NE(vc, nullptr);
      ASSERT_EQ(vc->billionBtn->isSelected(), subsidy);
      server.clearLog();
      pay(vc);
      const Value sb = sent(w.path)["sb"];
      EXPECT_EQ(sb.asString() ? *sb.asString() : "(none)", subsidy ? "1" : "0");
      if (auto still = checkout()) still->popAction();
      ui.advance(1);
    }
  }
}

TEST_F(CheckoutTest, WeChatPollStopsOnAPaidAnswerAndTheNoticeReportsIt) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  answerWays({way(6, "微信")});
  server.answer("Wxh5Billion/h5pay",
                FakePlatformServer::codeMsgData(1, str("ok"), str("http://127.0.0.1:1/支付")));
  server.answerSequence("Pay/getUserSuccess", {server.scrambledReply(FakePlatformServer::zbc(0)),
                                               server.scrambledReply(FakePlatformServer::zbc(1))});
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  pay(vc);
  auto page =
      std::dynamic_pointer_cast<TQWebPayVC>(vc->navigationController()->topViewController());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pageRequest().valueForHTTPHeaderField("Referer"),
            std::optional<std::string>(TQApi::refererScheme()));
  EXPECT_NE(page->pageRequest().URL()->absoluteString().find("%E6%94%AF"), std::string::npos);

  app->resignActive();  // to WeChat, and back
  app->becomeActive();
  settle();
  ui.settle();
  ASSERT_NE(vc->noticeView()->superview(), nullptr);
  // The notice sits on the checkout's own window, above the game.
  EXPECT_EQ(vc->coverView()->superview(), vc->keyWindow);
  EXPECT_EQ(vc->noticeView()->statusL.lock()->text(), "支付中...");
  ui.advance(2);
  settle();
  ui.advance(2);
  settle();
  EXPECT_EQ(vc->noticeView()->payStatus, "支付成功");
  EXPECT_EQ(vc->timer(), nullptr);
  std::size_t polls = 0;
  for (const auto& r : server.received()) polls += r.path == "Pay/getUserSuccess";
  EXPECT_EQ(polls, 2u);

  vc->noticeView()->doCancel();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "success");
  EXPECT_EQ(outcomes[0].message, "支付成功");
  EXPECT_EQ(outcomes[0].money, "6.00");
}

// After the player came back from WeChat only a poll that says paid pays the order. A tap on
// either button of the notice before that, or a poll run whose 31 requests all end without it,
// ends the order once as unknown, never as a failure that would invite paying it again, and
// polls no more. A redirect is no poll's answer, and is not followed to an address that says
// paid. A player who closed the page without going to WeChat handed nothing over: a cancel, and
// the checkout stays for another try.
TEST_F(CheckoutTest, WeChatIsPaidOnlyWhenAPollSaysSo) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  const testkit::Reply notYet = server.scrambledReply(FakePlatformServer::zbc(0));
  const testkit::Reply paid = server.scrambledReply(FakePlatformServer::zbc(1));
  const testkit::Reply error500 = testkit::Reply::text("internal error", "text/plain", 500);
  testkit::FakeServer paidElsewhere;
  paidElsewhere.route("*", "/paid", paid);
  enum class End { Back, Apply, PollGivesUp, CheckoutCloses, PageBack };
  struct Case {
    const char* name;
    testkit::Reply poll;  // every poll's answer
    bool held;            // the first poll's answer comes after the player's move
    End end;
    std::size_t polls;  // requests in all
  };
  const Case cases[] = {
      {"not yet, then 返回游戏", notYet, false, End::Back, 1},
      {"HTTP 500, then 领取返利", error500, false, End::Apply, 1},
      {"paid, late, after 返回游戏", paid, true, End::Back, 1},
      {"not yet until the poll gives up", notYet, false, End::PollGivesUp, 31},
      {"HTTP 500 saying paid until the poll gives up",
       server.scrambledReply(FakePlatformServer::zbc(1), 500), false, End::PollGivesUp, 31},
      {"the checkout closes while it polls", notYet, false, End::CheckoutCloses, 1},
      {"never left for WeChat", paid, false, End::PageBack, 0},
      {"302 to an address that says paid, until the poll gives up",
       testkit::Reply::redirect(302, paidElsewhere.url("/paid")), false, End::PollGivesUp, 31},
      {"307 to an address that says paid, then 返回游戏",
       testkit::Reply::redirect(307, paidElsewhere.url("/paid")), false, End::Back, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    answerWays({way(6, "微信")});
    server.answer("Wxh5Billion/h5pay",
                  FakePlatformServer::codeMsgData(1, str("ok"), str("http://127.0.0.1:1/p")));
    std::promise<void> release;
    testkit::Reply poll = c.poll;
    if (c.held) {
      poll.chunkSize = std::max<std::size_t>(poll.body.size() / 2, 1);
      poll.beforeChunk = [answer = release.get_future().share()](std::size_t) {
        answer.wait_for(std::chrono::seconds(60));
        return true;
      };
    }
    server.answerRaw("Pay/getUserSuccess", poll);
    const std::size_t polled = received("Pay/getUserSuccess");
    auto vc = open();
    ASSERT_NE(vc, nullptr);
    pay(vc);
    auto page =
        std::dynamic_pointer_cast<TQWebPayVC>(vc->navigationController()->topViewController());
    ASSERT_NE(page, nullptr);
    if (c.end == End::PageBack) {
      page->popAction();  // its back button
      ui.advance(0.5);
      settle();
      EXPECT_EQ(ui.toastText(), "取消充值");
      EXPECT_EQ(vc->noticeView()->superview(), nullptr);
      EXPECT_TRUE(outcomes.empty()) << "the player may try again";
      EXPECT_TRUE(vc->payBtn->isEnabled());
      vc->popAction();
    } else {
      const std::size_t before = server.requestCount();
      app->resignActive();  // to WeChat, and back
      app->becomeActive();
      ns::RunLoop::main()->runUntilIdle();
      ASSERT_TRUE(server.waitForRequests(before + 1, std::chrono::seconds(10)));
      if (!c.held) settle();
      EXPECT_EQ(vc->noticeView()->statusL.lock()->text(), "支付中...");
      EXPECT_TRUE(outcomes.empty());
      switch (c.end) {
        case End::Back:
          ASSERT_TRUE(ui.tap(vc->noticeView()->cancelBtn.lock()));
          break;
        case End::Apply:
          ASSERT_TRUE(ui.tap(vc->noticeView()->goBtn.lock()));
          break;
        case End::PollGivesUp:
          for (int tick = 0; tick < 31; ++tick) {
            EXPECT_TRUE(outcomes.empty()) << "not before the run ends";
            ui.advance(2);
            settle();
          }
          break;
        default:
          vc->popAction();
          break;
      }
      release.set_value();
      settle();
      EXPECT_EQ(ui.toastText(), TQPayVC::kUnknown);
    }
    for (int tick = 0; tick < 3; ++tick) {  // nothing polls on
      ui.advance(2);
      settle();
    }
    EXPECT_EQ(received("Pay/getUserSuccess"), polled + c.polls);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, "failed");
    EXPECT_EQ(outcomes[0].money, "6.00");
    if (c.end == End::PageBack) {
      EXPECT_EQ(outcomes[0].message, TQPayVC::kCancelled);
      EXPECT_EQ(outcomes[0].code, TQPayVC::kCancelCode);
    } else {
      EXPECT_EQ(outcomes[0].message, TQPayVC::kUnknown);
      EXPECT_EQ(outcomes[0].code, TQPayVC::kUnknownCode);
    }
    EXPECT_EQ(checkout(), nullptr);
    EXPECT_EQ(TQPayOrder::busy(), nullptr);
    EXPECT_EQ(paidElsewhere.requestCount(), 0u) << "a 3xx to the poll is not followed";
    ui.advance(3);
  }
}

// A poll run gives up only once its last answer is in: a "paid" that comes after the run's last
// tick still pays the order.
TEST_F(CheckoutTest, AWeChatPollRunWaitsForItsLastAnswer) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  answerWays({way(6, "微信")});
  server.answer("Wxh5Billion/h5pay",
                FakePlatformServer::codeMsgData(1, str("ok"), str("http://127.0.0.1:1/p")));
  std::promise<void> release;
  testkit::Reply last = server.scrambledReply(FakePlatformServer::zbc(1));
  last.chunkSize = std::max<std::size_t>(last.body.size() / 2, 1);
  last.beforeChunk = [answer = release.get_future().share()](std::size_t) {
    answer.wait_for(std::chrono::seconds(60));
    return true;
  };
  std::vector<testkit::Reply> polls(30, server.scrambledReply(FakePlatformServer::zbc(0)));
  polls.push_back(last);
  server.answerSequence("Pay/getUserSuccess", polls);
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  pay(vc);
  const std::size_t before = server.requestCount();
  app->resignActive();  // to WeChat, and back
  app->becomeActive();
  ns::RunLoop::main()->runUntilIdle();
  ASSERT_TRUE(server.waitForRequests(before + 1, std::chrono::seconds(10)));
  settle();
  for (int tick = 1; tick < 30; ++tick) {
    ui.advance(2);
    settle();
  }
  ui.advance(2);  // the run's last request, whose answer is held
  ASSERT_TRUE(server.waitForRequests(before + 31, std::chrono::seconds(10)));
  ns::RunLoop::main()->runUntilIdle();
  ui.advance(2);  // the run has sent all it sends
  ui.advance(2);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_EQ(vc->noticeView()->statusL.lock()->text(), "支付中...");
  release.set_value();
  settle();
  EXPECT_EQ(vc->noticeView()->payStatus, "支付成功");
  ASSERT_TRUE(ui.tap(vc->noticeView()->cancelBtn.lock()));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "success");
  EXPECT_EQ(received("Pay/getUserSuccess"), 31u);
}

TEST_F(CheckoutTest, PaylaneResultReachesTheScreenOnceByEitherRoad) {
  for (bool returnUrl : {false, true}) {
    SCOPED_TRACE(returnUrl ? "safepay return" : "completion block");
    outcomes.clear();
    auto provider = std::make_shared<ProviderDouble>();
    TQPayPlug::setPaylaneService(provider);
    answerWays({way(5, "Paylane")});
    server.answer("PaylaneappBillion/apppay", FakePlatformServer::zbc(1, {{"c", str("sig")}}));
    auto vc = open();
    ASSERT_NE(vc, nullptr);
    pay(vc);
    ASSERT_EQ(provider->orders.size(), 1u);
    EXPECT_EQ(provider->orders[0], str("sig"));
    if (returnUrl)
      TQPayPlug::sharedInstance()->setPaylaneResultDic(result("9000"));
    else
      provider->pending(result("9000"));
    // A late second delivery changes nothing.
    TQPayPlug::sharedInstance()->setPaylaneResultDic(result("6001"));
    EXPECT_EQ(vc->noticeView()->payStatus, "充值成功");
    EXPECT_EQ(vc->coverView()->superview(), vc->keyWindow);
    EXPECT_TRUE(outcomes.empty());
    vc->noticeView()->doCancel();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, "success");
    EXPECT_EQ(outcomes[0].message, "充值成功");
    ui.advance(0.5);
  }
}

TEST_F(CheckoutTest, ProviderOrderRefusedOrSettledWithoutProvider) {
  answerWays({way(5, "Paylane")});
  server.answerSequence(
      "PaylaneappBillion/apppay",
      {server.scrambledReply(FakePlatformServer::zbc(0, {{"b", str("下单失败")}})),
       server.scrambledReply(FakePlatformServer::zbc(11, {{"b", str("已付")}}))});
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  pay(vc);
  EXPECT_EQ(ui.toastText(), "下单失败");
  EXPECT_TRUE(outcomes.empty()) << "the player may try again";
  pay(vc);
  EXPECT_EQ(vc->noticeView()->payStatus, "支付成功");
  vc->noticeView()->doGo();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "success");
}

TEST_F(CheckoutTest, ProviderOrderRefusedThenClosedEndsWithTheCheckoutsFailure) {
  answerWays({way(5, "Paylane")});
  server.answer("PaylaneappBillion/apppay", FakePlatformServer::zbc(0, {{"b", str("下单失败")}}));
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  pay(vc);
  vc->popAction();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "failed");
  EXPECT_EQ(outcomes[0].message, "无法通知服务器");
  EXPECT_EQ(outcomes[0].code, "3");
}

TEST_F(CheckoutTest, BackWithNothingPaidEndsTheOrderAsACancel) {
  answerWays({way(1, "平台币")});
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  vc->popAction();
  ui.advance(0.5);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "failed");
  EXPECT_EQ(outcomes[0].message, "取消充值");
  EXPECT_EQ(outcomes[0].code, "6001");
  EXPECT_EQ(outcomes[0].money, "6.00");
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(checkout(), nullptr);
  EXPECT_TRUE(vc->order()->realMoney.empty());
  EXPECT_EQ(TQPayOrder::busy(), nullptr) << "the next order may open";
}

TEST_F(CheckoutTest, MissingDiscountsMeanNoneAndAnUnofferedSubsidyIsHiddenAndInert) {
  // The first way supports the subsidy, but the server does not offer it.
  Value reply =
      FakePlatformServer::codeMsgData(1, str("ok"), Value(ns::Array{way(1, "平台币", 1)}));
  reply.mutableDictionary()->setObject("ttb", Value(100.0));
  reply.mutableDictionary()->setObject("billion", Value(false));
  server.answer("PayBillionv2/getPayWayios", reply);
  server.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}));
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  EXPECT_EQ(vc->discount, 1);
  EXPECT_EQ(vc->billionDiscount, 1);
  EXPECT_EQ(vc->realMoneyL->text(), "60平台币");
  EXPECT_EQ(vc->discountL->text(), "");
  EXPECT_TRUE(vc->billionBtn->isHidden());
  EXPECT_TRUE(vc->billionShowL->isHidden());
  vc->doBillionBtnClick();
  EXPECT_FALSE(vc->billionBtn->isSelected());
  EXPECT_EQ(vc->realMoneyL->text(), "60平台币");
  pay(vc);
  Value p = sent("TtbpayBillion/ttbnew");
  EXPECT_EQ(p["sb"], str("0"));
  EXPECT_EQ(p["b"], str("60"));
  EXPECT_EQ(p["xx"], str("1.00"));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, "success");
}

TEST_F(CheckoutTest, ASecondOrderIsRefusedWhileOneIsOpenOrStillPaying) {
  answerWays({way(1, "平台币")});
  server.answer("TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}));
  auto first = open("6.00");
  ASSERT_NE(first, nullptr);
  ask("12.00");  // while the first shows
  EXPECT_EQ(ui.toastText(), "上一笔订单尚未完成");
  first->doPay();
  first->popAction();  // Back while its order is out
  ask("18.00");
  ASSERT_EQ(outcomes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(outcomes[i].kind, "failed");
    EXPECT_EQ(outcomes[i].message, "上一笔订单尚未完成");
    EXPECT_EQ(outcomes[i].money, i == 0 ? "12.00" : "18.00");
  }
  settleAfter(1);
  ui.advance(1);
  // The first order was paid once, at its own amount, and heard of it once.
  EXPECT_EQ(received("TtbpayBillion/ttbnew"), 1u);
  EXPECT_EQ(sent("TtbpayBillion/ttbnew")["p"], str("60.00"));
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[2].kind, "success");
  EXPECT_EQ(outcomes[2].money, "6.00");
  // Once it has its answer, the next order opens.
  auto next = open("24.00");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->order()->money, "24.00");
}

TEST_F(CheckoutTest, BackWhileAPaymentIsOutStillReportsItsAnswerOnce) {
  auto provider = std::make_shared<ProviderDouble>();
  TQPayPlug::setPaylaneService(provider);
  struct Case {
    const char* name;
    long way;
    const char* path;
    Value reply;
    const char* providerStatus;  // Back after the hand-off, then the provider answers this
    const char* kind;
    const char* message;
    const char* code;
    bool toast;
  };
  const Value signedOrder = FakePlatformServer::zbc(1, {{"c", str("sig")}});
  const Case cases[] = {
      {"coin order paid", 1, "TtbpayBillion/ttbnew",
       FakePlatformServer::zbc(1, {{"c", str("支付完成")}}), nullptr, "success", "支付完成", "",
       false},
      {"coin order refused", 1, "TtbpayBillion/ttbnew",
       FakePlatformServer::zbc(0, {{"c", str("平台币不足")}}), nullptr, "failed", "平台币不足",
       "0", true},
      {"wallet order paid", 8, "TtbpayBillionv2/wallet",
       FakePlatformServer::zbc(1, {{"c", str("支付完成")}}), nullptr, "success", "支付完成", "",
       false},
      // The player left before the order came back: it never reaches the provider.
      {"Paylane order made", 5, "PaylaneappBillion/apppay", signedOrder, nullptr, "failed",
       "取消充值", "6001", true},
      {"Paylane order settled", 5, "PaylaneappBillion/apppay", FakePlatformServer::zbc(11),
       nullptr, "success", "支付成功", "", false},
      {"WeChat order made", 6, "Wxh5Billion/h5pay",
       FakePlatformServer::codeMsgData(1, str("ok"), str("http://127.0.0.1:1/p")), nullptr,
       "failed", "取消充值", "6001", true},
      {"Paylane paid at the provider", 5, "PaylaneappBillion/apppay", signedOrder, "9000",
       "success", "充值成功", "", false},
      {"Paylane failed at the provider", 5, "PaylaneappBillion/apppay", signedOrder, "4000",
       "failed", "充值失败", "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    provider->orders.clear();
    answerWays({way(c.way, "way")});
    server.answer(c.path, c.reply);
    std::size_t sentBefore = received(c.path);
    auto vc = open();
    ASSERT_NE(vc, nullptr);
    std::size_t before = server.requestCount();
    if (c.providerStatus) {
      pay(vc);
      ASSERT_EQ(provider->orders.size(), 1u);
      vc->popAction();
      provider->pending(result(c.providerStatus));
    } else {
      vc->doPay();
      vc->popAction();  // before the reply
      settleAfter(before);
      EXPECT_TRUE(provider->orders.empty());
    }
    EXPECT_EQ(ui.toastText(), c.toast ? c.message : "");
    // A late second delivery changes nothing.
    if (provider->pending) provider->pending(result("9000"));
    ui.advance(3);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, c.kind);
    EXPECT_EQ(outcomes[0].message, c.message);
    EXPECT_EQ(outcomes[0].code, c.code);
    EXPECT_EQ(outcomes[0].money, "6.00");
    EXPECT_EQ(received(c.path), sentBefore + 1) << "the order went once";
    EXPECT_EQ(checkout(), nullptr);
    EXPECT_EQ(TQPayOrder::busy(), nullptr);
    provider->pending = nullptr;
  }
}

// Without a readable answer after the server may have charged, a payment's outcome is unknown:
// the order ends with that once, the checkout closes, and the game order is charged once, though
// the player taps 立即支付 twice as fast as possible. The same for the provider orders, which the
// server may have settled itself (11). The provider's own unknown ends alike.
TEST_F(CheckoutTest, APaymentWithoutAReadableAnswerEndsAsUnknownAndIsNeverSentAgain) {
  testkit::Reply garbage = testkit::Reply::text("<html>oops</html>", "text/html");
  testkit::Reply error500 = testkit::Reply::text("internal error", "text/plain", 500);
  struct Way {
    long code;
    const char* path;
    Value paid;     // the reply that says the server took the money
    Value refused;  // one that says no
  };
  const Value noCoins = FakePlatformServer::zbc(0, {{"c", str("余额不足")}});
  const Way ways[] = {
      {1, "TtbpayBillion/ttbnew", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}), noCoins},
      {4, "TtbpayBillion/djqpay", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}), noCoins},
      {10, "TtbpayBillion/starcoinpay", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}),
       noCoins},
      {8, "TtbpayBillionv2/wallet", FakePlatformServer::zbc(1, {{"c", str("支付完成")}}), noCoins},
      {5, "PaylaneappBillion/apppay", FakePlatformServer::zbc(11, {{"b", str("已支付")}}),
       FakePlatformServer::zbc(0, {{"b", str("下单失败")}})},
      {31, "PaylaneappotherBillion/apppay", FakePlatformServer::zbc(11),
       FakePlatformServer::zbc(0, {{"b", str("下单失败")}})},
      {6, "Wxh5Billion/h5pay", FakePlatformServer::codeMsgData(11, str("已支付")),
       FakePlatformServer::codeMsgData(0, str("下单失败"))},
      {32, "Wxh5otherBillion/h5pay", FakePlatformServer::codeMsgData(11, str("已支付")),
       FakePlatformServer::codeMsgData(0, str("下单失败"))},
  };
  std::string refusedPort;
  {
    testkit::FakeServer gone;
    refusedPort = gone.url("/pay");
  }
  for (const Way& w : ways) {
    testkit::Reply cut = server.scrambledReply(w.paid);
    cut.close = testkit::Reply::Close::MidBody;
    // Another address, whose readable refusal must not stand for the server that charged.
    testkit::FakeServer refuser;
    refuser.route("*", "/pay", server.scrambledReply(w.refused));
    // An error status is no server's word, whatever its body says; a redirect is not followed,
    // so neither where it leads nor that address failing undoes what the server did; a reply that
    // is not HTTP after the server read the whole request says nothing either.
    const std::pair<const char*, testkit::Reply> faults[] = {
        {"cut after paid", cut},
        {"HTTP 500", error500},
        {"garbage", garbage},
        {"HTTP 404 saying no", server.scrambledReply(w.refused, 404)},
        {"302 to a refused port", testkit::Reply::redirect(302, refusedPort)},
        {"307 to a refused port", testkit::Reply::redirect(307, refusedPort)},
        {"302 to an address that is not the web's",
         testkit::Reply::redirect(302, "otherapp://pay")},
        {"307 to an address that is not the web's",
         testkit::Reply::redirect(307, "otherapp://pay")},
        {"302 to an address that refuses", testkit::Reply::redirect(302, refuser.url("/pay"))},
        {"307 to an address that refuses", testkit::Reply::redirect(307, refuser.url("/pay"))},
        {"raw garbage", testkit::Reply::rawBytes("garbage")},
        {"a status line without a code", testkit::Reply::rawBytes("HTTP/1.1 OK\r\n\r\n")},
        {"an HTTP version it does not speak", testkit::Reply::rawBytes("HTTP/3.0 200 OK\r\n\r\n")}};
    const long code = w.code;
    const std::string path = w.path;
    for (const auto& [fault, reply] : faults) {
      SCOPED_TRACE(path + ", " + fault);
      outcomes.clear();
      answerWays({way(code, "way")});
      if (std::string(fault) == "cut after paid")
        server.answerRaw(path, reply);  // the reply says paid: the server charged
      else
        server.chargeThen(path, reply);
      const std::size_t sent = received(path), charged = server.charges("cp-9");
      auto vc = open();
      ASSERT_NE(vc, nullptr);
      ui.advance(1);  // the loading HUD has gone
      const std::size_t before = server.requestCount();
      ASSERT_TRUE(ui.tap(vc->payBtn)) << ui.describe();
      ui.tap(vc->payBtn);
      settleAfter(before);
      ui.tap(vc->payBtn);
      ui.advance(0.5);
      settle();
      EXPECT_EQ(ui.toastText(), TQPayVC::kUnknown);
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].kind, "failed");
      EXPECT_EQ(outcomes[0].message, TQPayVC::kUnknown);
      EXPECT_EQ(outcomes[0].code, TQPayVC::kUnknownCode);
      EXPECT_EQ(outcomes[0].money, "6.00");
      EXPECT_EQ(checkout(), nullptr) << "closed: the order is not offered again";
      EXPECT_EQ(received(path), sent + 1);
      EXPECT_EQ(server.charges("cp-9"), charged + 1);
      EXPECT_EQ(TQPayOrder::busy(), nullptr) << "the next order may open";
      EXPECT_EQ(refuser.requestCount(), 0u) << "a 3xx to a payment is not followed";
      ui.advance(3);  // the toast goes
    }
  }

  auto provider = std::make_shared<ProviderDouble>();
  TQPayPlug::setPaylaneService(provider);
  const Value unknown(ns::Dictionary{{"resultStatus", str("9000")}, {"outcome", str("unknown")}});
  for (bool back : {false, true}) {
    SCOPED_TRACE(back ? "the provider cannot tell, after Back" : "the provider cannot tell");
    outcomes.clear();
    auto vc = payByPaylane();
    ASSERT_NE(vc, nullptr);
    ASSERT_TRUE(provider->pending);
    if (back) vc->popAction();
    provider->pending(unknown);
    provider->pending(result("9000"));  // a late second delivery changes nothing
    ui.advance(0.5);
    EXPECT_EQ(vc->noticeView()->superview(), nullptr) << "no notice to tap for a success";
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].message, TQPayVC::kUnknown);
    EXPECT_EQ(outcomes[0].code, TQPayVC::kUnknownCode);
    EXPECT_EQ(checkout(), nullptr);
    ui.advance(3);
    provider->pending = nullptr;
  }
}

TEST_F(CheckoutTest, AWalletThatNeverAnswersEndsAsUnknownOnceThePlayerIsBack) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  auto provider = std::make_shared<ProviderDouble>();
  TQPayPlug::setPaylaneService(provider);
  struct Case {
    const char* name;
    bool wallet;   // the provider handed the order to a wallet app
    bool leaves;   // the app left and came back
    bool back;     // the player closed the checkout first
    bool unknown;  // the payment's outcome is unknown after the grace period
  } cases[] = {
      {"left for the wallet and came back", true, true, false, true},
      {"closed the checkout, left and came back", true, true, true, true},
      {"the provider's own page in the app", false, true, false, false},
      {"still in the wallet", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    provider->wallet = c.wallet;
    auto vc = payByPaylane();
    ASSERT_NE(vc, nullptr);
    ASSERT_TRUE(provider->pending);
    if (c.back) vc->popAction();
    if (c.leaves) {
      app->resignActive();
      app->becomeActive();
    }
    ui.advance(TQPayOrder::kProviderGrace - 0.5);
    EXPECT_TRUE(outcomes.empty()) << "not before the grace period ends";
    ui.advance(1);
    if (c.unknown) {
      // The wallet may have paid: the order ends as unknown at once and the checkout closes.
      EXPECT_EQ(ui.toastText(), TQPayVC::kUnknown);
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].kind, "failed");
      EXPECT_EQ(outcomes[0].message, TQPayVC::kUnknown);
      EXPECT_EQ(outcomes[0].code, TQPayVC::kUnknownCode);
      ui.advance(0.5);
      EXPECT_EQ(checkout(), nullptr);
      // The wallet's late answer is logged with the order and never becomes a second result.
      ns::LogCapture log;
      provider->pending(result("9000"));
      ui.advance(1);
      EXPECT_TRUE(log.contains("cp-9")) << ::testing::PrintToString(log.lines());
      EXPECT_EQ(vc->noticeView()->superview(), nullptr);
      EXPECT_EQ(outcomes.size(), 1u);
    } else {
      EXPECT_TRUE(outcomes.empty());
      EXPECT_FALSE(vc->payBtn->isEnabled());
      provider->pending(result("9000"));
      ASSERT_NE(vc->noticeView()->superview(), nullptr);
      vc->noticeView()->doCancel();
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].kind, "success");
    }
    ui.advance(3);
    EXPECT_EQ(checkout(), nullptr);
    provider->pending = nullptr;
  }
}

// The wallet's grace counts only while the player is in the app: a second trip to the wallet
// stops it, the next return starts it afresh, and a 9000 before it runs out is paid. While the
// provider shows a page of its own, the wait never runs out: that page ends the payment; should it
// go without ending it (its page had handed the order to the wallet), the grace runs from then.
TEST_F(CheckoutTest, TheWalletGraceCountsOnlyWhileThePlayerIsInTheApp) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  auto provider = std::make_shared<ProviderDouble>();
  TQPayPlug::setPaylaneService(provider);
  provider->wallet = true;
  struct Case {
    const char* name;
    int trips;           // to the wallet and back
    bool ownPage;        // the provider's own page shows from the start
    bool pageGoes;       // ...and goes, the player back, without an answer
    const char* answer;  // the wallet's, after the last return and most of the grace
  } cases[] = {
      {"paid after a second trip", 2, false, false, "9000"},
      {"silent after a second trip", 2, false, false, nullptr},
      {"the provider's own page shows", 1, true, false, "9000"},
      {"the provider's own page goes, then paid", 1, true, true, "9000"},
      {"the provider's own page goes, then silent", 1, true, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    provider->ownPage = c.ownPage;
    auto vc = payByPaylane();
    ASSERT_NE(vc, nullptr);
    for (int trip = 0; trip < c.trips; ++trip) {
      app->resignActive();
      ui.advance(10);  // in the wallet: no grace counts
      app->becomeActive();
      ui.advance(TQPayOrder::kProviderGrace - 1);
    }
    if (c.ownPage) ui.advance(10);
    if (c.pageGoes) {
      provider->ownPage = false;
      ui.advance(TQPayOrder::kProviderGrace - 1);
    }
    ui.advance(0.5);
    EXPECT_TRUE(outcomes.empty()) << "the grace runs only since the last return";
    if (c.answer) {
      provider->pending(result(c.answer));
      ASSERT_NE(vc->noticeView()->superview(), nullptr);
      EXPECT_EQ(vc->noticeView()->payStatus, "充值成功");
      ASSERT_TRUE(ui.tap(vc->noticeView()->cancelBtn.lock()));
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].kind, "success");
    } else {
      ui.advance(1);
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].message, TQPayVC::kUnknown);
      EXPECT_EQ(outcomes[0].code, TQPayVC::kUnknownCode);
    }
    ui.advance(3);
    EXPECT_EQ(checkout(), nullptr);
    provider->pending = nullptr;
  }
}

// The order owns the provider's road: when it ends without the provider's answer (a wallet that
// never answered), or the checkout holding the provider's own page closes, the provider is told
// to end the payment, so it takes the next one. Its answer to that ends nothing more, or, for
// the page, ends the order as the cancel or unknown it says. Neither a payment the provider
// answered itself nor one the wallet holds when the player closes the checkout is ended.
TEST_F(CheckoutTest, EndingTheOrderEndsTheProvidersRoad) {
  auto app = ui::Application::sharedApplication();
  app->becomeActive();
  auto provider = std::make_shared<ProviderDouble>();
  TQPayPlug::setPaylaneService(provider);
  const Value unknown(ns::Dictionary{{"resultStatus", str("4000")}, {"outcome", str("unknown")}});
  enum class Move { WalletSilent, CloseOverPage, CloseWhileInWallet, ProviderAnswers };
  struct Case {
    const char* name;
    Move move;
    std::optional<Value> endAnswer;  // the provider's answer to the end
    int ends;
    const char* kind;
    const char* message;
    const char* code;
  };
  const Case cases[] = {
      {"the wallet never answered", Move::WalletSilent, unknown, 1, "failed", TQPayVC::kUnknown,
       TQPayVC::kUnknownCode},
      {"closed over the provider's page, nothing done on it", Move::CloseOverPage, result("6001"),
       1, "failed", TQPayVC::kCancelled, TQPayVC::kCancelCode},
      {"closed over the provider's page after a tap on it", Move::CloseOverPage, unknown, 1,
       "failed", TQPayVC::kUnknown, TQPayVC::kUnknownCode},
      {"closed while the wallet has it, paid later", Move::CloseWhileInWallet, std::nullopt, 0,
       "success", "充值成功", ""},
      {"answered by the provider", Move::ProviderAnswers, unknown, 0, "failed", "充值失败", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outcomes.clear();
    provider->ends = 0;
    provider->endAnswer = c.endAnswer;
    provider->wallet = c.move != Move::CloseOverPage;
    provider->ownPage = c.move == Move::CloseOverPage;
    auto vc = payByPaylane();
    ASSERT_NE(vc, nullptr);
    switch (c.move) {
      case Move::WalletSilent:
        app->resignActive();
        app->becomeActive();
        ui.advance(TQPayOrder::kProviderGrace + 0.5);
        break;
      case Move::CloseOverPage:
        vc->popAction();
        break;
      case Move::CloseWhileInWallet:
        vc->popAction();
        ASSERT_TRUE(outcomes.empty()) << "the wallet may still answer";
        provider->pending(result("9000"));
        break;
      case Move::ProviderAnswers:
        provider->pending(result("4000"));
        ASSERT_TRUE(ui.tap(vc->noticeView()->cancelBtn.lock()));
        break;
    }
    ui.advance(0.5);
    EXPECT_EQ(provider->ends, c.ends);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, c.kind);
    EXPECT_EQ(outcomes[0].message, c.message);
    EXPECT_EQ(outcomes[0].code, c.code);
    EXPECT_EQ(checkout(), nullptr);
    EXPECT_EQ(TQPayOrder::busy(), nullptr);
    ui.advance(3);
    provider->pending = nullptr;
  }
}

// A payment of which no byte left the device (its task cannot be made, the session being gone, or
// its address takes nothing: refused, unresolved, not the web's, no network on the way) is a
// refusal: the player reads why and may try again, and closed, the order ends as that failure,
// not unknown.
TEST_F(CheckoutTest, APaymentThatNeverLeftTheDeviceIsARefusal) {
  auto provider = std::make_shared<ProviderDouble>();
  TQPayPlug::setPaylaneService(provider);
  std::string refused;
  {
    testkit::FakeServer gone;
    refused = gone.url("/sdkapicoupon2/");
  }
  const std::pair<const char*, std::string> roads[] = {
      {"no task", ""},
      {"a refused connection", refused},
      {"a name that does not resolve", "http://pay.invalid/sdkapicoupon2/"},
      {"an address that is not the web's", "ftp://127.0.0.1/sdkapicoupon2/"},
      {"no network on the way", "http://224.0.0.1/sdkapicoupon2/"},
  };
  struct Way {
    long code;
    const char* path;
  };
  for (const Way& w : {Way{1, "TtbpayBillion/ttbnew"}, Way{8, "TtbpayBillionv2/wallet"},
                       Way{5, "PaylaneappBillion/apppay"}, Way{6, "Wxh5Billion/h5pay"}}) {
    for (const auto& [road, base] : roads) {
      SCOPED_TRACE(std::string(w.path) + ", " + road);
      outcomes.clear();
      answerWays({way(w.code, "way")});
      auto vc = open();
      ASSERT_NE(vc, nullptr);
      ui.advance(1);
      const std::size_t sent = server.requestCount();
      if (base.empty()) {
        NetWorkManager::sharedInstance()->invalidateSessionCancelingTasks(false);
        ns::RunLoop::main()->runUntilIdle();
      } else {
        TQApi::setApiBase(base);
      }
      ASSERT_TRUE(ui.tap(vc->payBtn));
      settle();
      TQApi::setApiBase(server.apiBase());
      EXPECT_EQ(ui.toastText(), "服务器错误");
      EXPECT_TRUE(vc->payBtn->isEnabled()) << "another try is fine";
      EXPECT_TRUE(outcomes.empty());
      EXPECT_EQ(server.requestCount(), sent);
      EXPECT_TRUE(provider->orders.empty());
      if (base.empty()) NetWorkManager::distroyInstance();  // the next payment gets a session
      vc->popAction();
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].kind, "failed");
      EXPECT_NE(outcomes[0].message, TQPayVC::kUnknown);
      EXPECT_NE(outcomes[0].code, TQPayVC::kUnknownCode);
      ui.advance(3);
    }
  }
}

// The checkout's order takes an answer only for the payment out now: not one meant for an earlier
// payment of the same order, nor one after its outcome became unknown (then nothing goes out).
TEST_F(CheckoutTest, TheOrderTakesOnlyTheAnswerOfThePaymentOutNow) {
  struct Case {
    const char* name;
    int earlier;       // payments begun and answered before the one that is out
    bool unknown;      // the last of them ended as unknown
    bool earlierLate;  // an earlier payment's answer comes again while the last is out
  } cases[] = {
      {"its own answer, once", 0, false, false},
      {"an earlier payment's answer while the next is out", 1, false, true},
      {"after the outcome became unknown", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto order = std::make_shared<TQPayOrder>();
    order->cpExtend = "cp-9";
    order->setOpen(true);
    TQPayOrder::Payment first = 0;
    for (int i = 0; i < c.earlier; ++i) {
      first = order->beginPayment();
      ASSERT_TRUE(order->endPayment(first));
      if (c.unknown) order->failUnknown();
    }
    const TQPayOrder::Payment now = order->beginPayment();
    if (c.unknown) {
      EXPECT_EQ(now, 0u) << "nothing goes out again";
      EXPECT_FALSE(order->isPaying());
      EXPECT_FALSE(order->endPayment(now));
    } else {
      if (c.earlierLate) {
        EXPECT_FALSE(order->endPayment(first)) << "the answer belongs to another payment";
        EXPECT_TRUE(order->isPaying());
      }
      EXPECT_TRUE(order->endPayment(now));
      EXPECT_FALSE(order->endPayment(now)) << "once";
    }
    order->setOpen(false);
  }
}

TEST_F(CheckoutTest, FacadeEntryReordersArgumentsAndTurnsTheCodeIntoAnInteger) {
  answerWays({way(10, "星币")});
  server.answer("TtbpayBillion/starcoinpay",
                FakePlatformServer::zbc(str("7"), {{"c", str("星币不足")}}));
  std::vector<long long> codes;
  // Through the platform SDK's facade, as the game SDK calls it.
  TavikSDK::setImplementation(std::make_shared<TavikPlatformSDK>());
  TavikSDK::loadToPayVCWithroleid("role1", "6.00", "srv2", "宝石", "60颗", "cp-9", nullptr,
                                  [&](const std::string&, int64_t code, const std::string& money) {
                                    codes.push_back(code);
                                    EXPECT_EQ(money, "6.00");
                                  });
  TavikSDK::setImplementation(nullptr);
  auto vc = checkout();
  ASSERT_NE(vc, nullptr);
  settleAfter(0);
  EXPECT_EQ(vc->order()->serverId, "srv2");
  EXPECT_EQ(vc->order()->cpExtend, "cp-9");
  pay(vc);
  vc->popAction();
  EXPECT_EQ(codes, std::vector<long long>{7});
  ui.advance(1);
  // Closed with nothing paid: the cancel code the facade names.
  TavikSDK::setImplementation(std::make_shared<TavikPlatformSDK>());
  TavikSDK::loadToPayVCWithroleid(
      "role1", "6.00", "srv2", "宝石", "60颗", "cp-9", nullptr,
      [&](const std::string&, int64_t code, const std::string&) { codes.push_back(code); });
  TavikSDK::setImplementation(nullptr);
  ASSERT_NE(checkout(), nullptr);
  checkout()->popAction();
  EXPECT_EQ(codes, (std::vector<long long>{7, TavikSDK::kPayCancelCode}));
}

TEST_F(CheckoutTest, PayCellShowsIconAndBalanceOnlyForKnownWays) {
  answerWays({way(1, "平台币"), way(7, "其他"), way(8, "钱包")});
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  auto row = [&](long i) {
    return std::dynamic_pointer_cast<TQPayCell>(
        vc->tableView->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(i, 0)));
  };
  ASSERT_NE(row(0), nullptr);
  EXPECT_EQ(row(0)->moneyL->text(), "（余额:12平台币）");
  EXPECT_FALSE(row(0)->moneyL->isHidden());
  EXPECT_TRUE(row(0)->statusBtn->isSelected());
  EXPECT_TRUE(row(1)->moneyL->isHidden());
  EXPECT_EQ(TQPayCell::iconName(7), "");
  EXPECT_EQ(row(2)->moneyL->text(), "（余额:0.00元）");
  vc->tableViewDidSelectRowAtIndexPath(*vc->tableView, ui::IndexPath::indexPathForRow(1, 0));
  vc->doPay();  // code 7 pays with nothing
  EXPECT_TRUE(vc->payBtn->isEnabled());
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(CheckoutTest, CouponPickerListsAndHandsBackOneCoupon) {
  answerWays({way(6, "微信")});
  auto coupon = [](Value cid, Value av, Value gid, const char* value) {
    return Value(ns::Dictionary{{"cid", cid},
                                {"coupon_name", str("满减")},
                                {"pay_money", str("5")},
                                {"coupon_money", str(value)},
                                {"av_time", str("2026-12-31")},
                                {"av", av},
                                {"gid", gid}});
  };
  server.answer("payxiao/getcoupons",
                FakePlatformServer::codeMsgData(
                    1, str("ok"),
                    Value(ns::Array{coupon(Value(41), str("1"), str("0"), "10"),
                                    coupon(str("42"), str("0"), str("12"), "1"),
                                    coupon(str("43"), Value(1), Value(ns::Array{}), "2")})));
  auto vc = open();
  ASSERT_NE(vc, nullptr);
  std::size_t before = server.requestCount();
  vc->goToCoupons();
  auto picker = std::dynamic_pointer_cast<TQCouponsVC>(presented(vc));
  ASSERT_NE(picker, nullptr);
  settleAfter(before);
  ui.advance(1);  // the presentation's animation
  ASSERT_EQ(picker->dataSource.size(), 3u);
  EXPECT_EQ(sent("payxiao/getcoupons")["mm"], str("6.00"));
  auto cell = [&](long i) {
    return std::dynamic_pointer_cast<TQCouponsCell>(
        picker->tableView->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(i, 0)));
  };
  EXPECT_EQ(cell(0)->showL->text(), "通用券");
  EXPECT_EQ(cell(1)->showL->text(), "专用券");
  EXPECT_FALSE(cell(1)->btn->isEnabled());
  // A number where text is expected reads as its text; a container as absent.
  EXPECT_TRUE(cell(2)->btn->isEnabled());
  EXPECT_EQ(cell(2)->showL->text(), "通用券");

  cell(0)->btnClick();
  EXPECT_EQ(vc->order()->couponId, std::optional<std::string>("41"));
  EXPECT_EQ(vc->couponBtn->currentTitle(), std::optional<std::string>("满5减10"));
  EXPECT_EQ(vc->order()->couponMoney, "0");
  EXPECT_EQ(vc->realMoneyL->text(), "0元");
  ui.advance(1);
  EXPECT_EQ(presented(vc), nullptr);

  // Without a block on the picker a tap chooses nothing and the picker stays.
  before = server.requestCount();
  vc->goToCoupons();
  picker = std::dynamic_pointer_cast<TQCouponsVC>(presented(vc));
  ASSERT_NE(picker, nullptr);
  settleAfter(before);
  ui.advance(1);  // the presentation's animation
  picker->couponsBlock = nullptr;
  cell(2)->btnClick();
  ui.advance(1);
  EXPECT_EQ(presented(vc), picker);
  EXPECT_EQ(vc->order()->couponId, std::optional<std::string>("41"));
  picker->doCancel();
  ui.advance(1);
}

TEST_F(CheckoutTest, RowHeightsAndTheCouponCardInsetTakeEffect) {
  struct Case {
    bool billion;
    double rowHeight;
  } cases[] = {{true, 42}, {false, 0}};
  std::vector<double> listTops;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.billion);
    answerWays({way(1, "平台币", 1), way(6, "微信", 1), way(8, "钱包")},
               {{"billion", Value(c.billion)}});
    auto vc = open();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->billionView->frame().size.height, c.rowHeight);
    ui.advance(1);  // the HUD's fade
    EXPECT_EQ(ui.tap(vc->billionBtn), c.billion) << "a row of height 0 cannot be tapped";
    // The list lies below the row (and the coupon row between them).
    EXPECT_GE(vc->tableView->frame().origin.y, cg::RectGetMaxY(vc->billionView->frame()));
    listTops.push_back(vc->tableView->frame().origin.y);
    EXPECT_EQ(vc->tableView->frame().size.height, 150);
    EXPECT_EQ(vc->tableView->visibleCells().size(), 3u);
    vc->popAction();
    ui.advance(1);
  }
  // Without the row the list moves up by the row's height (and its separator).
  ASSERT_EQ(listTops.size(), 2u);
  EXPECT_EQ(listTops[0] - listTops[1], 42 + 1);

  // The coupon card: 10 from the sides, 40 beside a notch in landscape.
  struct Shape {
    cg::Size size;
    double bottomInset;
    double left;
  } shapes[] = {{{375, 812}, 34, 10}, {{812, 375}, 21, 40}, {{667, 375}, 0, 10}};
  TQCouponsVC::registerScene();
  auto screen = ui::Screen::mainScreen();
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.size.width);
    screen->setBounds({{0, 0}, s.size});
    screen->setSafeAreaInsets({0, 0, s.bottomInset, 0});
    auto picker = std::dynamic_pointer_cast<TQCouponsVC>(
        ui::Storyboard::storyboardWithName("TQPayVC")->instantiateViewControllerWithIdentifier(
            "TQCouponsVC"));
    ASSERT_NE(picker, nullptr);
    picker->view();
    ASSERT_NE(picker->left.lock(), nullptr);
    EXPECT_EQ(picker->left.lock()->constant, s.left);
    auto card = picker->couponsView.lock();
    EXPECT_EQ(card->frame().origin.x, s.left);
    EXPECT_EQ(card->frame().size.width, s.size.width - 2 * s.left);
    EXPECT_EQ(picker->tableView->frame().size.width, s.size.width - 2 * s.left);
  }
  screen->resetOverrides();
  settle();
}

}  // namespace
