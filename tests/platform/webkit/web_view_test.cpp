/*
 * Tests the traffic between native code and a page's scripts: messages posted to named handlers,
 * evaluations and their errors, injected user scripts, size limits and page storage. Most tests
 * register a recorder on a configuration, build a view from it, load a page and run the loop until
 * the expected number of messages has come. Answers and messages arrive asynchronously, so checks
 * follow a wait, and indexes into the recorder rely on messages keeping the order in which they
 * were posted.
 */
#include "platform/webkit/WebView.h"

#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Json.h"
#include "platform/webkit/ScriptText.h"
#include "testing/FakeServer.h"
#include "testing/TestHomes.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/FileManager.h"
#include "tests/platform/webkit/WebTestSupport.h"

namespace {

using webtest::evaluate;
using webtest::MessageRecorder;
using webtest::waitFor;

// The login message goes out as the script's last step, after a class, a promise-based handler and
// a canvas drawing have been set up. An engine that failed at any of these would never send it, so
// its arrival shows that the whole script ran. Messages are JSON strings, with param left out when
// none is given. SClientToJs records its text at once but echoes it from a promise, so the echo
// comes later than the call's return.
const char* kGamePage = R"(<!doctype html><html><head><title>Game</title></head><body><script>
class Bridge {
  constructor(name) { this.name = name; this.inbox = []; }
  send(action, param) {
    const body = JSON.stringify(param ? { action, param } : { action });
    window.webkit.messageHandlers[this.name].postMessage(body);
  }
}
const bridge = new Bridge("SJsToClient");
// Accepts JSON and the ready call's "{action:1}", which is not JSON.
window.SClientToJs = (text) => {
  bridge.inbox.push(text);
  new Promise((resolve) => resolve(text)).then((t) => bridge.send("echo", { text: t }));
};
const canvas = document.createElement("canvas");
canvas.getContext("2d").fillRect(0, 0, 4, 4);
bridge.send("login", { roles: [1, 2].map((n) => n * 2) });
</script></body></html>)";

TEST(WebView, GamePagePostsJsonAndReceivesEscapedCall) {
  testkit::FakeServer server;
  server.route("GET", "/game/vo/zu_bt/index.php", testkit::Reply::text(kGamePage, "text/html"));
  auto config = std::make_shared<wk::WebViewConfiguration>();
  auto recorder = std::make_shared<MessageRecorder>();
  config->userContentController->addScriptMessageHandler(recorder, "SJsToClient");
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 375, 667}, config);
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/game/vo/zu_bt/index.php")));
  ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 1; }));
  auto login = ns::JSONSerialization::JSONObjectWithData(recorder->messages[0].body.stringValue());
  EXPECT_EQ(login["action"].stringValue(), "login");
  // The page doubles the list [1, 2], so entry 1 is 4.
  EXPECT_EQ(login["param"]["roles"][1].intValue(), 4);
  ASSERT_TRUE(recorder->messages[0].frameInfo.request.URL());
  EXPECT_EQ(recorder->messages[0].frameInfo.request.URL()->path(), "/game/vo/zu_bt/index.php");

  // The text gathers characters that break a careless script literal: both kinds of quote,
  // backslashes, a closing script tag and U+2028, the three bytes E2 80 A8, which older JavaScript
  // treats as a line end inside a string. The space after \xA8 is needed in the C++ source:
  // without it the following "e" would be read as another hex digit.
  const std::string text =
      "{\"action\":\"3\",\"param\":{\"name\":\"a'b\\\"c\\\\d\\n\xE2\x80\xA8 e</script>\"}}";
  // The text is JSON already, and quoting makes it a script string on top of that. The page wraps
  // it in JSON once more for the echo, so one parse of the echo must give back exactly the same
  // bytes.
  evaluate(*view, "SClientToJs(" + wk::quotedForScript(text) + ")");
  ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
  auto echo = ns::JSONSerialization::JSONObjectWithData(recorder->messages[1].body.stringValue());
  EXPECT_EQ(echo["param"]["text"].stringValue(), text);

  auto ready = evaluate(*view, "SClientToJs('{action:1}'); bridge.inbox.length");
  EXPECT_FALSE(ready.error);
  // The inbox holds the earlier text and this one. The push happens inside the call, so the count
  // is 2 without waiting for the second echo.
  EXPECT_EQ(ready.result.intValue(), 2);
}

