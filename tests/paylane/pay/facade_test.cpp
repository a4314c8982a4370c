// The payment facade end to end: the validity checks on the clock, the wallet hand-off and its
// "safepay" return, the gateway road to the web cashier, gateway failures, the confirm dialog,
// the route's results, URL pay and the legacy authorisation forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/MQPWebVC.h"
#include "paylane/pay/PaylaneSDK.h"
#include "paylane/pay/envelope/APaySecurity.h"
#include "paylane/pay/ui/APayLoadView.h"
#include "paylane/security/ASSSecurityManager.h"
#include "paylane/security/ASSSettingModel.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "testing/FakePaymentGateway.h"
#include "testing/FakeRpcGateway.h"
#include "testing/FakeWallet.h"
#include "testing/UiDriver.h"
#include "testing/UiWebDriver.h"

namespace {

using namespace std::chrono_literals;
using testkit::GatewayReply;

constexpr const char* kScheme = "TavikPaylaneScheme7";
constexpr const char* kWallet = "paylanematrixbwf0cml3";

ns::Value payResult(const std::string& status, const std::string& memo,
                    const std::string& result = "") {
  return ns::Dictionary{{"memo", ns::Value(memo)},
                        {"result", ns::Value(result)},
                        {"resultStatus", ns::Value(status)}};
}

// What the caller hears when the money may have moved and nothing says whether.
ns::Value unknownResult() {
  return ns::Dictionary{{"memo", ns::Value("支付结果未知，请稍后在账单中查看")},
                        {"result", ns::Value("")},
                        {"resultStatus", ns::Value("4000")},
                        {"outcome", ns::Value("unknown")}};
}

struct Results {
  std::vector<ns::Value> got;
  PaylaneSDK::Callback block() {
    return [this](const ns::Value& r) { got.push_back(r); };
  }
};

class FacadeTest : public paytest::PayTest {
 protected:
  FacadeTest() {
    std::filesystem::copy(testkit::sourceTreePath("resources/PaylaneSDK.bundle"),
                          bundleDir + "/PaylaneSDK.bundle",
                          std::filesystem::copy_options::recursive);
    tokenServer_.rescript("paylane.security.vkeyDFP.staticData.report",
                          testkit::RpcReply::success(R"({"success":true,"token":"T"})"));
    ASSCommon::setGatewayURLs(tokenServer_.url(), tokenServer_.url(), tokenServer_.url());
    ASSSecurityManager::resetSharedInstanceForTesting();
    DVCDevice::resetForTesting();
    MQPTrackManager::resetForTesting();
    PaylaneSDK::resetForTesting();
    APayNetwork::setGatewayBaseUrl(gateway.baseUrl());
    APayNetwork::setLogBaseUrl(gateway.baseUrl());
    APaySecurity::sharedSecurity()->savePublicKey(gateway.publicKeyText());
    window = ui_.showWindow();
    sdk = PaylaneSDK::defaultService();
  }
  ~FacadeTest() override {
    ui_.advance(2);  // lets the cashier's fades and timers finish
    sdk.reset();
    PaylaneSDK::resetForTesting();
    ui_.settle();
    ASSSecurityManager::sharedInstance()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
    ASSSecurityManager::resetSharedInstanceForTesting();
    MQPTrackManager::resetForTesting();
    DVCDevice::resetForTesting();
    ns::UserDefaults::standardUserDefaults()->registerDefaults(
        ns::Dictionary{{"UserAgent", ns::Value("")}});
  }

  bool runUntil(const std::function<bool()>& predicate, ns::Duration timeout = 60s) {
    return ns::RunLoop::main()->runUntil(predicate, timeout);
  }
  // Waits for `n` results, letting the cashier's slide-out and the clock move meanwhile.
  bool waitForResults(std::size_t n) {
    return runUntil([&] {
      ui_.advance(0.25);
      return results.got.size() >= n;
    });
  }
  std::string stored(const char* key) {
    return ns::UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
  }

  // The web cashier's page now shown, once it has loaded and has its bridge.
  std::shared_ptr<MQPWebVC> loadedCashier() {
    std::shared_ptr<MQPWebVC> shown;
    const bool loaded = runUntil([&] {
      shown = sdk->route()->webService->currentWebVC();
      return shown && !shown->isLoading() && !shown->webView()->isLoading() &&
             web_.evaluate(*shown->webView(), "!!window.PaylaneJSBridge") == "true";
    });
    return loaded ? shown : nullptr;
  }
  std::string evalInCashier(const std::string& script) {
    auto shown = sdk->route()->webService->currentWebVC();
    return shown ? web_.evaluate(*shown->webView(), script) : std::string();
  }
  // The player's tap on an element of the cashier's page, as the display delivers it.
  bool tapInCashier(const std::string& selector) {
    auto shown = sdk->route()->webService->currentWebVC();
    return shown && web_.tap(*shown->webView(), selector);
  }
  // A block that notes each result's status, with "/unknown" for an unknown outcome.
  static PaylaneSDK::Callback statusesInto(std::vector<std::string>& heard) {
    return [&heard](const ns::Value& r) {
      const std::string outcome = r["outcome"].stringValue();
      heard.push_back(r["resultStatus"].stringValue() + (outcome.empty() ? "" : "/" + outcome));
    };
  }
  // Pays `order` through the gateway's cashier page, whose link hands the order to the wallet.
  void payThroughCashierWithWalletLink(const std::string& order,
                                       const PaylaneSDK::Callback& block) {
    gateway.setDefault(GatewayReply::commands(
        "js://wappay('" +
        gateway.cashierUrl("wallet=" +
                           ns::percentEncode(testkit::FakeWallet::pageLink(order, kScheme),
                                             ns::AllowedCharacters::alphanumerics())) +
        "','" + gateway.server().url("/return") + "')"));
    sdk->payOrder(order, kScheme, block);
  }
  // The order numbers of the payments that reached the gateway, in order.
  std::vector<std::string> paymentsAtTheGateway() {
    std::vector<std::string> seen;
    for (const auto& r : gateway.requests()) {
      if (r.path == "/mgw.htm" && r.paramJson["action"]["method"].stringValue() == "main")
        seen.push_back(PaylaneSDK::outTradeNoOf(r.paramJson["external_info"].stringValue()));
    }
    return seen;
  }
  // A cashier page that pays as soon as it has loaded.
  GatewayReply payingCashier() {
    return GatewayReply::commands(
        "js://wappay('" + gateway.cashierUrl("exit=auto&memo=ok&status=9000&result=r") + "','')");
  }

