/*
 * Checks how the activity web page behaves from opening to closing, over a window that stands for
 * the game. A loopback server supplies the page, bridge messages are handed to its user content
 * controller as if script had posted them, and the effects are read from the shared window
 * manager, a recording platform plugin and the captured log. The window manager outlives a single
 * test, so it is reset before and after use. Timed behaviour is stepped with the UI driver, while
 * loads over real sockets are waited for by polling.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SUtils.h"
#include "gamesdk/SWindowManager.h"
#include "gamesdk/ZUH5ActivityWebViewController.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/webkit/WebViewConfiguration.h"
#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace ns {
// Lives in the namespace of Value because gtest finds PrintTo by argument-dependent lookup; failed
// comparisons then print readable text.
inline void PrintTo(const Value& v, std::ostream* os) { *os << describe(v); }
}  // namespace ns

namespace {

using ns::Dictionary;
using ns::Value;
using Page = ZUH5ActivityWebViewController;
constexpr const char* kBackToGame = "返回游戏";

// Null both when no window is up and when its root is some other controller, so the tests can use
// a null result to mean that the page is not showing.
std::shared_ptr<Page> shownPage() {
  auto window = SWindowManager::getInstance()->window();
  return std::dynamic_pointer_cast<Page>(window ? window->rootViewController() : nullptr);
}

// Keeps the parameters exactly as the platform plugin receives them, so a test can compare both
// their content and the number of calls.
class PayRecorder : public roadtest::TestPlatformPlugin {
 public:
  void doPay(const Value& params) override { payments.push_back(params); }
  std::vector<Value> payments;
};

class ActivityPageTest : public ::testing::Test {
 protected:
  ActivityPageTest() {
    auto window = ui.showWindow();
    window->setRootViewController(std::make_shared<ui::ViewController>());
    SWindowManager::resetForTesting();
    // The plugin and the route have to be in place before the page opens, since the load starts
    // there and payments go to the installed plugin.
    SPluginManager::getInstance()->setPlugins({plugin});
    world.server.server().route("GET", "/api/vezover2/lumora/sdkh5activity/home/vezover2",
                                testkit::Reply::text("<p>activity</p>", "text/html"));
    SUtils::openH5ActivityWebView(world.server.url("sdkh5activity/home/vezover2?acid=1"));
    ui.settle();
  }
  ~ActivityPageTest() override { SWindowManager::resetForTesting(); }

  // Looked up afresh on each call, so it turns null once the window closes; post() dereferences it
  // and therefore needs an open page.
  std::shared_ptr<Page> page() const { return shownPage(); }
  // Posts a message the way the page does: through the content controller's handlers.
  void post(const std::string& name, const Value& body) {
    wk::ScriptMessage message;
    message.name = name;
    message.body = body;
    page()->webView()->configuration()->userContentController->deliver(message);
    ui.settle();
  }

  // Members are destroyed only after the destructor body, so the window manager is reset while the
  // server and the UI driver still exist.
  roadtest::World world;
  testkit::UiDriver ui;
  std::shared_ptr<PayRecorder> plugin = std::make_shared<PayRecorder>();
  ns::LogCapture log;
};

TEST_F(ActivityPageTest, BackGameClosesTheWindowOnlyFromTheClientChannel) {
  ASSERT_TRUE(page());
  EXPECT_EQ(page()->url(), world.server.url("sdkh5activity/home/vezover2?acid=1"));
  // Held weakly, because a strong pointer here would itself keep the page alive and defeat the
  // expiry check at the end.
  std::weak_ptr<ZUH5ActivityWebViewController> weak = page();
  post("SClientToJs", R"({"action":"backGame"})");
  EXPECT_TRUE(page());
  post("SJsToClient", R"({"action":"other"})");
  EXPECT_TRUE(page());
  post("SJsToClient", R"({"action":"backGame"})");
  EXPECT_FALSE(SWindowManager::getInstance()->window());
  ui.settle();
  EXPECT_TRUE(weak.expired()) << "the message handler must not keep the page alive";
}

// Numbers arrive as text (6 becomes "6"), strings pass unchanged, and an object under extendInfo
// becomes JSON text, while the array under x takes its describe() form. A missing or non-object
// param still reaches the plugin once, with an empty dictionary.
TEST_F(ActivityPageTest, PayHandsTextValuesToThePlatform) {
  struct Case {
    const char* body;
    Dictionary expected;
  };
  const Case cases[] = {
      {R"({"action":"pay","param":{"productPrice":6,"extendInfo":{"a":1}}})",
       {{"productPrice", "6"}, {"extendInfo", R"({"a":1})"}}},
      {R"({"action":"pay","param":{"extendInfo":"cp order 7","roleLevel":12.5}})",
       {{"extendInfo", "cp order 7"}, {"roleLevel", "12.5"}}},
      {R"({"action":"pay","param":{"extendInfo":5,"x":[1,2]}})",
       {{"extendInfo", "5"}, {"x", ns::describe(Value(ns::Array{Value(1), Value(2)}))}}},
      {R"({"action":"pay"})", {}},
      {R"({"action":"pay","param":"6"})", {}},
  };
  for (const Case& c : cases) {
    plugin->payments.clear();
    post("SJsToClient", c.body);
    // Fatal on a mismatch, because the next line indexes the first payment.
    ASSERT_EQ(plugin->payments.size(), 1u) << c.body;
    EXPECT_EQ(plugin->payments[0], Value(c.expected)) << c.body;
  }
  EXPECT_TRUE(page()) << "the page stays open under the checkout";
}

// Covers text that is empty, not JSON, or JSON with an array on top, and bodies that are not text
// at all. The last body is a dictionary naming backGame: the page must survive it, since the
// action only counts inside JSON text.
TEST_F(ActivityPageTest, MalformedMessagesAreOnlyLogged) {
  for (const Value& body : {Value(""), Value("not json"), Value(R"(["pay"])"), Value(12),
                            Value(Dictionary{{"action", "backGame"}})}) {
    // Cleared for each body, so that a line logged for an earlier one cannot satisfy the check.
    log.clear();
    post("SJsToClient", body);
    EXPECT_TRUE(log.contains("DAZIV:-------")) << ns::describe(body);
  }
  EXPECT_TRUE(plugin->payments.empty());
  EXPECT_TRUE(page());
}

// A page that talks to the bridge works: it keeps its look, whatever the time it stays open.
TEST_F(ActivityPageTest, APageThatUsesTheBridgeKeepsItsLook) {
  post("SJsToClient", R"({"action":"pay","param":{"productPrice":6}})");
  ui.advance(Page::kBridgeWaitSeconds * 3);
  EXPECT_FALSE(page()->backButton());
  EXPECT_FALSE(ui.findByText(kBackToGame));
  // Its web content ended (not reloaded): the empty page that is left can no longer close itself.
  page()->webViewWebContentProcessDidTerminate(*page()->webView());
  ui.settle();
  // The button is there after settling alone, without stepping through another bridge wait, even
  // though this page had used the bridge before.
  ASSERT_TRUE(ui.tapText(kBackToGame));
  EXPECT_FALSE(SWindowManager::getInstance()->window());
}

TEST_F(ActivityPageTest, PanelsAnswerThePage) {
  auto& web = *page()->webView();
  // Starts empty so that a completion handler that never runs fails the check below: an unset
  // optional differs from an empty string, which is the valid answer when the player clears the
  // field.
  std::optional<std::string> typed;
  page()->webViewRunJavaScriptTextInputPanelWithPrompt(
      web, "名字", "默认", {}, [&](std::optional<std::string> t) { typed = t; });
  ui.advance(0.5);
  auto alert = ui.alertController();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title(), "名字");
  EXPECT_EQ(alert->textFields().at(0)->text(), "默认");
  alert->textFields()[0]->setText("");
  ASSERT_TRUE(ui.answerAlert("完成"));
  EXPECT_EQ(typed, "");

  // Gives the first alert time to go before the second panel is requested.
  ui.advance(0.5);
  std::optional<bool> confirmed;
  page()->webViewRunJavaScriptConfirmPanelWithMessage(web, "确定?", {},
                                                      [&](bool b) { confirmed = b; });
  ui.advance(0.5);
  EXPECT_EQ(ui.alertTitle(), "提示");
  ASSERT_TRUE(ui.answerAlert("取消"));
  EXPECT_EQ(confirmed, false);
}

// A loopback port nothing listens on.
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in the zeroed address is 0, which lets the system pick a free one; getsockname then
  // reads it back. Since listen() is never called and the socket is closed, connecting to that
  // port is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The page has no close control: one that cannot be shown gives the game back at once.
TEST(ActivityPageFailure, APageThatCannotLoadClosesItsWindow) {
  roadtest::World world;
  testkit::UiDriver ui;
  auto game = ui.showWindow();
  game->setRootViewController(std::make_shared<ui::ViewController>());
  // The cases fail at different stages: the address itself, the connection, the engine's own port
  // check, and an HTTP reply for a path that has no route here.
  const std::pair<const char*, std::string> cases[] = {
      {"not an address", "::not an address::"},
      {"connection refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/activity"},
      {"a port the engine refuses", "http://127.0.0.1:1/activity"},
      {"server error status", world.server.url("sdkh5activity/missing")},
  };
  for (const auto& [what, address] : cases) {
    SCOPED_TRACE(what);
    SWindowManager::resetForTesting();
    SUtils::openH5ActivityWebView(address);
    ui.settle();
    // The failure of a load arrives asynchronously, so the closing of the window is polled for
    // instead of being expected right after settling.
    EXPECT_TRUE(world.runUntil([] { return !SWindowManager::getInstance()->window(); }))
        << "the dimmed window stays over the game";
    EXPECT_TRUE(game->isKeyWindow());
    ui.settle();
    // Looked for after the window has gone, so the message has to be shown somewhere that outlives
    // it.
    EXPECT_TRUE(ui.findByText(Page::kLoadFailedMessage)) << "closed without a word";
    ui.advance(6);  // the message fades before the next case
  }
  SWindowManager::resetForTesting();
}

// Pages that load (200) but do not work: nothing in them can post "backGame". The player gets
// "返回游戏" once the page has been quiet for the wait, and only once.
TEST(ActivityPageFailure, APageThatNeverCallsBackOffersTheWayBack) {
  roadtest::World world;
  testkit::UiDriver ui;
  auto game = ui.showWindow();
  game->setRootViewController(std::make_shared<ui::ViewController>());
  const struct {
    const char* what;
    testkit::Reply reply;
  } cases[] = {
      {"garbage served as text/html",
       testkit::Reply::text("<html>not what the client expects</html>", "text/html")},
      {"unreadable bytes",
       testkit::Reply::text(std::string("\x01\xff\xfe{", 4), "application/json")},
      {"a script that never posts",
       testkit::Reply::text("<meta charset=utf-8><p>活动</p><script>var shown = 1;</script>",
                            "text/html")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own path (quiet1, quiet2, quiet3), so no route set for one case can
    // answer another.
    const std::string path = "sdkh5activity/quiet" + std::to_string(++n);
    world.server.server().route("GET", "/api/vezover2/lumora/" + path, c.reply);
    SWindowManager::resetForTesting();
    SUtils::openH5ActivityWebView(world.server.url(path));
    ui.settle();
    auto page = shownPage();
    ASSERT_TRUE(page);
    // The load has to end before the clock is stepped, because the quiet time being measured
    // belongs to a loaded page.
    EXPECT_TRUE(world.runUntil([&] { return !page->webView()->isLoading(); }));
    // Stops half a second short of the wait, where the button must still be absent. The next half
    // second completes the wait, and three further waits show that no second button is added.
    ui.advance(Page::kBridgeWaitSeconds - 0.5);
    EXPECT_FALSE(ui.findByText(kBackToGame)) << "too early: a working page keeps its look";
    ui.advance(0.5);
    ui.advance(Page::kBridgeWaitSeconds * 3);
    auto shown = ui.findAllByText(kBackToGame);
    // Counts button views only, since another view with the same text, such as a button's own
    // label, may be found too.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto& v) { return std::dynamic_pointer_cast<ui::Button>(v); }),
              1);
    auto findings = testkit::LayoutAudit::check(std::string("activity page, ") + c.what);
    EXPECT_TRUE(findings.empty()) << testkit::LayoutAudit::report(findings);
    std::weak_ptr<Page> weak = page;
    // Releases the test's own strong reference, without which the weak pointer could not expire
    // after the tap.
    page.reset();
    ASSERT_TRUE(ui.tapText(kBackToGame));
    EXPECT_FALSE(SWindowManager::getInstance()->window());
    EXPECT_TRUE(game->isKeyWindow());
    ui.settle();
    EXPECT_TRUE(weak.expired()) << "the button must not keep the page alive";
  }
  SWindowManager::resetForTesting();
}

}  // namespace