TEST(WebView, MessagesNameTheFrameThatPostedThem) {
  testkit::FakeServer server;
  server.route("GET", "/top.html",
               testkit::Reply::text(R"(<!doctype html><script>
                 window.webkit.messageHandlers.SJsToClient.postMessage("from the top");
               </script><iframe src="/inner.html?x=1"></iframe>)",
                                    "text/html"));
  server.route("GET", "/inner.html",
               testkit::Reply::text(R"(<!doctype html><script>
                 window.webkit.messageHandlers.SJsToClient.postMessage({ from: "inner" });
               </script>)",
                                    "text/html"));
  auto config = std::make_shared<wk::WebViewConfiguration>();
  auto recorder = std::make_shared<MessageRecorder>();
  config->userContentController->addScriptMessageHandler(recorder, "SJsToClient");
  config->userContentController->removeAllUserScripts();  // the frame scripts are not user scripts
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 375, 667}, config);
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/top.html")));
  ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
  // The top page posts from a script placed before the iframe element, so its message comes first
  // and the two can be told apart by index.
  const auto& top = recorder->messages[0];
  EXPECT_EQ(top.body, ns::Value("from the top"));
  EXPECT_TRUE(top.frameInfo.mainFrame);
  EXPECT_EQ(top.frameInfo.request.URL()->path(), "/top.html");
  const auto& inner = recorder->messages[1];
  EXPECT_EQ(inner.body["from"], ns::Value("inner"));
  EXPECT_FALSE(inner.frameInfo.mainFrame);
  // The frame's own address is reported with its query, not that of the page around it. Both come
  // from one server, hence the equal origins below.
  EXPECT_EQ(inner.frameInfo.request.URL()->absoluteString(), server.url("/inner.html?x=1"));
  EXPECT_EQ(inner.frameInfo.securityOrigin, top.frameInfo.securityOrigin);
}

TEST(WebView, MessagesKeepTheirKindsOrderAndNames) {
  auto config = std::make_shared<wk::WebViewConfiguration>();
  auto recorder = std::make_shared<MessageRecorder>();
  auto& controller = *config->userContentController;
  controller.addScriptMessageHandler(recorder, "SJsToClient");
  // One recorder serves both names, so its list shows the order across handlers as well as within
  // one. Registering a name a second time throws, even with the same handler.
  controller.addScriptMessageHandler(recorder, "SClientToJs");
  EXPECT_THROW(controller.addScriptMessageHandler(recorder, "SJsToClient"), ns::Exception);
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 100, 100}, config);
  view->loadHTMLString(R"(<script>
    const h = window.webkit.messageHandlers;
    for (const v of ["text", 42, 1.5, true, null, [1, "a"], {k: {n: 2}}, undefined]) h.SJsToClient.postMessage(v);
    h.SClientToJs.postMessage("other name");
  </script>)", ns::Url::URLWithString("https://game.example/"));
  // Eight values go to the first name, at indexes 0 to 7, and one to the second, at index 8.
  ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 9; }));
  auto& m = recorder->messages;
  EXPECT_EQ(m[0].body, ns::Value("text"));
  EXPECT_EQ(m[1].body.intValue(), 42);
  EXPECT_DOUBLE_EQ(m[2].body.doubleValue(), 1.5);
  EXPECT_TRUE(m[3].body.isBool() && m[3].body.boolValue());
  // JavaScript's null arrives as a null value, while undefined, at index 7, arrives as nil. Native
  // code can tell the two apart.
  EXPECT_TRUE(m[4].body.isNull());
  ASSERT_TRUE(m[5].body.isArray());
  EXPECT_EQ(m[5].body[1], ns::Value("a"));
  EXPECT_EQ(m[6].body["k"]["n"].intValue(), 2);
  EXPECT_TRUE(m[7].body.isNil());
  EXPECT_EQ(m[8].name, "SClientToJs");
  // The origin comes from the base URL given with the HTML, without its trailing slash.
  EXPECT_EQ(m[8].frameInfo.securityOrigin, "https://game.example");

  // A removed name no longer reaches native code; the remaining one still does.
  controller.removeScriptMessageHandlerForName("SClientToJs");
  // The evaluation's result is its last expression, here the flag set when posting to the removed
  // name throws. "gone" is posted before "still", so finding "still" at index 9 also shows that
  // "gone" was not delivered ahead of it.
  auto after = evaluate(*view, R"(
    let threw = false;
    try { window.webkit.messageHandlers.SClientToJs.postMessage("gone"); } catch (e) { threw = true; }
    window.webkit.messageHandlers.SJsToClient.postMessage("still");
    threw)");
  ASSERT_TRUE(waitFor([&] { return m.size() == 10; }));
  EXPECT_EQ(m[9].body, ns::Value("still"));
  EXPECT_TRUE(after.result.boolValue());
}

