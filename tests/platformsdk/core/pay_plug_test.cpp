#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/TQPayPlug.h"

namespace {

using ns::Value;

// Records what the plug hands over and lets the test answer through the provider's own callback.
class FakePaylane : public PaylaneService {
 public:
  void payOrder(const Value& orderString, const std::string& scheme, Callback callback) override {
    orders.push_back(orderString);
    schemes.push_back(scheme);
    callbacks.push_back(callback);
    pending = std::move(callback);
  }
  std::vector<Value> orders;
  std::vector<std::string> schemes;
  void endPayment() override { ++ends; }
  std::vector<Callback> callbacks;  // each payment's own
  Callback pending;                 // the last one's
  int ends = 0;
};

struct Outcome {
  int calls = 0;
  unsigned long payWay = 99;
  std::string message;
  ns::ErrorPtr error;
};

class PayPlugTest : public ::testing::Test {
 protected:
  PayPlugTest() {
    ns::UserDefaults::resetStandardUserDefaults();
    ShareVale::distroyInstance();
    ShareVale::sharedInstance()->setGameID("g7");
    TQPayPlug::setPaylaneService(provider);
    auto info = std::make_shared<PaylaneInfo>();
    info->signStr = Value("order-sig");
    plug->setPaylaneInfo(info);
  }
  ~PayPlugTest() override {
    TQPayPlug::setPaylaneService(nullptr);
    ShareVale::distroyInstance();
    ns::UserDefaults::resetStandardUserDefaults();
  }
  TQPayPlug::Block record() {
    return [this](unsigned long payWay, const std::string& message, const ns::ErrorPtr& error) {
      ++outcome.calls;
      outcome.payWay = payWay;
      outcome.message = message;
      outcome.error = error;
    };
  }

  std::shared_ptr<FakePaylane> provider = std::make_shared<FakePaylane>();
  std::shared_ptr<TQPayPlug> plug = std::make_shared<TQPayPlug>();
  Outcome outcome;
};

TEST_F(PayPlugTest, HandsTheSignedOrderOverWithTheGamesReturnScheme) {
  plug->doPay(record());
  ASSERT_EQ(provider->orders.size(), 1u);
  EXPECT_TRUE(provider->orders[0].isEqual(Value("order-sig")));
  EXPECT_EQ(provider->schemes[0], "TavikPaylaneSchemeg7");
  EXPECT_EQ(outcome.calls, 0);
}

TEST_F(PayPlugTest, OtherPayWaysStoreTheBlockAndStartNothing) {
  plug->setPayWay(1);
  plug->doPay(record());
  EXPECT_TRUE(provider->orders.empty());
  // The stored block still hears a result that comes in.
  plug->setPaylaneResultDic(Value(ns::Dictionary{{"resultStatus", Value("9000")}}));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.payWay, 1u);
}

TEST_F(PayPlugTest, ResultDictionaryMapsToSuccessCancelOrFailure) {
  struct Case {
    std::optional<std::string> status;
    std::optional<std::string> memo;
    const char* message;
    const char* domain;  // nullptr: no error
    long code;
    bool unknown = false;  // the provider says it cannot tell whether the money moved
  } cases[] = {
      {"9000", "ok", "充值成功", nullptr, 0},
      // Whatever the status says, an unknown outcome is neither paid nor refused.
      {"9000", "ok", TQPayAPI::kOutcomeUnknown, TQPayPlug::kUnknownDomain, 9000, true},
      {"6001", std::nullopt, TQPayAPI::kOutcomeUnknown, TQPayPlug::kUnknownDomain, 6001, true},
      {"6001", "用户中途取消", "取消充值", "支付失败,用户取消支付", 6001},
      {"6002", "网络连接出错", "充值失败", "支付失败", 6002},
      {"4000", std::nullopt, "充值失败", "支付失败", 4000},
      {std::nullopt, "?", "充值失败", "支付失败", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.value_or("(none)"));
    ns::Dictionary result;
    if (c.status) result.setObject("resultStatus", Value(*c.status));
    if (c.memo) result.setObject("memo", Value(*c.memo));
    if (c.unknown) result.setObject("outcome", Value(std::string("unknown")));
    outcome = {};
    plug->doPay(record());
    plug->setPaylaneResultDic(Value(result));
    EXPECT_TRUE(plug->paylaneResultDic().isEqual(Value(result)));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.payWay, TQPayPlug::kPayWayPaylane);
    EXPECT_EQ(outcome.message, c.message);
    if (!c.domain) {
      EXPECT_FALSE(outcome.error);
      continue;
    }
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), c.domain);
    EXPECT_EQ(outcome.error->code(), c.code);
    EXPECT_EQ(TQPayPlug::isUnknown(outcome.error), c.unknown);
    if (c.unknown) continue;
    if (c.memo) {
      EXPECT_TRUE(outcome.error->userInfo().objectForKey("ErrorInfo").isEqual(Value(*c.memo)));
    } else {
      EXPECT_EQ(outcome.error->userInfo().count(), 0u);
    }
  }
}

