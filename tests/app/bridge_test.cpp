#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "app/ZUGameWebViewController.h"
#include "app/ZUReachability.h"
#include "app_helpers.h"
#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SDataCenter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/AlertController.h"

namespace {

using apptest::GamePageFixture;

class BridgeTest : public ::testing::Test, public GamePageFixture {};

const std::string kRoleTexts =
    R"j({"roleId":"12","roleName":"(null)","zoneId":"(null)","zoneName":"(null)","partyName":"(null)",)j"
    R"j("roleLevel":"3","roleVipLevel":"(null)","balance":"(null)","isNewRole":"(null)"})j";
// Keys the page left out stay out (a null counts as left out).
const std::string kPayTexts = R"j({"productId":"p1","productPrice":"6.00","productCount":"1"})j";

TEST_F(BridgeTest, PageMessagesReachThePlatformModule) {
  struct Case {
    const char* what;
    const char* name;
    const char* body;  // a script expression
    bool logined;
    std::vector<std::string> calls;
    const char* logLine;  // always-written or debug line expected, "" for none
  };
  const Case cases[] = {
      {"role info",
       "SJsToClient",
       "JSON.stringify({action:'setRoleInfo',param:{roleId:12,roleLevel:3}})",
       true,
       {"setRoleInfo " + kRoleTexts},
       ""},
      {"role info before login",
       "SJsToClient",
       "JSON.stringify({action:'setRoleInfo',param:{roleId:1}})",
       false,
       {},
       "DAZIV:未登录不能调用setRoleInfo"},
      {"pay",
       "SJsToClient",
       "JSON.stringify({action:'pay',param:{productId:'p1',productPrice:'6.00',productCount:1,"
       "isNewRole:1,"
       "zoneId:null}})",
       true,
       {"doPay " + kPayTexts},
       ""},
      {"pay before login",
       "SJsToClient",
       "JSON.stringify({action:'pay',param:{productId:'p1'}})",
       false,
       {},
       "DAZIV:未登录不能调用doPay"},
      {"account switch",
       "SJsToClient",
       "JSON.stringify({action:'accountSwitch'})",
       false,
       {"doAccountSwitch"},
       ""},
      {"level from text",
       "SJsToClient",
       "JSON.stringify({action:'roleLevelUpgrade',param:{roleLevel:'42'}})",
       false,
       {"onRoleLevelUpgrade 42"},
       ""},
      {"name",
       "SJsToClient",
       "JSON.stringify({action:'roleNameUpdate',param:{roleName:'新名字'}})",
       false,
       {"onRoleNameUpdate 新名字"},
       ""},
      {"numeric name",
       "SJsToClient",
       "JSON.stringify({action:'roleNameUpdate',param:{roleName:2024}})",
       false,
       {"onRoleNameUpdate 2024"},
       ""},
      {"close account",
       "SJsToClient",
       "JSON.stringify({action:'closeAccount'})",
       false,
       {"doShowCloseAccount"},
       ""},
      {"gift is always 0",
       "SJsToClient",
       "JSON.stringify({action:'discountGift',param:{giftId:9}})",
       false,
       {"doShowDiscountGift 0"},
       ""},
      {"store is always 0",
       "SJsToClient",
       "JSON.stringify({action:'superStore',param:{storeId:1}})",
       false,
       {"doShowSuperStore 0"},
       ""},
      {"unknown action", "SJsToClient", "JSON.stringify({action:'dance'})", true, {}, ""},
      {"action not a text", "SJsToClient", "JSON.stringify({action:5})", true, {}, ""},
      {"wrong name",
       "SClientToJs",
       "JSON.stringify({action:'closeAccount'})",
       true,
       {},
       "DAZIV:JS调用客户端错误："},
      {"not JSON", "SJsToClient", "'login please'", true, {}, ""},
      {"string fragment", "SJsToClient", "JSON.stringify('login')", true, {}, ""},
      {"number fragment", "SJsToClient", "'12'", true, {}, ""},
      {"top-level array", "SJsToClient", "JSON.stringify([{action:'closeAccount'}])", true, {}, ""},
      {"empty body", "SJsToClient", "''", true, {}, ""},
      {"object instead of a text", "SJsToClient", "({action:'closeAccount'})", true, {}, ""},
  };
  SDataCenter::getInstance()->setDebugEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform->calls.clear();
    platform->logined = c.logined;
    ns::LogCapture log;
    ASSERT_TRUE(postAndSettle(c.name, c.body));
    EXPECT_EQ(platform->calls, c.calls);
    EXPECT_FALSE(platform->offMain);
    for (const char* line : {"DAZIV:未登录不能调用setRoleInfo", "DAZIV:未登录不能调用doPay",
                             "DAZIV:JS调用客户端错误："}) {
      bool expected = std::string(c.logLine) == line;
      EXPECT_EQ(log.contains(line), expected) << line;
    }
  }
  EXPECT_TRUE(received() == std::vector<std::string>{"{action:1}"}) << "nothing goes back to the page";
}

