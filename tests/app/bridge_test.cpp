/*
 * Checks the bridge between the game page and the native shell in both directions: messages posted
 * by page script become plugin calls, and platform results become action codes in the page.
 * BridgeTest uses the recording plugin and looks at single messages, callbacks, reloads, panels
 * and settings. PageReferenceTest puts the shell's own plugin behind the page, with the payment
 * facade and game server answered by the test, and walks through logins, payments and account
 * switches. The documentation tables are parsed into a Reference and compared with both the plugin
 * calls and the codes the page received.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "app/ZUGameWebViewController.h"
#include "app/ZUReachability.h"
#include "app_helpers.h"
#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SErrorPlatform.h"
#include "gamesdk/SPlatformWrapper.h"
#include "gamesdk/SPluginManager.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/AlertController.h"
#include "platform/webkit/DisplayInput.h"
#include "platformsdk/core/TavikSDK.h"
#include "testing/FakeGameServer.h"
#include "testing/TurnMeter.h"

namespace {

using apptest::GamePageFixture;

// The fixture is a base class, so its constructor has already loaded the page and seen the ready
// call when a test body starts, and its members are in scope there.
class BridgeTest : public ::testing::Test, public GamePageFixture {};

// Compared as exact text, so key order counts. The page sends roleId 12 and roleLevel 3 as numbers
// and they arrive as "12" and "3"; the seven fields it left out arrive as the text "(null)".
const std::string kRoleTexts =
    R"j({"roleId":"12","roleName":"(null)","zoneId":"(null)","zoneName":"(null)","partyName":"(null)",)j"
    R"j("roleLevel":"3","roleVipLevel":"(null)","balance":"(null)","isNewRole":"(null)"})j";
// Keys the page left out stay out (a null counts as left out).
const std::string kPayTexts = R"j({"productId":"p1","productPrice":"6.00","productCount":"1"})j";

// Runs each message against a cleared recording and compares the whole call list, so an extra call
// fails as surely as a missing one. The cases share one page, and its received calls add up over
// the loop; that is what the check after the loop relies on.
TEST_F(BridgeTest, PageMessagesReachThePlatformModule) {
  struct Case {
    const char* what;
    const char* name;
    const char* body;  // a script expression
    bool logined;
    std::vector<std::string> calls;
    const char* logLine;  // always-written or debug line expected, "" for none
  };
  // The malformed bodies at the end run logged in, so a missing call cannot be put down to the
  // login check. The payment case also sends isNewRole, which is absent from the expected text:
  // keys that do not belong to a payment are dropped.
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
  // Some of the expected lines are debug lines and would not be written otherwise. The fixture's
  // destructor turns this off again.
  SDataCenter::getInstance()->setDebugEnabled(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform->calls.clear();
    platform->logined = c.logined;
    // A new capture for each case keeps lines of earlier cases out of the check.
    ns::LogCapture log;
    ASSERT_TRUE(postAndSettle(c.name, c.body));
    EXPECT_EQ(platform->calls, c.calls);
    EXPECT_FALSE(platform->offMain);
    for (const char* line : {"DAZIV:未登录不能调用setRoleInfo", "DAZIV:未登录不能调用doPay",
                             "DAZIV:JS调用客户端错误："}) {
      // Each of the three lines is looked for in each case, so one that appears where it is not
      // expected also fails. An empty logLine matches none of them.
      bool expected = std::string(c.logLine) == line;
      EXPECT_EQ(log.contains(line), expected) << line;
    }
  }
  // Only the payment asked for before a login is answered: it failed.
  ASSERT_TRUE(waitForReceived(2));
  // Index 0 is the ready call and index 1 the refused payment. A size of exactly 2 shows that the
  // refused role report and the malformed messages were not answered.
  const std::vector<std::string> calls = received();
  ASSERT_EQ(calls.size(), 2u);
  ns::Value failed = ns::JSONSerialization::JSONObjectWithData(calls[1]);
  EXPECT_EQ(failed["action"], ns::Value("8")) << calls[1];
  EXPECT_EQ(failed["param"]["code"], ns::Value("21")) << calls[1];
  EXPECT_EQ(failed["param"]["message"], ns::Value("未登录状态不能支付")) << calls[1];
}

// The marker comes back while the login is still pending, so the recording is empty at first. It
// is still empty after 0.9 seconds, and the further 0.1 completes the second.
TEST_F(BridgeTest, LoginRunsOneSecondLaterOnTheMainThread) {
  ASSERT_TRUE(postAndSettle("SJsToClient", "JSON.stringify({action:'login'})"));
  EXPECT_TRUE(platform->calls.empty());
  ui.advance(0.9);
  EXPECT_TRUE(platform->calls.empty());
  ui.advance(0.1);
  EXPECT_EQ(platform->calls, std::vector<std::string>{"doLogin"});
  EXPECT_FALSE(platform->offMain);
}

// Types 1 to 7 are sent as the type plus one, so 2 becomes "3", but 8 and 9 become "13" and "14";
// the codes cannot be computed from the type. Type 0 sends nothing. A null or empty result leaves
// out the param key altogether, and the blank in the token is removed while its line break
// survives as an escape.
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
  // The ready call sent during the fixture's construction comes first.
  std::vector<std::string> expected{"{action:1}"};
  for (const Case& c : cases) {
    DAZIVPlatform::getInstance()->callbackWithAction(ns::Value(c.type), c.result);
    if (c.sent) expected.push_back(*c.sent);
  }
  ASSERT_TRUE(waitForReceived(expected.size()));
  // waitForReceived is satisfied by at least the given count; settling first gives a surplus call
  // the chance to show up in the comparison.
  ui.settle();
  EXPECT_EQ(received(), expected);
}

// The value holds quotes, a backslash, line breaks, the two Unicode line separators and a closing
// script tag. Pasted into a script without escaping, these could end the string literal early, and
// the tail would then run and set window.pwned. Reading the value back in the page shows it
// arrived as data.
TEST_F(BridgeTest, CallbackValuesReachThePageIntact) {
  // No blanks: those are taken out of the text on the way, as the page expects.
  const std::string value = "it's\\a\"b\nc\r\u2028d\u2029e</script>');window.pwned=1;('";
  DAZIVPlatform::getInstance()->callbackWithAction(ns::Value(2), ns::Value(ns::Dictionary{{"v", value}}));
  ASSERT_TRUE(waitForReceived(2));
  EXPECT_EQ(web_driver.evaluate(web(), "JSON.parse(window.got[1]).param.v"), ns::Value(value));
  EXPECT_EQ(web_driver.evaluate(web(), "typeof window.pwned"), ns::Value("undefined"));
}

// The main loop has to turn while the worker is in the call, since the script runs on the main
// thread. Joining first would hang if the call waited for it; the atomic flag says when the join
// can no longer block for long.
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
  // A date has no JSON form, so the whole dictionary falls back to an empty object, not just the
  // one key.
  EXPECT_EQ(ZUGameWebViewController::jsonStringFromDictionary(
                ns::Value(ns::Dictionary{{"when", ns::Value(ns::Date{})}})),
            "{}");
  // Blanks are removed from keys as well as values: "a b" becomes "ab". The line break stays,
  // written as an escape.
  EXPECT_EQ(ZUGameWebViewController::jsonStringFromDictionary(
                ns::Value(ns::Dictionary{{"a b", "c d"}, {"e", "f\ng"}})),
            R"j({"ab":"cd","e":"f\ng"})j");
}

// Reloads are detected by a mark on window: a new document does not have it, while a page that
// stayed keeps it. The fixture starts unreachable with one load, so the first return of the
// network makes 2 and the loss and return at the end makes 3. A change between two reachable
// states must leave both the mark and the count alone, or a player would lose the round.
TEST_F(BridgeTest, PageReloadsOnlyWhenTheNetworkReturns) {
  web_driver.evaluate(web(), "window.before = 1; 0");
  setReachable(true);
  ASSERT_TRUE(web_driver.waitForScript(web(), "!window.before && window.got.includes('{action:1}')"));
  EXPECT_EQ(pageLoads(), 2u);
  EXPECT_EQ(web().URL()->absoluteString(), ZUGameWebViewController::gamePageAddress());

  // Wi-Fi to cellular: still reachable, the round goes on.
  web_driver.evaluate(web(), "window.before = 1; 0");
  ASSERT_FALSE(web().isLoading());
  setNetworkFlags(sc::kReachabilityFlagsReachable | sc::kReachabilityFlagsIsWWAN);
  EXPECT_FALSE(web().isLoading()) << "a load starts as soon as it is asked for";
  EXPECT_EQ(pageLoads(), 2u);
  EXPECT_EQ(web_driver.evaluate(web(), "window.before").integerValue(), 1);

  // Each call settles before the next, so the controller sees a loss and then a return, not one
  // unchanged state.
  setReachable(false);
  setReachable(true);
  ASSERT_TRUE(web_driver.waitForScript(web(), "!window.before"));
  EXPECT_EQ(pageLoads(), 3u);
}

// Builds the fixture by hand because BridgeTest starts it with flags 0. The first report here
// already says reachable, and that must not be taken for a network that came back, which would
// load the page a second time.
TEST(GamePageStartUp, AReachableNetworkAtStartLoadsThePageOnce) {
  GamePageFixture page(sc::kReachabilityFlagsReachable);
  page.settleNetwork();
  EXPECT_FALSE(page.web().isLoading()) << "a load starts as soon as it is asked for";
  EXPECT_EQ(page.pageLoads(), 1u);
}

// After a navigation to another site, that site gets no bridge: its messages are ignored and the
// login result (with its signature and token) is not sent to it.
TEST_F(BridgeTest, AnotherOriginGetsNoAnswer) {
  // A second server listens on its own port and is therefore another origin, though it serves the
  // same test page. The send and SClientToJs functions exist there as well, so silence cannot come
  // from a page unable to talk.
  testkit::FakeServer other;
  other.route("GET", "/elsewhere", testkit::Reply::text(pageHtml(), "text/html; charset=utf-8"));
  web().loadRequest(ns::UrlRequest::requestWithURL(other.url("/elsewhere")));
  ASSERT_TRUE(web_driver.waitForLoad(web(), "/elsewhere"));
  ns::LogCapture log;
  platform->logined = true;
  web_driver.evaluate(web(), "send('SJsToClient', JSON.stringify({action:'closeAccount'})); 0");
  // Waiting for the log line proves that the message arrived and was turned away; an empty call
  // list alone could also mean it was still on its way.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return log.contains("ignored a bridge message from"); }, web_driver.timeout()));
  EXPECT_TRUE(platform->calls.empty());

  DAZIVPlatform::getInstance()->callbackWithAction(
      ns::Value(2), ns::Value(ns::Dictionary{{"userId", "u1"}, {"token", "secret"}}));
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_TRUE(log.contains("not sent to"));
  // The page runs scripts in the order they were given: a result sent to it would have run
  // before this read.
  EXPECT_TRUE(received().empty()) << "neither the ready call nor the login result";
}

// Calls the panel methods directly instead of from page script. The second given before and after
// each answer lets the alert finish appearing and going, and the completion is checked after that.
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
  // The buttons are answered in this order, so the answers must read false, then true.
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
  // With no default text and nothing typed the completion gets an empty string, not an absent
  // value, which script would see as a cancelled prompt.
  EXPECT_EQ(typed, "");
}

// A game page that prints: nothing prints and nothing shows outside the app, the page goes on at
// once, and the app keeps turning.
TEST_F(BridgeTest, APagesPrintShowsNothingAndHoldsNothing) {
  wk::display::ForeignWindowGuard guard;
  testkit::TurnMeter meter;
  // The comma expression yields its text only after print() has returned, so getting the value
  // back shows that the page was not held.
  EXPECT_EQ(web_driver.evaluate(web(), "print(), 'printed'"), ns::Value("printed"));
  meter.stop();
  // The bound is a quarter of the evaluation timeout, so it follows that setting instead of being
  // a fixed time.
  EXPECT_LT(meter.longest(), std::chrono::duration<double>(web().evaluationTimeout()).count() / 4)
      << "the app's longest turn, in seconds";
  EXPECT_TRUE(guard.closed().empty()) << "the engine showed " << guard.closed()[0];
}

TEST_F(BridgeTest, ControllerSettings) {
  EXPECT_TRUE(controller->prefersStatusBarHidden());
  // The plugin's autorotate is still unset, and the controller then answers true; the plugin's
  // false takes over as soon as it is set.
  EXPECT_TRUE(controller->shouldAutorotate()) << "no answer from the plugin";
  platform->autorotate = false;
  EXPECT_FALSE(controller->shouldAutorotate());
  EXPECT_FALSE(web().scrollView()->bounces);
  auto names = web().configuration()->userContentController->scriptMessageHandlerNames();
  // Sorted so that the check does not depend on the order in which handlers are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"SClientToJs", "SJsToClient"}));
  ASSERT_TRUE(web().backgroundColor());
  ASSERT_TRUE(web().backgroundColor()->patternImage());
  EXPECT_EQ(web().backgroundColor()->patternImage()->size(), controller->view()->bounds().size);
}

}  // namespace

namespace {

// The test keeps its own reference to the content controller, so the handler list can be read
// after the page controller is gone. It empties only if reset() really destroys the controller,
// which also means that registering a handler must not keep the controller alive.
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

// The page author's reference, docs/game-page-api.md, read as data: its table of messages and its
// table of calls are checked against what the shell does, so the reference cannot drift from it.
namespace {

// A file that cannot be opened reads as empty text; the tables then have no rows, and the
// comparisons built on them fail.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of the markdown table whose header starts with `header`, each as its cells.
std::vector<std::vector<std::string>> tableRows(const std::string& doc, const std::string& header) {
  // Stops at the first line after the header that does not begin with a bar, so just one table is
  // read. Dropping the leading bar makes cell 0 the first column: "| a | b |" gives " a " and " b
  // ", blanks kept, with no empty cell after the last bar.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(doc);
  std::string line;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (!inTable) {
      inTable = line.rfind(header, 0) == 0;
      continue;
    }
    if (line.rfind("|", 0) != 0) break;
    // The separator row is recognised only without a blank after its first bar; written as "| ---"
    // it would be taken for data.
    if (line.rfind("|---", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(1));
    std::string cell;
    while (std::getline(row, cell, '|')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// The texts between the given quote characters in a cell: `login`, "21".
std::vector<std::string> quoted(const std::string& cell, char quote) {
  // Quote characters are consumed in pairs. In "`3`, `4`" the first pair is at 0 and 2 and gives
  // 3, then the search goes on from 3 and finds 4. A last quote without a partner is ignored.
  std::vector<std::string> out;
  for (std::size_t at = cell.find(quote); at != std::string::npos;) {
    const std::size_t end = cell.find(quote, at + 1);
    if (end == std::string::npos) break;
    out.push_back(cell.substr(at + 1, end - at - 1));
    at = cell.find(quote, end + 1);
  }
  return out;
}

// The documentation's three tables in a form the tests can compare: messages the page may post,
// codes it may receive, and payment failures.
struct Reference {
  struct Action {
    std::string name;
    bool needsLogin;
    std::set<std::string> follows;  // codes
  };
  std::vector<Action> actions;
  std::map<std::string, std::set<std::string>> params;  // code -> param keys
  std::map<std::string, std::string> payFailures;       // message -> code

  // Columns are taken by position, so moving one in the document needs a change here. A row with
  // too few cells, or a first column without a quoted name, throws from at() and fails the test
  // instead of being skipped.
  static Reference read() {
    const std::string doc = readFile(std::string(H5_RESOURCES_DIR) + "/../docs/game-page-api.md");
    Reference ref;
    for (const auto& row : tableRows(doc, "| Action |")) {
      auto names = quoted(row.at(0), '`');
      auto follows = quoted(row.at(3), '`');
      ref.actions.push_back({names.at(0), row.at(2).find("yes") != std::string::npos,
                             std::set<std::string>(follows.begin(), follows.end())});
    }
    for (const auto& row : tableRows(doc, "| Code |")) {
      auto keys = quoted(row.at(2), '`');
      ref.params[quoted(row.at(0), '`').at(0)] = std::set<std::string>(keys.begin(), keys.end());
    }
    // The message is the last quoted text in its cell, so earlier quoted words there do no harm;
    // the code is the first one in its own cell.
    for (const auto& row : tableRows(doc, "| Outcome |"))
      ref.payFailures[quoted(row.at(2), '"').back()] = quoted(row.at(1), '"').at(0);
    return ref;
  }
};

// Every action the bridge compares with, as its source spells them.
std::set<std::string> actionsInTheShell() {
  // Works on the source text, so it depends on comparisons being spelled exactly as the mark
  // below. An action compared in another way would be missed here and show up as a documented name
  // without a counterpart.
  const std::string source =
      readFile(std::string(H5_RESOURCES_DIR) + "/../app/ZUGameWebViewController.cpp");
  std::set<std::string> names;
  const std::string mark = "action == \"";
  for (std::size_t at = source.find(mark); at != std::string::npos; at = source.find(mark, at)) {
    // Moves past the mark to the first letter of the name; the name runs to the next quote, and
    // the following search starts from there.
    at += mark.size();
    names.insert(source.substr(at, source.find('"', at) - at));
  }
  return names;
}

// Compares the documented names with those in the source, then posts each one logged out and
// logged in to check the login column against what reaches the plugin.
TEST_F(BridgeTest, TheReferenceListsEveryMessageAndWhoMayPostIt) {
  const Reference ref = Reference::read();
  std::set<std::string> documented;
  for (const auto& action : ref.actions) documented.insert(action.name);
  EXPECT_EQ(documented, actionsInTheShell());
  // The fixed count keeps two empty sets, from files that could not be read, from passing as
  // equal.
  ASSERT_EQ(documented.size(), 9u);

  for (const auto& action : ref.actions) {
    for (bool logined : {false, true}) {
      SCOPED_TRACE(action.name + (logined ? " logged in" : " logged out"));
      platform->calls.clear();
      platform->logined = logined;
      ASSERT_TRUE(postAndSettle(
          "SJsToClient", "JSON.stringify({action:'" + action.name + "',param:{roleLevel:2}})"));
      // The login is the one action that reaches the plugin after a delay, so its second has to
      // pass before counting.
      if (action.name == "login") ui.advance(1.0);
      // One call is expected when the action needs no login or there is one. For pay this gives 0
      // logged out and 1 logged in; for closeAccount it gives 1 both times.
      EXPECT_EQ(platform->calls.size(), !action.needsLogin || logined ? 1u : 0u);
    }
  }
}

// What the platform SDK's facade does for the shell's platform plugin, answered by the test.
class AnsweringTavik : public TavikSDK::Implementation {
 public:
  // Empty until the shell opens a login view or checkout. The test waits for one to be filled,
  // then calls it to play the SDK's answer.
  TavikSDK::LoginSuccess loginSuccess;
  TavikSDK::LoginFailure loginFailure;
  TavikSDK::PaySuccess paid;
  TavikSDK::PayFailure payFailed;

  void didFinishLaunching() override {}
  // A later login view replaces both callbacks, so an answer goes to the latest request.
  void loadLoginView(TavikSDK::LoginSuccess s, TavikSDK::LoginFailure f) override {
    loginSuccess = std::move(s);
    loginFailure = std::move(f);
  }
  void LoginOut() override {}
  // Both outcomes are stored together, so a checkout that ends in failure still leaves its success
  // callback behind. A test that waits for a new checkout must clear the one it watches first.
  void loadToPayVC(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, const std::string&, TavikSDK::PaySuccess success,
                   TavikSDK::PayFailure faild) override {
    paid = std::move(success);
    payFailed = std::move(faild);
  }
  void SetUserInfoData(const std::string&, const std::string&, const std::string&,
                       const std::string&, const std::string&, const std::string&,
                       TavikSDK::RoleReport) override {}
  void openURL(const std::string&) override {}
};

// The page over the shell's own platform plugin, its game SDK server a loopback stand-in.
class PageReferenceTest : public ::testing::Test, public GamePageFixture {
 protected:
  // The base fixture has already loaded the page with the recording plugin in place; the wrapper
  // replaces it here. Server address, app info and parameters are set before initSDK starts the
  // plugin. The base's destructor later restores the earlier plugin list.
  PageReferenceTest() : GamePageFixture(sc::kReachabilityFlagsReachable) {
    auto center = SDataCenter::getInstance();
    previousApi = center->getApiURL();
    center->setApiURL(0, gameServer.apiBase());
    center->setAppInfo(std::make_shared<SAppInfo>(ns::Dictionary{{"shortName", "vezover2"}}));
    center->setSDKParams(ns::Dictionary{{"isHuTong", "1"}});  // the platform key "lumora"
    SPluginManager::getInstance()->setPlugins({wrapper});
    TavikSDK::setImplementation(tavik);
    wrapper->initSDK();
  }
  // Runs before the base fixture's destructor, so the page controller still exists while the
  // facade and the server address are put back.
  ~PageReferenceTest() override {
    TavikSDK::setImplementation(nullptr);
    auto center = SDataCenter::getInstance();
    center->setSDKParams(ns::Value());
    center->setApiURL(0, previousApi);
  }

  // The default param is the script value undefined, which JSON.stringify leaves out, so such a
  // message has no param key. postAndSettle cannot be used in this fixture: its marker is looked
  // for in the recording plugin, which is no longer installed.
  void post(const std::string& action, const std::string& param = "undefined") {
    web_driver.evaluate(web(), "send('SJsToClient', JSON.stringify({action:'" + action +
                                   "',param:" + param + "})); 0");
  }
  // The page's next call, parsed ({"action": code, "param": ...}), as `after` led to it.
  ns::Value next(const std::string& after) {
    // Calls are taken strictly one by one through seen, so an unexpected answer is not skipped but
    // handed to the following check, which then fails. If none arrives in time the result is an
    // empty value and nothing is recorded.
    if (!waitForReceived(seen + 1)) return ns::Value();
    ns::Value call = ns::JSONSerialization::JSONObjectWithData(received().at(seen++));
    const std::string code = call["action"].asString() ? *call["action"].asString() : "?";
    // The label is the message that led to the call. Labels such as "query" and "plugin" name no
    // documented action and so stay out of the final comparison.
    codesAfter[after].insert(code);
    calls.push_back(call);
    return call;
  }
  // Needs a login view that is already open, since it answers the stored callback. The argument is
  // the message that opened it, login or accountSwitch, because code 3 can follow either.
  void login(const std::string& action) {
    ASSERT_TRUE(tavik->loginSuccess);
    tavik->loginSuccess("1700000000", "user1", "sig1", "1");
    EXPECT_EQ(next(action)["action"], ns::Value("3"));
  }

  // Starts from a complete, valid order and lets the overrides win, so "{productCount:0}" changes
  // that field and keeps the others. Without overrides an empty object is merged in.
  static std::string order(const std::string& overrides = "") {
    return "Object.assign({productId:'gem.60',productName:'60 gems',productPrice:'6.00',"
           "productCount:1,productType:0,coinName:'gem',coinRate:10,extendInfo:'o-1'}," +
           (overrides.empty() ? std::string("{}") : overrides) + ")";
  }

  testkit::FakeGameServer gameServer;
  std::string previousApi;
  std::shared_ptr<AnsweringTavik> tavik = std::make_shared<AnsweringTavik>();
  std::shared_ptr<SPlatformWrapper> wrapper = std::make_shared<SPlatformWrapper>();
  std::size_t seen = 1;  // the ready call came with the page
  std::vector<ns::Value> calls;
  std::map<std::string, std::set<std::string>> codesAfter;  // action -> codes that followed
};

// Walks one page through the documented outcomes in an order that matters: payment before login,
// login failure and success, payment before and after a role report, refusals, successful
// payments, then account switches. The failures, codes and parameters collected on the way are
// compared with the tables at the end.
TEST_F(PageReferenceTest, EveryDocumentedCallIsWhatTheShellSends) {
  const Reference ref = Reference::read();
  gameServer.answer("login", testkit::FakeGameServer::envelope(
                                 0, "ok",
                                 R"({"uid":"u1","puid":"p1","pfid":7,"token":"t","appid":3,)"
                                 R"("custom":{"vip":1},"ac_token":"a+b="})"));
  ASSERT_EQ(received().at(0), "{action:1}");

  // Payments: each documented failure, then one that goes through.
  std::map<std::string, std::string> failures;  // message -> code, as the page got them
  // Files the answer by its message. Several steps may give the same message and then share one
  // entry, which is why the final comparison is of maps and not of counts.
  auto failure = [&](const std::string& after) {
    ns::Value call = next(after);
    EXPECT_EQ(call["action"], ns::Value("8"));
    failures[*call["param"]["message"].asString()] = *call["param"]["code"].asString();
  };
  // Before a login the role is dropped and the payment fails; the login window's failure comes
  // next.
  post("pay", order());
  failure("pay");
  post("setRoleInfo", "{roleId:'r1'}");
  post("login");
  ui.advance(1.0);
  ASSERT_TRUE(tavik->loginFailure);
  tavik->loginFailure(-10, "SDK需要更新");
  // The page gets the shell's own code and text; neither the -10 nor the facade's message is
  // passed on.
  EXPECT_EQ(next("login")["param"],
            ns::Value(ns::Dictionary{{"code", "11"}, {"message", "登录失败"}}));
  post("login");
  ui.advance(1.0);
  login("login");

  post("pay", order());  // no role reported yet
  failure("pay");
  post("setRoleInfo",
       "{roleId:'r1',roleName:'Ash',roleLevel:12,roleVipLevel:0,zoneId:5,zoneName:'Dawn',"
       "partyName:'W',balance:30,isNewRole:0}");
  // Each override spoils one field of an otherwise valid order: a price that is null, a count of
  // zero, a rate that is not a number.
  for (const char* wrong : {"{productPrice:null}", "{productCount:0}", "{coinRate:'abc'}"}) {
    post("pay", order(wrong));
    failure("pay");
  }
  post("pay", order());
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return bool(tavik->payFailed); }, web_driver.timeout()));
  tavik->payFailed("failed", 4000, "6.00");
  failure("pay");
  // Without this the next wait would be satisfied at once by the callback of the checkout just
  // answered.
  tavik->payFailed = nullptr;
  post("pay", order());
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return bool(tavik->payFailed); }, web_driver.timeout()));
  tavik->payFailed("取消充值", TavikSDK::kPayCancelCode, "6.00");
  failure("pay");
  // An outcome the checkout cannot know keeps its message: the page must not offer it again.
  tavik->payFailed = nullptr;
  post("pay", order());
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return bool(tavik->payFailed); }, web_driver.timeout()));
  tavik->payFailed("支付结果未知，请稍后在账单中查看", TavikSDK::kPayUnknownCode, "6.00");
  failure("pay");
  // Refusals and web payments: an alert to answer, or the browser.
  const std::pair<const char*, const char*> answers[] = {
      {R"({"errno":30010})", "继续游戏"},
      {R"({"errno":40000})", "确定"},
      {R"({"errno":0,"data":{"orderno":"w1","sdk":{"wpu":"https://pay.example.com/w1","uow":"1"}}})",
       nullptr},
      {R"({"errno":0,"data":{"orderno":"w2","sdk":{"wpu":"https://pay.example.com/w2","uow":"0"}}})",
       "确定"},
  };
  // A null button means that no alert is expected and the failure arrives by itself. In the other
  // cases the alert must be answered before the page hears of the outcome.
  for (const auto& [answer, button] : answers) {
    SCOPED_TRACE(answer);
    // Set before the payment is posted, because posting it leads to the order request.
    gameServer.answer("order", testkit::Reply::json(answer));
    post("pay", order());
    if (button) {
      ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return ui.alertView() != nullptr; },
                                                web_driver.timeout()));
      ASSERT_TRUE(ui.answerAlert(button));
    }
    failure("pay");
    ui.advance(1.0);
  }
  // Equality works both ways: a message missing from the document fails, and so does a documented
  // failure that no step above produced.
  EXPECT_EQ(failures, ref.payFailures);
  // Paid by the checkout, or settled by the server as a free top-up.
  gameServer.answer("order", testkit::FakeGameServer::envelope(0, "ok", R"({"orderno":"o1"})"));
  // Earlier failed checkouts stored a success callback too, so it is cleared before waiting for
  // the new one.
  tavik->paid = nullptr;
  post("pay", order());
  ASSERT_TRUE(
      ns::RunLoop::main()->runUntil([&] { return bool(tavik->paid); }, web_driver.timeout()));
  tavik->paid("支付成功", "6.00");
  EXPECT_EQ(next("pay")["action"], ns::Value("7"));
  gameServer.answer("order", testkit::FakeGameServer::envelope(
                                 0, "ok", R"({"orderno":"o2","isFreePay":1,"freePayCount":-1})"));
  post("pay", order());
  // No checkout callback is called here; the server's answer alone makes the payment succeed.
  EXPECT_EQ(next("pay")["action"], ns::Value("7"));

  // Level and name changes answer nothing: the anti-addiction answer is the next call.
  post("roleLevelUpgrade", "{roleLevel:13}");
  post("roleNameUpdate", "{roleName:'Ash2'}");
  ASSERT_TRUE(web_driver.waitForScript(web(), "true"));
  DAZIVPlatform::getInstance()->doAntiAddictionQuery();
  // Had the level or name change been answered, that call would be read here in place of "13".
  EXPECT_EQ(next("query")["action"], ns::Value("13"));

  // The switch logs out at once; logged out, the pages are refused with an alert and the query
  // fails; the new login window may fail or succeed.
  post("accountSwitch");
  EXPECT_EQ(next("accountSwitch")["action"], ns::Value("5"));
  for (const char* page : {"closeAccount", "discountGift", "superStore"}) {
    SCOPED_TRACE(page);
    post(page);
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return ui.alertView() != nullptr; },
                                              web_driver.timeout()));
    EXPECT_EQ(ui.alertMessage(), "请登录成功后再进行该操作");
    ASSERT_TRUE(ui.answerAlert("确定"));
    ui.advance(1.0);
  }
  DAZIVPlatform::getInstance()->doAntiAddictionQuery();
  // Reading "14" as the next call also shows that the three refused pages sent the page nothing.
  EXPECT_EQ(next("query")["action"], ns::Value("14"));
  ASSERT_TRUE(tavik->loginFailure);
  tavik->loginFailure(-9, "注销");
  // The switch is made twice because its login window has two outcomes: this one fails with "4",
  // and the second succeeds with "3". Together with the logout's "5" they make up the set
  // collected for accountSwitch.
  EXPECT_EQ(next("accountSwitch")["action"], ns::Value("4"));
  post("login");
  ui.advance(1.0);
  login("login");
  post("accountSwitch");
  EXPECT_EQ(next("accountSwitch")["action"], ns::Value("5"));
  login("accountSwitch");

  // The two results this shell's plugin never raises on its own still reach the page as listed.
  wrapper->doInitSDKFailure(SErrorPlatform::getInitFailure(std::nullopt));
  EXPECT_EQ(next("plugin")["action"], ns::Value("2"));
  wrapper->doAccountSwitchFailure(SErrorPlatform::getAccountSwitchFailure());
  EXPECT_EQ(next("plugin")["action"], ns::Value("6"));

  // Each call's code and parameters are the documented ones, and every documented code came.
  std::set<std::string> codes{"1"};
  for (const ns::Value& call : calls) {
    const std::string code = *call["action"].asString();
    SCOPED_TRACE(code);
    codes.insert(code);
    ASSERT_TRUE(ref.params.count(code));
    std::set<std::string> keys;
    // A call without param gives an empty key set, which must match a row that documents no keys.
    if (const ns::Dictionary* param = call["param"].asDictionary())
      for (const auto& [key, value] : *param) keys.insert(key);
    EXPECT_EQ(keys, ref.params.at(code));
  }
  std::set<std::string> documentedCodes;
  for (const auto& [code, keys] : ref.params) documentedCodes.insert(code);
  EXPECT_EQ(codes, documentedCodes);
  std::set<std::string> table;
  // The controller's own table is compared as well, so a code added there without documentation
  // fails even if no step above raises it.
  for (const auto& [type, code] : controller->actionCodes()) table.insert(code);
  EXPECT_EQ(table, documentedCodes);
  // And the calls that follow each message are the documented ones.
  for (const auto& action : ref.actions) {
    SCOPED_TRACE(action.name);
    // An action that was never followed by a call gets an empty set from the lookup, which matches
    // a row that lists no codes.
    EXPECT_EQ(codesAfter[action.name], action.follows);
  }
  ui.advance(5.0);  // the HUDs go
}

}  // namespace