TEST_F(PayPlugTest, ProviderCallbackAlsoDeliversTheResult) {
  // Outcomes the provider reports only to its own callback (its web cashier, its errors) must
  // still reach the screen.
  plug->doPay(record());
  ASSERT_TRUE(provider->pending);
  provider->pending(Value(ns::Dictionary{{"resultStatus", Value("6001")}}));
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.message, "取消充值");
}

TEST_F(PayPlugTest, ProviderCallbackReachesTheBlockOfItsOwnPay) {
  // The provider may end an earlier payment when a later one starts: that result is the earlier
  // screen's, never the later one's.
  int firstCalls = 0;
  plug->doPay([&](unsigned long, const std::string&, const ns::ErrorPtr&) { ++firstCalls; });
  auto firstCallback = provider->pending;
  plug->doPay(record());
  firstCallback(Value(ns::Dictionary{{"resultStatus", Value("6001")}}));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(outcome.calls, 0);
  provider->pending(Value(ns::Dictionary{{"resultStatus", Value("9000")}}));
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(outcome.calls, 1);
}

// A result through the return URL is the payment's the provider still holds: never a block of a
// payment the provider refused or ended meanwhile, and never a second time.
TEST_F(PayPlugTest, AReturnedResultReachesThePaymentStillOutOnce) {
  Value success(ns::Dictionary{{"resultStatus", Value("9000")}});
  Value refused(ns::Dictionary{{"resultStatus", Value("4000")}});
  plug->setPaylaneResultDic(success);
  EXPECT_TRUE(plug->paylaneResultDic().isEqual(success)) << "with no payment out, only kept";
  EXPECT_EQ(outcome.calls, 0);

  // The checkout's payment is out (its player left for the wallet, or went Back) when a top-up
  // starts; the provider refuses the top-up at once, through the top-up's own callback.
  Outcome checkout;
  plug->doPay([&](unsigned long, const std::string& message, const ns::ErrorPtr&) {
    ++checkout.calls;
    checkout.message = message;
  });
  plug->doPay(record());
  ASSERT_EQ(provider->callbacks.size(), 2u);
  provider->callbacks[1](refused);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.message, "充值失败");
  plug->setPaylaneResultDic(success);
  EXPECT_EQ(checkout.calls, 1) << "the wallet's answer is the checkout's";
  EXPECT_EQ(checkout.message, "充值成功");
  EXPECT_EQ(outcome.calls, 1);
  // Answered: a late own callback or a second return reaches no one.
  provider->callbacks[0](refused);
  plug->setPaylaneResultDic(refused);
  EXPECT_EQ(checkout.calls, 1);
  EXPECT_EQ(outcome.calls, 1);

  // The provider ends a waiting payment when the next starts: the next takes the return.
  checkout = {};
  outcome = {};
  plug->doPay([&](unsigned long, const std::string&, const ns::ErrorPtr&) { ++checkout.calls; });
  plug->doPay(record());
  provider->callbacks[2](Value(ns::Dictionary{{"resultStatus", Value("6001")}}));
  plug->setPaylaneResultDic(success);
  EXPECT_EQ(checkout.calls, 1);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.message, "充值成功");
}

// The provider is told to end a payment only while it still holds it (the latest not answered
// yet): ending an answered payment, or an earlier one once a later was handed over, would end
// another caller's payment.
TEST_F(PayPlugTest, EndsOnlyThePaymentTheProviderStillHolds) {
  const auto first = plug->doPay(record());
  const auto second = plug->doPay(record());
  plug->endPayment(first);
  EXPECT_EQ(provider->ends, 0);
  plug->endPayment(second);
  EXPECT_EQ(provider->ends, 1);
  provider->pending(Value(ns::Dictionary{{"resultStatus", Value("6001")}}));
  plug->endPayment(second);
  EXPECT_EQ(provider->ends, 1) << "answered already";
}

TEST_F(PayPlugTest, WithoutAProviderThePayFailsAtOnce) {
  TQPayPlug::setPaylaneService(nullptr);
  plug->doPay(record());
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(outcome.message, "充值失败");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), "支付失败");
  EXPECT_EQ(outcome.error->code(), 0);
}

TEST(PayPlugShared, OneInstanceForTheProcess) {
  EXPECT_EQ(TQPayPlug::sharedInstance(), TQPayPlug::sharedInstance());
}

}  // namespace