TEST_F(BridgeTest, LoginRunsOneSecondLaterOnTheMainThread) {
  ASSERT_TRUE(postAndSettle("SJsToClient", "JSON.stringify({action:'login'})"));
  EXPECT_TRUE(platform->calls.empty());
  ui.advance(0.9);
  EXPECT_TRUE(platform->calls.empty());
  ui.advance(0.1);
  EXPECT_EQ(platform->calls, std::vector<std::string>{"doLogin"});
  EXPECT_FALSE(platform->offMain);
}

TEST_F(BridgeTest, CallbacksReachThePageAsActionCodes) {
  struct Case {
    long long type;
    ns::Value result;
    std::optional<std::string> sent;
  };
  const Case cases[] = {
      {0, ns::Value(ns::Dictionary{{"x", "y"}}), std::nullopt},
      {1, ns::Value(), R"j({"action":"2"})j"},
      {2, ns::Value(ns::Dictionary{{"uid", "7"}, {"token", "ab cd\nef"}}),
       R"j({"action":"3","param":{"uid":"7","token":"abcd\nef"}})j"},
      {3, ns::Value(ns::Dictionary{}), R"j({"action":"4"})j"},
      {4, ns::Value(), R"j({"action":"5"})j"},
      {5, ns::Value(), R"j({"action":"6"})j"},
      {6, ns::Value(ns::Dictionary{{"money", "6.00"}}), R"j({"action":"7","param":{"money":"6.00"}})j"},
      {7, ns::Value(), R"j({"action":"8"})j"},
      {8, ns::Value(), R"j({"action":"13"})j"},
      {9, ns::Value(), R"j({"action":"14"})j"},
  };
  std::vector<std::string> expected{"{action:1}"};
  for (const Case& c : cases) {
    DAZIVPlatform::getInstance()->callbackWithAction(ns::Value(c.type), c.result);
    if (c.sent) expected.push_back(*c.sent);
  }
  ASSERT_TRUE(waitForReceived(expected.size()));
  ui.settle();
  EXPECT_EQ(received(), expected);
}

TEST_F(BridgeTest, CallbackValuesReachThePageIntact) {
  // No blanks: those are taken out of the text on the way, as the page expects.
  const std::string value = "it's\\a\"b\nc\r\u2028d\u2029e</script>');window.pwned=1;('";
  DAZIVPlatform::getInstance()->callbackWithAction(ns::Value(2), ns::Value(ns::Dictionary{{"v", value}}));
  ASSERT_TRUE(waitForReceived(2));
  EXPECT_EQ(web_driver.evaluate(web(), "JSON.parse(window.got[1]).param.v"), ns::Value(value));
  EXPECT_EQ(web_driver.evaluate(web(), "typeof window.pwned"), ns::Value("undefined"));
}

TEST_F(BridgeTest, ScriptsFromOtherThreadsHopToTheMainThread) {
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    controller->SClientToJs(R"j({"action":"9"})j");
    returned = true;
  });
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return returned.load(); }, web_driver.timeout()));
  worker.join();
  ASSERT_TRUE(waitForReceived(2));
  EXPECT_EQ(received().back(), R"j({"action":"9"})j");
}

TEST_F(BridgeTest, UnwritableResultSendsAnEmptyObject) {
  EXPECT_EQ(ZUGameWebViewController::jsonStringFromDictionary(
                ns::Value(ns::Dictionary{{"when", ns::Value(ns::Date{})}})),
            "{}");
  EXPECT_EQ(ZUGameWebViewController::jsonStringFromDictionary(
                ns::Value(ns::Dictionary{{"a b", "c d"}, {"e", "f\ng"}})),
            R"j({"ab":"cd","e":"f\ng"})j");
}

TEST_F(BridgeTest, PageReloadsOnlyWhenTheNetworkReturns) {
  web_driver.evaluate(web(), "window.before = 1; 0");
  setReachable(true);
  ASSERT_TRUE(web_driver.waitForScript(web(), "!window.before && window.got.includes('{action:1}')"));
  EXPECT_EQ(pageLoads(), 2u);
  EXPECT_EQ(web().URL()->absoluteString(), ZUGameWebViewController::gamePageAddress());

  // Wi-Fi to cellular: still reachable, the round goes on.
  web_driver.evaluate(web(), "window.before = 1; 0");
  setNetworkFlags(sc::kReachabilityFlagsReachable | sc::kReachabilityFlagsIsWWAN);
  ns::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(pageLoads(), 2u);
  EXPECT_EQ(web_driver.evaluate(web(), "window.before").integerValue(), 1);

  setReachable(false);
  setReachable(true);
  ASSERT_TRUE(web_driver.waitForScript(web(), "!window.before"));
  EXPECT_EQ(pageLoads(), 3u);
}