TEST(WebView, EvaluationAnswersValuesAndErrors) {
  // A fresh view evaluates in its blank page (its engine may start slowly on a busy machine).
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 100, 100});
  view->setEvaluationTimeout(std::chrono::minutes(2));
  struct Case {
    const char* script;
    ns::Value expected;
  };
  // The result is the value of the script's last expression, converted with its nesting: an object
  // holding an array becomes a dictionary holding an array. A script yielding undefined succeeds
  // with a nil result, so nil alone does not signal an error.
  for (const Case& c : {Case{"1 + 1", ns::Value(2)}, Case{"'a' + 'b'", ns::Value("ab")},
                        Case{"null", ns::Value::null()}, Case{"undefined", ns::Value()},
                        Case{"({a: [true]})", ns::Value(ns::Dictionary{{"a", ns::Value(ns::Array{ns::Value(true)})}})}}) {
    auto answer = evaluate(*view, c.script);
    ASSERT_TRUE(answer.done) << c.script;
    EXPECT_FALSE(answer.error) << c.script;
    EXPECT_EQ(answer.result, c.expected) << c.script;
  }
  auto thrown = evaluate(*view, "throw new Error('boom')");
  ASSERT_TRUE(thrown.error);
  EXPECT_EQ(thrown.error->code(), wk::WKErrorJavaScriptExceptionOccurred);
  auto missing = evaluate(*view, "noSuchFunction()");
  ASSERT_TRUE(missing.error);

  // An evaluation pending when the view goes away still completes, with an error.
  bool done = false;
  ns::ErrorPtr error;
  // The run loop is not turned between this call and the reset. The test then waits for the
  // completion instead of expecting it inside the reset, and the error code tells a view that has
  // gone from a script that failed.
  view->evaluateJavaScript("1", [&](const ns::Value&, const ns::ErrorPtr& e) {
    done = true;
    error = e;
  });
  view.reset();
  ASSERT_TRUE(waitFor([&] { return done; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), wk::WKErrorWebViewInvalidated);
}

TEST(WebView, PageFollowsTheFrameAndSlowEvaluationsTimeOut) {
  struct HeldAlert : wk::UIDelegate {
    // Keeps the alert's completion so that the page's script stays blocked for as long as the test
    // wants.
    std::function<void()> done;
    void webViewRunJavaScriptAlertPanelWithMessage(wk::WebView&, const std::string&, const wk::FrameInfo&,
                                                   std::function<void()> completion) override {
      done = std::move(completion);
    }
  };
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 200, 100});
  view->loadHTMLString("<body style='margin:0'></body>", std::nullopt);
  // The page learns its size some time after the view does, so the script is asked again until the
  // answer matches. The same holds after the frame changes.
  EXPECT_TRUE(waitFor([&] { return evaluate(*view, "innerWidth").result.intValue() == 200; }));
  view->setFrame(cg::Rect{0, 0, 320, 240});
  EXPECT_TRUE(waitFor([&] { return evaluate(*view, "innerWidth + 'x' + innerHeight").result == ns::Value("320x240"); }));

  // A script held up by a panel nobody answers gives a time-out error; the page goes on after.
  auto ui = std::make_shared<HeldAlert>();
  view->setUIDelegate(ui);
  view->setEvaluationTimeout(std::chrono::milliseconds(300));
  // The script cannot get past alert, so its 1 is not produced within the 300 ms and the time-out
  // answers instead.
  auto held = evaluate(*view, "alert('wait'); 1");
  ASSERT_TRUE(held.error);
  EXPECT_EQ(held.error->code(), wk::WKErrorTimedOut);
  // On a busy machine the panel may reach us only after the time-out.
  ASSERT_TRUE(waitFor([&] { return ui->done != nullptr; }));
  // Answering the panel lets the blocked script run to its end. The next evaluation must give its
  // own 2 and not the late 1 of the script that timed out. The longer bound is set first, so that
  // 300 ms does not cut it short.
  ui->done();
  view->setEvaluationTimeout(std::chrono::seconds(10));
  EXPECT_EQ(evaluate(*view, "2").result.intValue(), 2);
}

