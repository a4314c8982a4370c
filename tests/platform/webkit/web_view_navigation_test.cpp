/*
 * Checks the order in which a web view reports its navigations, and what happens when a delegate
 * refuses, delays or drops its answer. Tests share a fixture that serves two small pages and
 * records navigation events and script messages; each test starts a load, runs the loop until the
 * recorder shows the expected event, then compares the whole list. The recorder's lists only grow
 * until a test clears them, so an old "finish" left in place would satisfy a later wait at once.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Exception.h"
#include "platform/webkit/WebView.h"
#include "testing/FakeServer.h"
#include "tests/platform/webkit/WebTestSupport.h"

namespace {

using webtest::evaluate;
using webtest::MessageRecorder;
using webtest::NavigationRecorder;
using webtest::waitFor;
using Events = std::vector<std::string>;

// The server is declared first and so destroyed last, after the fixture has let go of its view and
// recorders.
struct Page : ::testing::Test {
  testkit::FakeServer server;
  std::shared_ptr<NavigationRecorder> nav = std::make_shared<NavigationRecorder>();
  std::shared_ptr<MessageRecorder> messages = std::make_shared<MessageRecorder>();
  std::shared_ptr<wk::WebView> view;

  void SetUp() override {
    server.route("GET", "/a", testkit::Reply::text("<title>A</title><p>a</p>", "text/html"));
    server.route("GET", "/b", testkit::Reply::text("<title>B</title><p>b</p>", "text/html"));
    auto config = std::make_shared<wk::WebViewConfiguration>();
    config->userContentController->addScriptMessageHandler(messages, "SJsToClient");
    view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 200, 300}, config);
    view->setNavigationDelegate(nav);
  }

  // Starts a load and waits for its end. Clearing the events first keeps an earlier "finish" from
  // ending the wait. An event beginning with "fail", such as "fail-provisional -1004", ends it
  // too, so returning does not mean success: callers check the events or the page. A failed ASSERT
  // here leaves this helper only, and the test goes on.
  void load(const std::string& path) {
    nav->events.clear();
    view->loadRequest(ns::UrlRequest::requestWithURL(server.url(path)));
    ASSERT_TRUE(waitFor([&] { return nav->saw("finish") || (!nav->events.empty() && nav->events.back().rfind("fail", 0) == 0); }));
  }
};

TEST_F(Page, LoadRefusalFailureAndReloadFollowTheNavigationSequence) {
  load("/a");
  EXPECT_EQ(nav->events, (Events{"action " + server.url("/a"), "start", "response " + server.url("/a"),
                                 "commit", "finish"}));
  EXPECT_EQ(nav->navigations.front(), nav->navigations.back());  // one navigation object throughout
  EXPECT_EQ(evaluate(*view, "document.title").result, ns::Value("A"));

  // A navigation the delegate refuses never starts; the page stays and keeps running. A script's
  // answer reaches us after what the engine reported before it, and the reload below shows that
  // nothing of the refused navigation came later either.
  nav->events.clear();
  // The delegate turns down /b from here on, while /a stays allowed for the reload below.
  nav->refuse = "/b";
  evaluate(*view, "location.href = '/b'; 0");
  ASSERT_TRUE(waitFor([&] { return !nav->events.empty(); }));
  EXPECT_EQ(evaluate(*view, "document.title").result, ns::Value("A"));
  EXPECT_EQ(nav->events, (Events{"action " + server.url("/b")}));
  // The one request is the first load of /a; the refused page was never asked for.
  EXPECT_EQ(server.requests().size(), 1u);

  // A reload runs the whole sequence again, typed as a reload.
  nav->actions.clear();
  view->reload();
  ASSERT_TRUE(waitFor([&] { return nav->saw("finish"); }));
  // The events were not cleared after the refusal, so its action still heads the list and anything
  // late from it would show up here. The actions were cleared, which makes entry 0 below the
  // reload's.
  EXPECT_EQ(nav->events, (Events{"action " + server.url("/b"), "action " + server.url("/a"), "start",
                                 "response " + server.url("/a"), "commit", "finish"}));
  EXPECT_EQ(nav->actions[0].navigationType, wk::NavigationType::Reload);

  // A host that refuses the connection fails before anything is committed.
  int closedPort;
  {
    // The server lives just for this block. Its port number is kept after it is gone, which gives
    // an address with nobody listening.
    testkit::FakeServer gone;
    closedPort = gone.port();
  }
  nav->events.clear();
  std::string dead = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
  view->loadRequest(ns::UrlRequest::requestWithURL(dead));
  ASSERT_TRUE(waitFor([&] { return nav->events.size() >= 3; }));
  EXPECT_EQ(nav->events, (Events{"action " + dead, "start", "fail-provisional -1004"}));
  // With nothing committed, the old page still answers scripts. Neither the refusal, the reload
  // nor the failed load added a history entry to go back to.
  EXPECT_EQ(evaluate(*view, "document.title").result, ns::Value("A"));
  EXPECT_TRUE(view->canGoBack() == false);
}

TEST_F(Page, DecisionsAnsweredLaterOnceAndDroppedOnesCancel) {
  nav->holdActions = true;
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/a")));
  ASSERT_TRUE(waitFor([&] { return nav->held.size() == 1; }));
  EXPECT_FALSE(evaluate(*view, "0").error);  // a round trip through the engine meanwhile
  EXPECT_EQ(nav->events.size(), 1u);  // nothing starts before the answer
  // This is a copy of the recorded handler, yet a second call through it throws: an answer given
  // twice is an error for the caller, not something ignored.
  auto decide = nav->held[0];
  decide(wk::NavigationActionPolicy::Allow);
  EXPECT_THROW(decide(wk::NavigationActionPolicy::Allow), ns::Exception);
  ASSERT_TRUE(waitFor([&] { return nav->saw("finish"); }));

  // A decision handler dropped without an answer cancels the navigation.
  nav->events.clear();
  // The answered handler is let go in both places, so a size of 1 below can only mean the decision
  // for /b.
  nav->held.clear();
  decide = nullptr;
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/b")));
  ASSERT_TRUE(waitFor([&] { return nav->held.size() == 1; }));
  // The test took no copy of this handler, so emptying the list drops it unanswered. The
  // evaluation that follows gives the engine a round trip in which a wrongly allowed load could
  // report its start.
  nav->held.clear();
  EXPECT_EQ(evaluate(*view, "document.title").result, ns::Value("A"));
  EXPECT_FALSE(nav->saw("start"));
}

// Notes each panel's text and keeps its completion instead of calling it, so the page's script
// stays blocked until the test answers. A prompt without a default text is noted with "-" in its
// place.
struct Panels : wk::UIDelegate {
  std::vector<std::string> seen;
  std::function<void()> alertDone;
  std::function<void(bool)> confirmDone;
  std::function<void(std::optional<std::string>)> promptDone;
  void webViewRunJavaScriptAlertPanelWithMessage(wk::WebView&, const std::string& message, const wk::FrameInfo&,
                                                 std::function<void()> done) override {
    seen.push_back("alert " + message);
    alertDone = std::move(done);
  }
  void webViewRunJavaScriptConfirmPanelWithMessage(wk::WebView&, const std::string& message, const wk::FrameInfo&,
                                                   std::function<void(bool)> done) override {
    seen.push_back("confirm " + message);
    confirmDone = std::move(done);
  }
  void webViewRunJavaScriptTextInputPanelWithPrompt(wk::WebView&, const std::string& prompt,
                                                    const std::optional<std::string>& defaultText,
                                                    const wk::FrameInfo&,
                                                    std::function<void(std::optional<std::string>)> done) override {
    seen.push_back("prompt " + prompt + " " + defaultText.value_or("-"));
    promptDone = std::move(done);
  }
};

// The page's script stops at each panel, so confirm cannot appear before the alert is answered,
// nor prompt before confirm. The test therefore waits for each completion in turn; answering out
// of order would call an empty function. The final message carries both answers back as an array,
// and the quotes inside the name must survive the trip.
TEST_F(Page, PanelsAnsweredLaterReachThePage) {
  auto panels = std::make_shared<Panels>();
  view->setUIDelegate(panels);
  view->loadHTMLString(R"(<script>setTimeout(() => {
      alert("hello");
      const ok = confirm("sure?");
      const name = prompt("name?", "guest");
      window.webkit.messageHandlers.SJsToClient.postMessage([ok, name]);
    }, 0);</script>)", std::nullopt);
  ASSERT_TRUE(waitFor([&] { return panels->alertDone != nullptr; }));
  panels->alertDone();
  EXPECT_THROW(panels->alertDone(), ns::Exception);  // each panel is answered once
  ASSERT_TRUE(waitFor([&] { return panels->confirmDone != nullptr; }));
  panels->confirmDone(true);
  ASSERT_TRUE(waitFor([&] { return panels->promptDone != nullptr; }));
  panels->promptDone(std::string("Ann \"A\""));
  ASSERT_TRUE(waitFor([&] { return messages->messages.size() == 1; }));
  EXPECT_EQ(panels->seen, (Events{"alert hello", "confirm sure?", "prompt name? guest"}));
  auto& body = messages->messages[0].body;
  EXPECT_EQ(body[0], ns::Value(true));
  EXPECT_EQ(body[1], ns::Value("Ann \"A\""));
}

TEST_F(Page, EndedWebProcessIsReportedAndReloadRecovers) {
  load("/a");
  // Drops the first load's "finish", which would otherwise end the wait after the reload before
  // the new process had loaded anything.
  nav->events.clear();
  view->terminateWebContentProcess();
  ASSERT_TRUE(waitFor([&] { return nav->saw("terminated"); }));
  view->reload();
  ASSERT_TRUE(waitFor([&] { return nav->saw("finish"); }));
  EXPECT_EQ(evaluate(*view, "document.title").result, ns::Value("A"));
}

// Walks a history of two entries: A then B, back to A, forward to B. Events are cleared before
// each step so that each wait sees its own finish, and titles are polled separately.
TEST_F(Page, HistoryTitleLoadingFlagAndUserAgent) {
  load("/a");
  load("/b");
  // The engine reports a page's title on its own schedule, which may come after the finish.
  EXPECT_TRUE(waitFor([&] { return view->title() == "B"; }));
  ASSERT_TRUE(view->URL());
  EXPECT_EQ(view->URL()->absoluteString(), server.url("/b"));
  EXPECT_FALSE(view->isLoading());
  EXPECT_TRUE(view->canGoBack());
  EXPECT_FALSE(view->canGoForward());

  nav->events.clear();
  ASSERT_TRUE(view->goBack());
  ASSERT_TRUE(waitFor([&] { return nav->saw("finish"); }));
  EXPECT_EQ(nav->actions.back().navigationType, wk::NavigationType::BackForward);
  EXPECT_TRUE(waitFor([&] { return view->title() == "A"; }));
  EXPECT_TRUE(view->canGoForward());
  nav->events.clear();
  ASSERT_TRUE(view->goForward());
  ASSERT_TRUE(waitFor([&] { return nav->saw("finish"); }));
  EXPECT_TRUE(waitFor([&] { return view->title() == "B"; }));
  EXPECT_FALSE(view->goForward());  // nothing ahead: no navigation

  // A custom agent reaches the page and the server.
  view->setCustomUserAgent("Agent/2.0 Game");
  EXPECT_EQ(view->userAgent(), "Agent/2.0 Game");
  // The new agent is checked on a fresh load, once as the page's script sees it and once in the
  // header of the last request the server recorded.
  load("/a");
  EXPECT_EQ(evaluate(*view, "navigator.userAgent").result, ns::Value("Agent/2.0 Game"));
  EXPECT_EQ(server.requests().back().header("User-Agent"), "Agent/2.0 Game");

  // Scripts cannot open new windows: nothing asks for the page meant for one, by the time a load
  // of this view started after it has finished.
  auto asksForB = [&] {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == "/b";
    return n;
  };
  // Earlier steps of this test already asked for /b, so the count is compared with itself and not
  // with zero.
  const std::size_t before = asksForB();
  EXPECT_EQ(evaluate(*view, "window.open('/b') === null").result, ns::Value(true));
  load("/a");
  EXPECT_EQ(asksForB(), before);
}

}  // namespace