TEST(GamePageStartUp, AReachableNetworkAtStartLoadsThePageOnce) {
  GamePageFixture page(sc::kReachabilityFlagsReachable);
  ns::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(page.pageLoads(), 1u);
}

// After a navigation to another site, that site gets no bridge: its messages are ignored and the
// login result (with its signature and token) is not sent to it.
TEST_F(BridgeTest, AnotherOriginGetsNoAnswer) {
  testkit::FakeServer other;
  other.route("GET", "/elsewhere", testkit::Reply::text(pageHtml(), "text/html; charset=utf-8"));
  web().loadRequest(ns::UrlRequest::requestWithURL(other.url("/elsewhere")));
  ASSERT_TRUE(web_driver.waitForLoad(web(), "/elsewhere"));
  ns::LogCapture log;
  platform->logined = true;
  web_driver.evaluate(web(), "send('SJsToClient', JSON.stringify({action:'closeAccount'})); 0");
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return log.contains("ignored a bridge message from"); }, web_driver.timeout()));
  EXPECT_TRUE(platform->calls.empty());

  DAZIVPlatform::getInstance()->callbackWithAction(
      ns::Value(2), ns::Value(ns::Dictionary{{"userId", "u1"}, {"token", "secret"}}));
  ns::RunLoop::main()->runUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(log.contains("not sent to"));
  EXPECT_TRUE(received().empty()) << "neither the ready call nor the login result";
}

TEST_F(BridgeTest, ScriptPanels) {
  bool alerted = false;
  controller->webViewRunJavaScriptAlertPanelWithMessage(web(), "你好", {}, [&] { alerted = true; });
  ui.advance(1.0);
  EXPECT_EQ(ui.alertTitle(), "");
  EXPECT_EQ(ui.alertMessage(), "你好");
  EXPECT_EQ(ui.alertButtons(), std::vector<std::string>{"确认"});
  EXPECT_TRUE(ui.answerAlert("确认"));
  ui.advance(1.0);
  EXPECT_TRUE(alerted);

  std::vector<bool> answers;
  for (const char* button : {"取消", "确认"}) {
    controller->webViewRunJavaScriptConfirmPanelWithMessage(web(), "继续吗", {},
                                                            [&](bool yes) { answers.push_back(yes); });
    ui.advance(1.0);
    EXPECT_EQ(ui.alertTitle(), "提示");
    EXPECT_EQ(ui.alertButtons(), (std::vector<std::string>{"取消", "确认"}));
    EXPECT_TRUE(ui.answerAlert(button));
    ui.advance(1.0);
  }
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));

  std::optional<std::string> typed;
  controller->webViewRunJavaScriptTextInputPanelWithPrompt(web(), "名字", std::nullopt, {},
                                                           [&](std::optional<std::string> t) { typed = t; });
  ui.advance(1.0);
  EXPECT_EQ(ui.alertTitle(), "名字");
  EXPECT_EQ(ui.alertButtons(), std::vector<std::string>{"完成"});
  EXPECT_TRUE(ui.answerAlert("完成"));
  ui.advance(1.0);
  EXPECT_EQ(typed, "");
}

TEST_F(BridgeTest, ControllerSettings) {
  EXPECT_TRUE(controller->prefersStatusBarHidden());
  EXPECT_TRUE(controller->shouldAutorotate()) << "no answer from the plugin";
  platform->autorotate = false;
  EXPECT_FALSE(controller->shouldAutorotate());
  EXPECT_FALSE(web().scrollView()->bounces);
  auto names = web().configuration()->userContentController->scriptMessageHandlerNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SClientToJs", "SJsToClient"}));
  ASSERT_TRUE(web().backgroundColor());
  ASSERT_TRUE(web().backgroundColor()->patternImage());
  EXPECT_EQ(web().backgroundColor()->patternImage()->size(), controller->view()->bounds().size);
}

}  // namespace

namespace {

TEST(GamePageController, RemovesItsHandlersWhenItGoes) {
  h5test::TestHomes homes;
  testkit::UiDriver ui;
  auto controller = std::make_shared<ZUGameWebViewController>();
  auto contents = controller->webView()->configuration()->userContentController;
  EXPECT_EQ(contents->scriptMessageHandlerNames().size(), 2u);
  controller.reset();
  EXPECT_TRUE(contents->scriptMessageHandlerNames().empty());
}

}  // namespace