  testkit::UiDriver ui_;
  testkit::UiWebDriver web_;
  testkit::FakeRpcGateway tokenServer_;
  testkit::FakePaymentGateway gateway;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<PaylaneSDK> sdk;
  Results results;
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
};

TEST_F(FacadeTest, OrdersRefusedAtOnceByTheValidityChecks) {
  app->installApp(kWallet);
  // First run: no road type stored, the refusal holds the memo only.
  sdk->payOrder(std::string(""), kScheme, results.block());
  ASSERT_EQ(results.got.size(), 1u);
  EXPECT_TRUE(results.got[0].isEqual(ns::Dictionary{{"memo", ns::Value("订单缺失")}}));

  const std::string order =
      "partner=\"P\"&out_trade_no=\"1\"&paylane_exterface_invoke_assign_sign=\"S1\"&x=1";
  sdk->payOrder(order, kScheme, results.block());
  EXPECT_EQ(app->openedURLs().size(), 1u);
  EXPECT_EQ(stored(APPayKeys::kType), "pay");
  struct Case {
    std::string order;
    ns::Value expected;
  };
  const std::vector<Case> cases = {
      {order, payResult("5000", "订单重复")},
      {"partner=\"P\"&out_trade_no=\"1\"&paylane_exterface_invoke_assign_sign=\"OTHER\"&x=1",
       payResult("5000", "订单重复")},
      {"partner=\"P\"&out_trade_no=\"2\"", payResult("4000", "重复请求(2S)")},
  };
  for (const auto& c : cases) {
    results.got.clear();
    sdk->payOrder(c.order, kScheme, results.block());
    ASSERT_EQ(results.got.size(), 1u) << c.order;
    EXPECT_TRUE(results.got[0].isEqual(c.expected))
        << c.order << ": " << ns::describe(results.got[0]);
  }
  // After 2 s a different order goes; the same order waits until the app is back from the wallet.
  ui_.advance(2);
  results.got.clear();
  sdk->payOrder(order, kScheme, results.block());
  EXPECT_TRUE(results.got.at(0).isEqual(payResult("5000", "订单重复")));
  app->becomeActive();
  ui_.settle();
  EXPECT_FALSE(sdk->executingOrderStr);
  results.got.clear();
  sdk->payOrder(order, kScheme, results.block());
  EXPECT_EQ(app->openedURLs().size(), 2u);
  // The first payment, still waiting for the wallet, ends once the second one stands: the wallet
  // had it, so whether it paid is not known.
  ASSERT_EQ(results.got.size(), 1u);
  EXPECT_TRUE(results.got[0].isEqual(unknownResult())) << ns::describe(results.got[0]);
  EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Wallet);
}

TEST_F(FacadeTest, WalletHandOffAndTheSafepayReturn) {
  app->installApp(kWallet);
  const std::string order = "partner=\"P\"&out_trade_no=\"9\"";
  sdk->payOrder(order, kScheme, results.block());
  ASSERT_EQ(app->openedURLs().size(), 1u);
  const std::string opened = app->openedURLs()[0];
  const std::string prefix = std::string(kWallet) + "://paylaneclient/?";
  ASSERT_EQ(opened.rfind(prefix, 0), 0u) << opened;
  ns::Value payload =
      ns::JSONSerialization::JSONObjectWithData(*ns::percentDecode(opened.substr(prefix.size())));
  EXPECT_EQ(payload["fromAppUrlScheme"].stringValue(), kScheme);
  EXPECT_EQ(payload["requestType"].stringValue(), "SafePay");
  EXPECT_EQ(payload["dataString"].stringValue().rfind(order + "&bizcontext=", 0), 0u)
      << payload["dataString"].stringValue();
  EXPECT_EQ(gateway.requestCount(), 0u);
  EXPECT_TRUE(results.got.empty());

  struct Case {
    std::string query;
    std::string status;
  };
  int paid = 0;
  for (const Case& c :
       {Case{"ResultStatus={9000};memo={ok};result={out_trade_no=\"9\"&success=\"true\"&trade_"
             "token=\"TT\"}",
             "9000"},
        Case{"ResultStatus={6001};memo={cancel};result={}", "6001"},
        Case{"ResultStatus={4000};memo={bad};result={}", "4000"}}) {
    if (paid++ > 0) {  // each answer ends its payment: the next answer has a payment of its own
      ui_.advance(2);
      sdk->payOrder("partner=\"P\"&out_trade_no=\"9" + std::to_string(paid) + "\"", kScheme,
                    results.block());
    }
    Results standby;
    auto url = ns::Url::URLWithString(
        std::string(kScheme) + "://safepay/?" +
        ns::percentEncode(c.query, ns::AllowedCharacters::urlQueryAllowed()));
    ASSERT_TRUE(url) << c.query;
    sdk->processOrderWithPaymentResult(url, standby.block());
    ASSERT_EQ(standby.got.size(), 1u) << c.query;
    EXPECT_EQ(standby.got[0]["resultStatus"].stringValue(), c.status);
    EXPECT_FALSE(standby.got[0].asDictionary()->contains("ResultStatus"));
  }
  EXPECT_EQ(sdk->fetchTradeToken(), "TT");
  EXPECT_TRUE(results.got.empty());  // on the pay road the host's standby block wins
  // A URL that is not a return URL is ignored.
  Results ignored;
  sdk->processOrderWithPaymentResult(ns::Url::URLWithString(std::string(kScheme) + "://other/?x=1"),
                                     ignored.block());
  EXPECT_TRUE(ignored.got.empty());
}

// The loopback wallet answers a success as a real one does, with the signed order it paid: the
// payment takes it as paid in either order form.
TEST_F(FacadeTest, LoopbackWalletsSuccessNamesTheOrderItPaid) {
  testkit::FakeWallet::install();
  testkit::FakeWallet wallet;
  const std::string newer =
      "app_id=7&biz_content=%7B%22out_trade_no%22%3A%22N1%22%7D&sign_type=RSA2&sign=S";
  for (const std::string& order :
       {std::string("partner=\"P\"&out_trade_no=\"O1\"&sign=\"S\""), newer}) {
    SCOPED_TRACE(order);
    results.got.clear();
    ui_.advance(2);
    sdk->payOrder(order, kScheme, results.block());
    auto handOff = wallet.takeHandOff();
    ASSERT_TRUE(handOff);
    const std::string paid = testkit::FakeWallet::paidResult(*handOff);
    EXPECT_EQ(paid.rfind(order + "&success=", 0), 0u) << paid;
    EXPECT_EQ(PaylaneSDK::outTradeNoOf(paid), PaylaneSDK::outTradeNoOf(order));
    sdk->processOrderWithPaymentResult(ns::Url::URLWithString(testkit::FakeWallet::returnUrl(
                                           handOff->returnScheme, "9000", "ok", paid)),
                                       nullptr);
    ASSERT_EQ(results.got.size(), 1u);
    EXPECT_TRUE(results.got[0].isEqual(payResult("9000", "ok", paid)))
        << ns::describe(results.got[0]);
  }
  testkit::FakeWallet::remove();
}

TEST_F(FacadeTest, WalletMissingGoesThroughTheGatewayToTheWebCashier) {
  gateway.script(GatewayReply::commands(
      "js://wappay('" + gateway.cashierUrl("exit=auto&memo=ok&status=9000&result=r") + "','" +
      gateway.server().url("/return") + "')"));
  sdk->payOrder(std::string("partner=\"P\"&out_trade_no=\"3\""), kScheme, results.block());
  ASSERT_TRUE(waitForResults(1));
  EXPECT_TRUE(results.got[0].isEqual(payResult("9000", "ok", "r"))) << ns::describe(results.got[0]);
  EXPECT_FALSE(sdk->executingOrderStr);
  EXPECT_FALSE(sdk->route()->webService->naviVC());
  // The wallet schemes were tried first, and none opened.
  EXPECT_TRUE(app->openedURLs().empty());
}