TEST(WebView, UserScriptsRunAtDocumentStartAndEnd) {
  auto config = std::make_shared<wk::WebViewConfiguration>();
  auto recorder = std::make_shared<MessageRecorder>();
  config->userContentController->addScriptMessageHandler(recorder, "log");
  // At document start the body does not exist yet, so the comparison yields true and the message
  // reads "start true".
  config->userContentController->addUserScript(
      {"window.webkit.messageHandlers.log.postMessage('start ' + (document.body === null))",
       wk::UserScriptInjectionTime::AtDocumentStart, true});
  // This script reads an element of the page. Run before the body was parsed, it would throw on
  // the missing element and send no message, leaving the wait below short of two.
  config->userContentController->addUserScript(
      {"window.webkit.messageHandlers.log.postMessage('end ' + document.getElementById('x').id)",
       wk::UserScriptInjectionTime::AtDocumentEnd, true});
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 100, 100}, config);
  view->loadHTMLString("<body><div id='x'></div></body>", std::nullopt);
  ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
  EXPECT_EQ(recorder->messages[0].body, ns::Value("start true"));
  EXPECT_EQ(recorder->messages[1].body, ns::Value("end x"));
}

TEST(WebView, OversizedResultsAndMessageBodiesAreDropped) {
  auto config = std::make_shared<wk::WebViewConfiguration>();
  auto recorder = std::make_shared<MessageRecorder>();
  config->userContentController->addScriptMessageHandler(recorder, "SJsToClient");
  auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 100, 100}, config);
  // One more than the limit is the smallest size that must be refused. The letter x takes one
  // byte, so the repeat count equals the byte count.
  const std::string over = std::to_string(wk::WebView::kMaxResultBytes + 1);
  // Making and passing 16 MiB may outlast the default bound on a busy machine.
  view->setEvaluationTimeout(std::chrono::minutes(2));
  auto large = evaluate(*view, "'x'.repeat(" + over + ")");
  ASSERT_TRUE(large.error);
  EXPECT_EQ(large.error->code(), wk::WKErrorResultTooLarge);
  EXPECT_TRUE(large.result.isNil());
  // The limit applies to what is passed back, and the view goes on answering after a refusal.
  EXPECT_EQ(evaluate(*view, "'x'.repeat(1000).length").result.intValue(), 1000);

  evaluate(*view, "const h = window.webkit.messageHandlers.SJsToClient;"
                  "h.postMessage('x'.repeat(" + std::to_string(wk::UserContentController::kMaxMessageBytes + 1) +
                  ")); h.postMessage('small'); 0");
  ASSERT_TRUE(waitFor([&] { return recorder->messages.size() == 2; }));
  // The handler is still called for the oversized message: only its body is gone, replaced by nil.
  // That is why two messages are awaited, and the small one keeps its place behind it.
  EXPECT_TRUE(recorder->messages[0].body.isNil());
  EXPECT_EQ(recorder->messages[1].body, ns::Value("small"));
}

TEST(WebView, PageStorageBelongsToTheAppHome) {
  h5test::TestHomes homes;
  auto origin = ns::Url::URLWithString("https://game.example/");
  // Runs the script in a new view each time, so a value found later must have come from storage
  // and not from a page still alive. Waiting for the host name keeps the script from running in
  // the blank page, which has another origin. The checks inside are EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  auto storedIn = [&](const std::string& script) {
    auto view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 100, 100});
    view->loadHTMLString("<p>page</p>", origin);
    EXPECT_TRUE(waitFor([&] { return evaluate(*view, "location.host").result == ns::Value("game.example"); }));
    auto answer = evaluate(*view, script);
    EXPECT_FALSE(answer.error) << script;
    return answer.result;
  };
  EXPECT_EQ(storedIn("localStorage.setItem('k', 'first app'); localStorage.getItem('k')"), ns::Value("first app"));
  EXPECT_EQ(storedIn("localStorage.getItem('k')"), ns::Value("first app"));  // a later view, same home
  EXPECT_TRUE(ns::FileManager::defaultManager().fileExistsAtPath(homes.app()->library() + "/WebKit"));

  homes.use(homes.secondApp());
  // The origin is the same but the home is another, so the key is missing. For a missing key
  // getItem returns null, not undefined, hence isNull and not isNil.
  EXPECT_TRUE(storedIn("localStorage.getItem('k')").isNull());
}

}  // namespace