TEST_F(FacadeTest, CashierThatCannotOpenEndsThePaymentAndTheOrderMayGoAgain) {
  gateway.script(GatewayReply::commands("js://wappay('','')", R"("end_code":"6004")"));
  const std::string order = "partner=\"P\"&out_trade_no=\"4\"";
  sdk->payOrder(order, kScheme, results.block());
  ASSERT_TRUE(waitForResults(1));
  EXPECT_TRUE(results.got[0].isEqual(payResult("6004", ""))) << ns::describe(results.got[0]);
  ui_.advance(2);
  // The configuration fetch the first payment started may reach the gateway before the second
  // order does: every request gets the same answer.
  gateway.setDefault(GatewayReply::commands("js://wappay('','')"));
  sdk->payOrder(order, kScheme, results.block());
  ASSERT_TRUE(waitForResults(2));
  EXPECT_EQ(results.got[1]["resultStatus"].stringValue(), "6001") << ns::describe(results.got[1]);
}

// A cashier the player could not leave, or one that should not load: each payment ends once, with
// the cashier gone. The first load of the cashier only shows the order: its failure is a refusal.
TEST_F(FacadeTest, BrokenOrNonWebCashierEndsThePaymentOnce) {
  gateway.server().route("GET", "/error", testkit::Reply::text("<title>E</title>", "text/html", 500));
  gateway.server().route("GET", "/garbage",
                         testkit::Reply::text(std::string("\x01\xff\x00x", 4), "application/octet-stream"));
  struct Case {
    std::string cashier;
    ns::Value result;
  };
  const std::vector<Case> cases = {
      {gateway.server().url("/error"), payResult("6002", "web加载失败")},
      {gateway.server().url("/garbage"), payResult("6002", "web加载失败")},
      {"file:///etc/passwd", payResult("6001", "")},
      {"data:text/html,x", payResult("6001", "")},
      {"paylanex://pay?a=1", payResult("6001", "")},
  };
  int order = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cashier);
    results.got.clear();
    gateway.setDefault(GatewayReply::commands("js://wappay('" + c.cashier + "','" +
                                              gateway.server().url("/return") + "')"));
    sdk->payOrder("partner=\"P\"&out_trade_no=\"" + std::to_string(order++) + "\"", kScheme,
                  results.block());
    ASSERT_TRUE(waitForResults(1));
    ui_.advance(MQPWebVC::kLoadTimeout);  // nothing left behind may answer again
    EXPECT_EQ(results.got.size(), 1u);
    EXPECT_TRUE(results.got[0].isEqual(c.result)) << ns::describe(results.got[0]);
    EXPECT_FALSE(sdk->route()->webService->naviVC());
    EXPECT_TRUE(window->subviews().empty());
  }
}

// The gateway only says where the order is to be paid: its failures are refusals (no unknown
// outcome), and the same order may go again.
TEST_F(FacadeTest, GatewayFailuresEndWithTheirCodes) {
  struct Case {
    GatewayReply reply;
    std::string status;
  };
  std::vector<Case> cases;
  cases.push_back({GatewayReply::raw("not a frame"), "4000"});
  cases.push_back({GatewayReply::sealed("{\"form\":7}"), "4000"});
  testkit::Reply closed;
  closed.close = testkit::Reply::Close::BeforeHeaders;
  cases.push_back({GatewayReply::fault(closed), "6002"});
  cases.push_back({GatewayReply::fault(testkit::Reply::text("busy", "text/plain", 503)), "6002"});
  // Commands outside a frame's sealed part, and a key that cannot seal, are the gateway's
  // unusable answers.
  cases.push_back(
      {GatewayReply::plain(R"j({"data":{"params":{"form":{"onload":{"name":"js://wappay('u','')"}}}}})j"),
       "4000"});
  cases.push_back({GatewayReply::publicKey("bm90IGEga2V5"), "4000"});
  int n = 0;
  for (auto& c : cases) {
    // Every request answers alike: a delivered result also asks the gateway for its configuration.
    gateway.setDefault(c.reply);
    sdk->payOrder("partner=\"P\"&out_trade_no=\"f" + std::to_string(n) + "\"", kScheme,
                  results.block());
    ASSERT_TRUE(waitForResults(++n)) << c.status;
    EXPECT_EQ(results.got.back()["resultStatus"].stringValue(), c.status)
        << ns::describe(results.got.back());
    EXPECT_TRUE(results.got.back()["outcome"].isNil());
    if (c.status == "4000") {
      EXPECT_NE(results.got.back()["memo"].stringValue().find("系统繁忙，请稍后再试"),
                std::string::npos);
    }
    ui_.advance(2);
  }
}

TEST_F(FacadeTest, LogOfAFailedPaymentReachesTheGatewayAtTheNextStart) {
  auto logRequests = [&] {
    std::size_t count = 0;
    for (const auto& r : gateway.requests()) count += r.path == "/sdklog.do";
    return count;
  };
  // The payment fails on the network; its log goes out at once, and the log host refuses it.
  testkit::Reply closed;
  closed.close = testkit::Reply::Close::BeforeHeaders;
  gateway.script(GatewayReply::fault(closed));
  gateway.scriptLog(GatewayReply::sealed(R"({"result":false})"));
  sdk->payOrder(std::string("partner=\"P\"&out_trade_no=\"L1\""), kScheme, results.block());
  ASSERT_TRUE(waitForResults(1));
  ASSERT_TRUE(runUntil([&] { return logRequests() == 1; }));
  // An upload still waiting for its answer is not sent twice: wait for the refusal to come back.
  ASSERT_TRUE(runUntil([&] { return MQPTrackManager::shared()->uploadTasks().empty(); }));
  ui_.advance(2);

  // The next payment's start sends it again, and this time it is taken.
  gateway.setDefault(GatewayReply::commands("js://wappay('','')"));
  sdk->payOrder(std::string("partner=\"P\"&out_trade_no=\"L2\""), kScheme, results.block());
  // The second payment's own log may go out too, before or after the first one's.
  auto firstPaymentLogs = [&] {
    std::vector<std::string> logs;
    for (const auto& r : gateway.requests()) {
      if (r.path == "/sdklog.do" && r.param.find("L1") != std::string::npos) logs.push_back(r.param);
    }
    return logs;
  };
  ASSERT_TRUE(runUntil([&] { return firstPaymentLogs().size() == 2; }));
  auto logs = firstPaymentLogs();
  // The same record; only the sending time at its end differs.
  EXPECT_EQ(logs[0].substr(0, logs[0].rfind(",(")), logs[1].substr(0, logs[1].rfind(",(")));
  ASSERT_TRUE(waitForResults(2));
}

TEST_F(FacadeTest, LoadingOverlayStaysThroughAKeyResend) {
  APaySecurity::sharedSecurity()->savePublicKey(std::string(APaySecurity::builtInPublicKey()));
  gateway.script(GatewayReply::publicKey(gateway.publicKeyText()));
  // The resend's answer is held (after its first byte) until the test has looked at the box.
  struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
  };
  auto hold = std::make_shared<Hold>();
  GatewayReply held = GatewayReply::commands("js://wappay('','')");
  held.http.chunkSize = 1;
  held.http.beforeChunk = [hold](std::size_t index) {
    if (index != 1) return true;
    std::unique_lock lock(hold->mutex);
    return hold->changed.wait_for(lock, 20s, [&] { return hold->released; });
  };
  gateway.script(held);
  sdk->payOrder(std::string("partner=\"P\"&out_trade_no=\"k\""), kScheme, results.block());
  ASSERT_TRUE(runUntil([&] { return gateway.requestCount() >= 2; }));
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_TRUE(results.got.empty());
  EXPECT_TRUE(APayLoadView::currentLoadView()) << "the box must stay while the resend is in flight";
  {
    std::lock_guard lock(hold->mutex);
    hold->released = true;
  }
  hold->changed.notify_all();
  ASSERT_TRUE(waitForResults(1));
  EXPECT_FALSE(APayLoadView::currentLoadView());
}

TEST_F(FacadeTest, ConfirmDialogEndsThePaymentAndStaysUntilAnswered) {
  gateway.script(GatewayReply::commands(
      "js://confirm('Wallet','Install "
      "it?','Download','Cancel','js://download(https://store.example/w)','js://exit')"));
  sdk->payOrder(std::string("partner=\"P\"&out_trade_no=\"5\""), kScheme, results.block());
  ASSERT_TRUE(waitForResults(1));
  EXPECT_TRUE(results.got[0].isEqual(payResult("4000", "需要下载钱包")));
  ui_.settle();
  ASSERT_TRUE(sdk->confirmDialog());
  EXPECT_EQ(ui_.alertTitle(), "Wallet");
  ASSERT_TRUE(ui_.answerAlert("Download"));
  ui_.settle();
  EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"https://store.example/w"}));
  EXPECT_FALSE(sdk->confirmDialog());
}

TEST_F(FacadeTest, RouteResults) {
  auto route = sdk->route();
  Results r;
  route->callWithInfo("o", kScheme, 3, ns::Value(), r.block());
  EXPECT_TRUE(r.got.at(0).isEqual(payResult("4000", "未知支付错误")));
  route->callWithInfo("o", kScheme, APayRoute::kRouteSafepay, ns::Value(), r.block());
  EXPECT_TRUE(r.got.at(1).isEqual(payResult("4000", "未装钱包客户端")));
  EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{APayRoute::quickPayStorePage()}));

  auto defaults = ns::UserDefaults::standardUserDefaults();
  defaults->setObject(ns::Value("E9"), APPayKeys::kEndCode);
  defaults->setBool(true, APPayKeys::kIs12306);
  struct Case {
    ns::Value params;
    ns::Value expected;
  };
  const std::vector<Case> cases = {
      {ns::Dictionary{{"end_code", ns::Value("9000")}, {"resultStatus", ns::Value("4000")}},
       ns::Dictionary{{"result", ns::Value("")},
                      {"resultStatus", ns::Value("9000")},
                      {"memo", ns::Value("")}}},
      {ns::Dictionary{{"resultStatus", ns::Value("6002")}, {"memo", ns::Value(7)}},
       ns::Dictionary{{"result", ns::Value("")},
                      {"resultStatus", ns::Value("6002")},
                      {"memo", ns::Value("")}}},
      {ns::Dictionary{{"result", ns::Value("a%3D1%26return_url%3Dhttp%253A%252F%252Fx")}},
       ns::Dictionary{{"result", ns::Value("a=1&return_url=http%3A%2F%2Fx")},
                      {"return_url", ns::Value("http%3A%2F%2Fx")},
                      {"resultStatus", ns::Value("E9")},
                      {"memo", ns::Value("")}}},
      {ns::Value(),
       ns::Dictionary{
           {"result", ns::Value("")}, {"memo", ns::Value("")}, {"resultStatus", ns::Value("E9")}}},
  };
  for (const auto& c : cases) {
    r.got.clear();
    route->webServiceCloseWithParams(*route->webService, c.params);
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_TRUE(r.got[0].isEqual(c.expected)) << ns::describe(r.got[0]);
  }
}

TEST_F(FacadeTest, PayPageInterceptionRunsUrlPayOnTheMainQueue) {
  auto hosts = PaylaneSDK::payPageHosts();
  app->installApp(kWallet);
  const std::string page =
      "https://" + hosts.tradePage + "/w/trade_pay.do?trade_no=T7&cid=C1&pay_order_id=P9";
  EXPECT_FALSE(sdk->payInterceptorWithUrl("https://example.com/", kScheme, results.block()));
  EXPECT_TRUE(sdk->payInterceptorWithUrl(page, kScheme, results.block()));
  EXPECT_FALSE(sdk->executingOrderStr);  // not yet: it runs as main-queue work
  ui_.settle();
  ASSERT_TRUE(sdk->executingOrderStr);
  EXPECT_EQ(*sdk->executingOrderStr,
            "trade_no=\"T7\"&pay_phase_id=\"\"&biz_type=\"trade\"&biz_sub_type=\"TRADE\"&app_name="
            "\"pln1688\"&"
            "extern_token=\"C1\"&appenv=\"\"&pay_channel_id=\"paylane_sdk\"");
  EXPECT_EQ(stored(APPayKeys::kSuccessReturnUrl),
            "https://" + hosts.marketH5 + "/trade/paySuccess.html?bizOrderId=P9&");
  // A success that names no order is not taken as paid: the page hears the outcome is unknown
  // (and the success page does not open).
  sdk->processOrderWithPaymentResult(
      ns::Url::URLWithString(std::string(kScheme) +
                             "://safepay/?ResultStatus=%7B9000%7D;memo=%7B%7D;result=%7B%7D"),
      nullptr);
  ASSERT_EQ(results.got.size(), 1u);
  EXPECT_TRUE(results.got[0].isEqual(ns::Dictionary{{"isProcessUrlPay", ns::Value("1")},
                                                    {"returnUrl", ns::Value("")},
                                                    {"resultCode", ns::Value("4000")},
                                                    {"outcome", ns::Value("unknown")}}))
      << ns::describe(results.got[0]);
}

// The cashier page hands the payment to the wallet app by its own link (the wallet does not take
// the SDK's scheme): the wallet's return naming that order pays it and takes the cashier away; a
// return naming another order, or one before any hand-off, is dropped. The next payment reaches
// the gateway and pays.
TEST_F(FacadeTest, CashierHandsThePaymentToTheWalletAndItsReturnPaysIt) {
  ns::LogCapture logged;
  testkit::FakeWallet::installForPages();
  testkit::FakeWallet wallet;
  const std::string order = "partner=\"P\"&out_trade_no=\"W1\"";
  payThroughCashierWithWalletLink(order, results.block());
  ASSERT_TRUE(loadedCashier());
  EXPECT_TRUE(sdk->showsOwnPage());
  EXPECT_FALSE(wallet.takeHandOff()) << "the wallet does not take the SDK's own scheme";
  // The wallet's return, heard by the host's standby block (which takes it on the pay road).
  auto returnWith = [&](const std::string& result) {
    Results standby;
    sdk->processOrderWithPaymentResult(
        ns::Url::URLWithString(testkit::FakeWallet::returnUrl(kScheme, "9000", "ok", result)),
        standby.block());
    return standby.got;
  };
  // Before the page handed it over, the wallet has nothing of this payment.
  EXPECT_TRUE(returnWith(order + "&success=\"true\"").empty());
  EXPECT_TRUE(logged.contains("no payment waiting for the wallet: dropped"));

  ASSERT_TRUE(tapInCashier("#wallet"));
  std::optional<testkit::FakeWallet::HandOff> handOff;
  ASSERT_TRUE(runUntil([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
  EXPECT_EQ(handOff->returnScheme, kScheme);
  app->resignActive();  // in the wallet
  EXPECT_TRUE(returnWith("partner=\"P\"&out_trade_no=\"W9\"&success=\"true\"").empty());
  EXPECT_TRUE(logged.contains("order W9 while order W1 waits for the wallet: dropped"));
  EXPECT_TRUE(results.got.empty());
  EXPECT_TRUE(sdk->route()->webService->isShown());

  const std::string paid = testkit::FakeWallet::paidResult(*handOff);
  auto heard = returnWith(paid);
  app->becomeActive();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].isEqual(payResult("9000", "ok", paid))) << ns::describe(heard[0]);
  EXPECT_TRUE(results.got.empty());
  EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Idle);
  EXPECT_FALSE(sdk->route()->webService->isShown());
  EXPECT_FALSE(sdk->showsOwnPage());
  EXPECT_TRUE(window->subviews().empty());

  ui_.advance(2);
  gateway.setDefault(payingCashier());
  sdk->payOrder(std::string("partner=\"P\"&out_trade_no=\"W2\""), kScheme, results.block());
  ASSERT_TRUE(waitForResults(1));
  EXPECT_TRUE(results.got[0].isEqual(payResult("9000", "ok", "r"))) << ns::describe(results.got[0]);
  EXPECT_EQ(paymentsAtTheGateway(), (std::vector<std::string>{"W1", "W2"}));
  testkit::FakeWallet::remove();
}

// The player taps the cashier's page, whose script charges, then the page's wallet link; the
// wallet's failure or cancel cannot say what the page did: the payment ends unknown. Its
// success still pays. A page that hands the order to the wallet by its own script, untouched,
// did nothing else: the wallet's cancel is a cancel.
TEST_F(FacadeTest, TheWalletsFailureAfterThePlayerActedOnTheCashierIsUnknown) {
  testkit::FakeWallet::installForPages();
  testkit::FakeWallet wallet;
  const struct {
    const char* status;
    bool tapped;
    const char* expected;
  } answers[] = {{"4000", true, "4000/unknown"},
                 {"6001", true, "4000/unknown"},
                 {"9000", true, "9000"},
                 {"6001", false, "6001"}};
  int n = 0;
  for (const auto& [status, tapped, expected] : answers) {
    SCOPED_TRACE(std::string(status) + (tapped ? ", the player tapped" : ", untouched"));
    const std::string order = "partner=\"P\"&out_trade_no=\"W" + std::to_string(++n) + "\"";
    std::vector<std::string> heard;
    auto block = statusesInto(heard);
    ui_.advance(2);
    payThroughCashierWithWalletLink(order, block);
    auto shown = loadedCashier();
    ASSERT_TRUE(shown);
    if (tapped) {
      ASSERT_TRUE(web_.tap(*shown->webView(), "#amount"));
      ASSERT_TRUE(web_.tap(*shown->webView(), "#wallet"));
    } else {
      evalInCashier("location.href = document.getElementById('wallet').href");
    }
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(runUntil([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    const bool pays = std::string(status) == "9000";
    sdk->processOrderWithPaymentResult(
        ns::Url::URLWithString(testkit::FakeWallet::returnUrl(
            kScheme, status, pays ? "ok" : "失败",
            pays ? testkit::FakeWallet::paidResult(*handOff) : order)),
        block);
    ASSERT_TRUE(runUntil([&] {
      ui_.advance(MQPWebService::kSlideDuration);
      return !sdk->route()->webService->isShown() && !heard.empty();
    }));
    EXPECT_EQ(heard, std::vector<std::string>{expected});
    EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Idle);
  }
}

// After the cashier page handed the order to the wallet app, only the page's own "9000" ends the
// payment from the cashier: its 取消, its failure or the player's close cannot say what the wallet
// did. The payment then waits for the wallet's answer as a payment handed to the wallet does (no
// page of the SDK's own shows), and ends with that answer; a caller done with it hears unknown.
// Each time, the next payment reaches the gateway and pays.
TEST_F(FacadeTest, AfterTheCashierHandedTheOrderToTheWalletOnlyItsPaidOrTheWalletEndsThePayment) {
  testkit::FakeWallet::installForPages();
  testkit::FakeWallet wallet;
  enum class Then { WalletPays, WalletCancels, CallerEnds, Nothing };
  struct Case {
    const char* name;
    const char* close;  // in the page; "" for the player's close, nullptr for the caller's end
    Then then;
    std::vector<std::string> heard;  // "/unknown" marks an unknown outcome
  };
  const Case cases[] = {
      {"the page's 取消, then the wallet pays", "#cancel", Then::WalletPays, {"9000"}},
      // The player's tap on the wallet link was a tap on the cashier's page, which may have
      // charged: the wallet's cancel cannot say it did not.
      {"the page's failure, then the wallet's cancel", "cashier.finish('4000', '系统繁忙', '')",
       Then::WalletCancels, {"4000/unknown"}},
      {"the player's close, then the caller is done", "", Then::CallerEnds, {"4000/unknown"}},
      {"the page's 9000", "cashier.finish()", Then::Nothing, {"9000"}},
      {"the caller is done while the cashier shows", nullptr, Then::Nothing, {"4000/unknown"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string order = "partner=\"P\"&out_trade_no=\"H" + std::to_string(++n) + "\"";
    std::vector<std::string> heard;
    auto block = statusesInto(heard);
    ui_.advance(2);
    payThroughCashierWithWalletLink(order, block);
    ASSERT_TRUE(loadedCashier());
    ASSERT_TRUE(tapInCashier("#wallet"));
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(runUntil([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    app->resignActive();  // in the wallet, and back to the cashier
    app->becomeActive();
    if (!c.close) {
      sdk->endPayment();
    } else if (*c.close == '#') {
      ASSERT_TRUE(tapInCashier(c.close));
    } else if (*c.close) {
      evalInCashier(c.close);
    } else {
      sdk->route()->webService->back();
    }
    ASSERT_TRUE(runUntil([&] {
      ui_.advance(MQPWebService::kSlideDuration);
      return !sdk->route()->webService->isShown();
    }));
    if (c.then == Then::Nothing) {
      EXPECT_EQ(heard, c.heard) << "the page's word, or the end's";
      EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Idle);
    } else {
      EXPECT_TRUE(heard.empty()) << "the wallet may have paid";
      EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Wallet);
      EXPECT_FALSE(sdk->showsOwnPage());
      if (c.then == Then::CallerEnds) {
        sdk->endPayment();
      } else {
        const bool pays = c.then == Then::WalletPays;
        sdk->processOrderWithPaymentResult(
            ns::Url::URLWithString(testkit::FakeWallet::returnUrl(
                kScheme, pays ? "9000" : "6001", pays ? "ok" : "用户中途取消",
                pays ? testkit::FakeWallet::paidResult(*handOff) : order)),
            block);
      }
      EXPECT_EQ(heard, c.heard);
      EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Idle);
    }

    // The next payment reaches the gateway and pays.
    ui_.advance(2);
    results.got.clear();
    gateway.setDefault(payingCashier());
    const std::string next = "N" + std::to_string(n);
    sdk->payOrder("partner=\"P\"&out_trade_no=\"" + next + "\"", kScheme, results.block());
    ASSERT_TRUE(waitForResults(1));
    EXPECT_TRUE(results.got[0].isEqual(payResult("9000", "ok", "r")))
        << ns::describe(results.got[0]);
    EXPECT_EQ(paymentsAtTheGateway().back(), next);
    EXPECT_EQ(heard, c.heard) << "nothing late reaches the ended payment";
  }
  testkit::FakeWallet::remove();
}

// A caller done with a payment ends it wherever its road stands: the SDK's own pages go, and the
// road answers once: a cancel where nothing happened on the cashier yet (or before any page), and
// unknown once something did, or while the wallet has the order. The next payment reaches the
// gateway and pays.
TEST_F(FacadeTest, EndPaymentEndsTheRoadOnceWhereverItStands) {
  const GatewayReply cashier = GatewayReply::commands(
      "js://wappay('" + gateway.cashierUrl() + "','" + gateway.server().url("/return") + "')");
  const GatewayReply dialog = GatewayReply::commands(
      "js://confirm('Wallet','Install it?','Download','Cancel',"
      "'js://download(https://store.example/w)','js://exit')");
  struct Case {
    const char* name;
    std::function<void()> reach;  // the payment "E" (when there is one) on its way
    bool ownPage;
    std::vector<std::string> heard;  // E's answers, "/unknown" marking an unknown outcome
  };
  const std::vector<Case> cases = {
      {"idle", nullptr, false, {}},
      {"at the gateway, before any page",
       [&] {
         gateway.holdReplies("main");
         gateway.setDefault(cashier);
       },
       false,
       {"6001"}},
      {"the cashier, nothing happened on it", [&] { gateway.setDefault(cashier); }, true, {"6001"}},
      {"the cashier after a tap on it",
       [&] { gateway.setDefault(cashier); },
       true,
       {"4000/unknown"}},
      {"the cashier after a bridge call",
       [&] { gateway.setDefault(cashier); },
       true,
       {"4000/unknown"}},
      {"the confirm dialog", [&] { gateway.setDefault(dialog); }, true, {"4000"}},
      {"the wallet has the order", [&] { app->installApp(kWallet); }, false, {"4000/unknown"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string no = "E" + std::to_string(++n);
    std::vector<std::string> heard;
    auto block = [&heard](const ns::Value& r) {
      const std::string outcome = r["outcome"].stringValue();
      heard.push_back(r["resultStatus"].stringValue() + (outcome.empty() ? "" : "/" + outcome));
    };
    ui_.advance(2);
    if (c.reach) {
      c.reach();
      sdk->payOrder("partner=\"P\"&out_trade_no=\"" + no + "\"", kScheme, block);
      const std::string name = c.name;
      if (name.find("before any page") != std::string::npos) {
        ASSERT_TRUE(runUntil([&] {
          return !paymentsAtTheGateway().empty() && paymentsAtTheGateway().back() == no;
        }));
      } else if (name.find("the cashier") == 0) {
        ASSERT_TRUE(loadedCashier());
        if (name.find("tap") != std::string::npos) {
          ASSERT_TRUE(tapInCashier("#amount"));
        } else if (name.find("bridge") != std::string::npos) {
          evalInCashier("PaylaneJSBridge.setTitle('talked')");
          ASSERT_TRUE(runUntil([&] {
            return sdk->route()->webService->currentWebVC()->titleLabel()->text() == "talked";
          }));
        }
      } else if (name == "the confirm dialog") {
        ASSERT_TRUE(runUntil([&] { return sdk->confirmDialog() != nullptr; }));
        ui_.settle();
      }
    }
    EXPECT_EQ(sdk->showsOwnPage(), c.ownPage);
    sdk->endPayment();
    EXPECT_EQ(heard, c.heard) << "answered once, at once";
    sdk->endPayment();  // a second end finds nothing more to end
    gateway.releaseHeld();
    ui_.advance(MQPWebService::kSlideDuration);
    ns::RunLoop::main()->runUntilIdle();
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(sdk->roadStage(), PaylaneSDK::RoadStage::Idle);
    EXPECT_FALSE(sdk->showsOwnPage());
    EXPECT_FALSE(sdk->confirmDialog());
    EXPECT_FALSE(sdk->route()->webService->isShown());
    app->removeApp(kWallet);

    // The next payment reaches the gateway and pays.
    ui_.advance(2);
    results.got.clear();
    gateway.setDefault(payingCashier());
    const std::string next = "N" + std::to_string(n);
    sdk->payOrder("partner=\"P\"&out_trade_no=\"" + next + "\"", kScheme, results.block());
    ASSERT_TRUE(waitForResults(1));
    EXPECT_TRUE(results.got[0].isEqual(payResult("9000", "ok", "r")))
        << ns::describe(results.got[0]);
    EXPECT_EQ(paymentsAtTheGateway().back(), next);
    EXPECT_EQ(heard, c.heard) << "nothing late reaches the ended payment";
  }
}

TEST(FacadeParts, AuthInfoFormsAndResultStrings) {
  APayAuthInfo all("A", "P", "R");
  EXPECT_EQ(all.description(), "thirdpartyId=A&redirectUri=R&pid=P");
  EXPECT_EQ(all.wapDescription(), "app_id=A&redirect_url=R&partner=P");
  APayAuthInfo pidOnly(std::nullopt, "P", std::nullopt);
  EXPECT_EQ(pidOnly.description(), "&pid=P");
  EXPECT_EQ(pidOnly.wapDescription(), "&partner=P");

  EXPECT_EQ(PaylaneSDK::valueOfResultString("a=\"1\"&trade_token=\"T&x\"&b=\"2\"", "trade_token"),
            "T&x");
  EXPECT_EQ(PaylaneSDK::valueOfResultString("a=1&trade_token=T", "trade_token"), "T");
  EXPECT_EQ(PaylaneSDK::valueOfResultString("a=1&trade_token=", "trade_token"), std::nullopt);
  EXPECT_EQ(PaylaneSDK::valueOfResultString("", "a"), std::nullopt);
  EXPECT_EQ(PaylaneSDK::routeTypeWithConfig(ns::Value("plnminipayauth")), 1);
  EXPECT_EQ(PaylaneSDK::routeTypeWithConfig(ns::Value("safepay")), 2);
  EXPECT_EQ(PaylaneSDK::routeTypeWithConfig(ns::Value("h5pay")), 4);
}

TEST_F(FacadeTest, AreaStepAndPayPageForms) {
  struct Area {
    std::string order;
    unsigned long area;
    std::string stored;
  };
  for (const Area& a : {Area{"a=1&payment_inst=\"PAYLANEHK\"&b=2", 1, "hk"},
                        Area{"a=1&payment_inst=PAYLANEHK", 1, "hk"},
                        Area{"payment_inst=\"PAYLANECN\"", 0, "cn"}, Area{"a=1", 0, ""}}) {
    EXPECT_EQ(PaylaneSDK::area4OrderStr(a.order), a.area) << a.order;
    EXPECT_EQ(stored(APPayKeys::kPaymentType), a.stored) << a.order;
  }
  auto hosts = PaylaneSDK::payPageHosts();
  auto rest = sdk->fetchOrderInfoFromH5PayUrl(
      "https://" + hosts.wapGateway + "/service/rest.htm?req_data=" +
      "%3Cx%3E%3Crequest_token%3Eabc%3C%2Frequest_token%3E&request_token=1");
  EXPECT_EQ(rest, "_input_charset=\"utf-8\"&ordertoken=\"abc\"&pay_channel_id=\"paylane_sdk\"");
  auto exterface = sdk->fetchOrderInfoFromH5PayUrl(
      "https://" + hosts.h5Cashier + "/home/exterfaceAssign.htm?service=create_forex_trade_wap");
  ASSERT_TRUE(exterface);
  EXPECT_EQ(exterface->rfind("new_external_info==", 0), 0u);
  ns::Value json = ns::JSONSerialization::JSONObjectWithData(exterface->substr(19));
  EXPECT_EQ(
      json["url"].stringValue(),
      "https://" + hosts.h5Cashier + "/home/exterfaceAssign.htm?service=create_forex_trade_wap");
  EXPECT_FALSE(sdk->fetchOrderInfoFromH5PayUrl("https://" + hosts.h5Cashier +
                                               "/home/exterfaceAssign.htm?x=1"));
  auto trade = sdk->fetchOrderInfoFromH5PayUrl(
      "https://" + hosts.tradePage +
      "/w/trade_pay.do?trade_no=T&sid=S&return_url=http://a/?r=http://b");
  ASSERT_TRUE(trade);
  EXPECT_EQ(stored(APPayKeys::kReturnUrl), "https://a/?r=https://b");
}

// One payment road table: a script of payments, wallet answers and configuration fetches, then
// the results each payment heard (the status of every call to its blocks, in order, with
// "/unknown" when the outcome is unknown: its pay block and the standby block of its return both
// count as that payment's; an empty list means never), the gateway requests (sorted, since
// concurrent requests may arrive in either order) and the orders whose late answers must be
// logged as dropped.
class RoadTableTest;
struct RoadRow {
  const char* id;
  std::function<void(RoadTableTest&)> play;
  std::map<std::string, std::vector<std::string>> heard;
  std::vector<std::string> gatewaySaw;
  std::vector<std::string> droppedFor;
};

void PrintTo(const RoadRow& row, std::ostream* os) { *os << row.id; }

class RoadTableTest : public FacadeTest, public ::testing::WithParamInterface<RoadRow> {
 public:
  using FacadeTest::app;
  using FacadeTest::gateway;
  using FacadeTest::sdk;
  using FacadeTest::ui_;

  RoadTableTest() {
    // A gateway payment ends at once with "6004" (its cashier cannot open); a configuration
    // request reads "st_sdk_config" from the same reply.
    gateway.setDefault(
        GatewayReply::commands("js://wappay('','')", R"("end_code":"6004","st_sdk_config":{})"));
  }

  PaylaneSDK::Callback block(const std::string& who, std::function<void()> then = {}) {
    heard[who];
    return [this, who, then](const ns::Value& r) {
      const std::string outcome = r["outcome"].stringValue();
      heard[who].push_back(r["resultStatus"].stringValue() +
                           (outcome.empty() ? "" : "/" + outcome));
      if (then) then();
    };
  }
  // Order `no` in the older form (quoted pairs) or the newer (its fields as JSON in biz_content).
  static std::string order(const std::string& no, bool newer) {
    if (!newer) return "partner=\"P\"&out_trade_no=\"" + no + "\"";
    return "app_id=7&biz_content=" +
           ns::percentEncode(R"({"out_trade_no":")" + no + R"(","total_amount":"6.00"})",
                             ns::AllowedCharacters::alphanumerics()) +
           "&sign_type=RSA2&sign=S";
  }
  void pay(const std::string& no, std::function<void()> then = {}, bool newer = false) {
    sdk->payOrder(order(no, newer), kScheme, block(no, std::move(then)));
  }
  // The wallet's return for order `no` (none named when empty), heard by `who`.
  void walletAnswers(const std::string& no, const std::string& status, const std::string& who,
                     std::function<void()> then = {}, bool newer = false) {
    std::string result = no.empty() ? "" : order(no, newer) + "&success=\"true\"";
    sdk->processOrderWithPaymentResult(
        ns::Url::URLWithString(testkit::FakeWallet::returnUrl(kScheme, status, "m", result)),
        block(who, std::move(then)));
  }
  // A close of the web cashier's page, as the route hears it.
  void cashierCloses(const ns::Value& params) {
    auto route = sdk->route();
    route->webServiceCloseWithParams(*route->webService, params);
  }
  void fetchConfig(const std::string& who) {
    heard[who];
    sdk->fetchSdkConfigWithBlock([this, who](bool ok) { heard[who].push_back(ok ? "YES" : "NO"); });
  }
  void waitFor(const std::string& who) {
    ASSERT_TRUE(runUntil([&] {
      ui_.advance(0.25);
      return !heard[who].empty();
    })) << who;
  }
  std::vector<std::string> gatewaySaw() {
    std::vector<std::string> seen;
    for (const auto& r : gateway.requests()) {
      if (r.path != "/mgw.htm") continue;
      const std::string method = r.paramJson["action"]["method"].stringValue();
      seen.push_back(method == "obtain" ? "config"
                     : method == "main"
                         ? "pay " + PaylaneSDK::outTradeNoOf(r.paramJson["external_info"].stringValue())
                         : method);
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  }

  std::map<std::string, std::vector<std::string>> heard;
};

std::vector<RoadRow> roadRows() {
  using T = RoadTableTest;
  return {
      {"PayAgainFromTheResultBlock",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.ui_.advance(2);
         t.walletAnswers("A", "9000", "A", [&t] {
           t.app->removeApp(kWallet);
           t.pay("B");
         });
       },
       {{"A", {"9000"}}, {"B", {"6004"}}},
       {"config", "config", "pay B"},
       {}},
      {"SecondPaymentWhileOneIsAtTheGateway",
       [](T& t) {
         t.gateway.holdReplies("main");
         t.pay("A");
         ASSERT_TRUE(t.gateway.waitForRequests(1));
         t.ui_.advance(2);
         t.pay("B");
         EXPECT_EQ(t.heard["B"], std::vector<std::string>{"4000"}) << "refused at once";
         t.gateway.releaseHeld();
       },
       {{"A", {"6004"}}, {"B", {"4000"}}},
       {"config", "pay A"},
       {}},
      {"StaleReturnDuringTheNextGatewayPayment",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.walletAnswers("A", "9000", "A");
         t.ui_.advance(2);
         t.app->removeApp(kWallet);
         t.gateway.holdReplies("main");
         t.pay("B");
         t.walletAnswers("A", "9000", "stale");
         t.gateway.releaseHeld();
       },
       {{"A", {"9000"}}, {"B", {"6004"}}, {"stale", {}}},
       {"config", "config", "pay B"},
       {"A"}},
      {"StaleReturnDuringTheNextWalletPayment",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.walletAnswers("A", "9000", "A");
         t.ui_.advance(2);
         t.pay("B");
         t.walletAnswers("A", "9000", "stale");
         t.walletAnswers("B", "6001", "B");
       },
       {{"A", {"9000"}}, {"B", {"6001"}}, {"stale", {}}},
       {"config", "config"},
       {"A"}},
      {"DuplicateReturn",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.walletAnswers("A", "9000", "A");
         t.walletAnswers("A", "9000", "again");
       },
       {{"A", {"9000"}}, {"again", {}}},
       {"config"},
       {"A"}},
      {"UnsolicitedReturn",
       [](T& t) {
         t.pay("A");
         t.waitFor("A");
         t.walletAnswers("", "9000", "stray");
       },
       {{"A", {"6004"}}, {"stray", {}}},
       {"config", "pay A"},
       {}},
      // The wallet had A and never answered: when B replaces it, whether A was paid is unknown,
      // and A's answer that still comes is dropped.
      {"WaitingPaymentReplacedByTheNext",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.ui_.advance(2);
         t.pay("B");
         EXPECT_EQ(t.heard["A"], std::vector<std::string>{"4000/unknown"}) << "ended at once";
         t.walletAnswers("A", "9000", "late");
         t.walletAnswers("B", "9000", "B");
       },
       {{"A", {"4000/unknown"}}, {"B", {"9000"}}, {"late", {}}},
       {"config", "config"},
       {"A"}},
      // A success that names no order could be any payment's: the waiting one ends as unknown,
      // never as paid; its own answer after that is dropped.
      {"SuccessThatNamesNoOrder",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.walletAnswers("", "9000", "A");
         t.walletAnswers("A", "9000", "late");
       },
       {{"A", {"4000/unknown"}}, {"late", {}}},
       {"config"},
       {"A"}},
      {"CancelThatNamesNoOrder",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A");
         t.walletAnswers("", "6001", "A");
       },
       {{"A", {"6001"}}},
       {"config"},
       {}},
      {"NewerOrderFormNamesItsOrderInBizContent",
       [](T& t) {
         t.app->installApp(kWallet);
         t.pay("A", {}, true);
         t.walletAnswers("B", "9000", "other", {}, true);
         t.walletAnswers("A", "9000", "A", {}, true);
       },
       {{"A", {"9000"}}, {"other", {}}},
       {"config"},
       {"B"}},
      {"LateCashierCloseDuringTheNextPayment",
       [](T& t) {
         t.pay("A");
         t.waitFor("A");
         t.app->installApp(kWallet);
         t.ui_.advance(2);
         t.pay("B");
         t.cashierCloses(ns::Dictionary{{"end_code", ns::Value("9000")}});
         t.walletAnswers("B", "6001", "B");
       },
       {{"A", {"6004"}}, {"B", {"6001"}}},
       {"config", "config", "pay A"},
       {"A"}},
      // Nothing has replaced A's road: only its stage says it has ended.
      {"LateCashierCloseAfterItsPaymentEnded",
       [](T& t) {
         t.pay("A");
         t.waitFor("A");
         const auto token = t.sdk->fetchTradeToken();
         t.cashierCloses(ns::Dictionary{{"end_code", ns::Value("9000")},
                                        {"result", ns::Value("trade_token=\"LATE\"")}});
         EXPECT_EQ(t.sdk->fetchTradeToken(), token) << "a dropped close leaves nothing behind";
       },
       {{"A", {"6004"}}},
       {"config", "pay A"},
       {"A"}},
      {"ConfigurationFetchOverlappingAResult",
       [](T& t) {
         t.gateway.holdReplies("obtain");
         t.fetchConfig("config");
         t.pay("A");
         t.waitFor("A");
         t.gateway.releaseHeld();
       },
       {{"A", {"6004"}}, {"config", {"YES"}}},
       {"config", "config", "pay A"},
       {}},
      // Authorisation returns are taken only while an authorisation waits for the wallet.
      {"AuthorisationReturnWithNoneWaiting",
       [](T& t) {
         t.sdk->processAuthResult(ns::Url::URLWithString(std::string(kScheme) + "://auth/?a=1"),
                                  t.block("stray"));
       },
       {{"stray", {}}},
       {},
       {}},
      {"AuthorisationReturnAfterItsAuthorisationEnded",
       [](T& t) {
         t.app->installApp(kWallet);
         t.sdk->auth_V2WithInfo(std::string("apiname=auth"), kScheme, t.block("auth"));
         const auto url = ns::Url::URLWithString(
             testkit::FakeWallet::returnUrl(kScheme, "9000", "m", "auth_code=\"C\""));
         t.sdk->processAuth_V2Result(url, t.block("auth"));
         t.sdk->processAuth_V2Result(url, t.block("again"));
       },
       {{"auth", {"9000"}}, {"again", {}}},
       {"config"},
       {}},
  };
}

TEST_P(RoadTableTest, EachPaymentHearsOnceAndItsOrderReachesTheGatewayOnce) {
  const RoadRow& row = GetParam();
  ns::LogCapture logged;
  row.play(*this);
  std::size_t expected = 0;
  for (const auto& [who, statuses] : row.heard) expected += statuses.size();
  ASSERT_TRUE(runUntil([&] {
    ui_.advance(0.25);
    std::size_t got = 0;
    for (const auto& [who, statuses] : heard) got += statuses.size();
    return got >= expected && gatewaySaw().size() >= row.gatewaySaw.size();
  }));
  EXPECT_EQ(heard, row.heard);
  EXPECT_EQ(gatewaySaw(), row.gatewaySaw);
  for (const auto& [who, statuses] : row.heard) {
    if (statuses.empty()) {
      EXPECT_TRUE(logged.contains("dropped")) << who << "'s return is logged";
    }
  }
  for (const auto& no : row.droppedFor) {
    const auto lines = logged.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                              return line.find("order " + no) != std::string::npos &&
                                     line.find("dropped") != std::string::npos;
                            }))
        << "a dropped answer for order " << no << " is logged with its number";
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, RoadTableTest, ::testing::ValuesIn(roadRows()),
                         [](const auto& info) { return std::string(info.param.id); });

}  // namespace
