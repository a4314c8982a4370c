// The web cashier against real pages: the fake gateway's cashier page talking through bridge.js,
// quit and return addresses, the white list, the navigation rules, hostile page values, pushed
// pages, the toolbar mode, pages that are no cashier and what the cashier restores when it closes.
#include <gtest/gtest.h>

#include "WebCashierFixture.h"

namespace {

using namespace cashiertest;
using namespace std::chrono_literals;

TEST_F(WebCashierTest, CashierPageExitsThroughTheBridgeOnceWithMemoStatusAndResult) {
  auto app = ui::Application::sharedApplication();
  app->setStatusBarStyle(1);
  ASSERT_TRUE(
      service->openWithUrl(gateway.cashierUrl("title=%E6%94%B6%E9%93%B6"), "", std::nullopt, 0));
  EXPECT_EQ(app->statusBarStyle(), 0);
  EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0 PaylaneSDK(com.example.game/42/3.5.7)");
  ASSERT_TRUE(service->naviVC() && service->maskView());
  EXPECT_EQ(service->naviVC()->view()->superview(), window);
  ASSERT_TRUE(waitForPage("/cashier"));
  EXPECT_EQ(gateway.server().lastRequest().header("User-Agent"),
            "TestAgent/1.0 PaylaneSDK(com.example.game/42/3.5.7)");
  ASSERT_TRUE(runUntil([&] { return page()->titleLabel()->text() == "收银"; }));

  // Re-evaluating the bridge keeps the page's listeners.
  eval("PaylaneJSBridge.addListener('probe', function () {})");
  page()->loadJSBridge();
  EXPECT_EQ(eval("PaylaneJSBridge.hasListener('probe')"), "true");

  EXPECT_EQ(eval("cashier.finish('9000', '支付成功', 'success=\"true\"&sign=\"a+b/c==\"')"),
            "true");
  EXPECT_EQ(eval("cashier.finish('4000', 'late', '')"), "true");  // a second exit while closing
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(
      closeDict("支付成功", "9000", "success=\"true\"&sign=\"a+b/c==\"")));
  // What the open changed is restored.
  EXPECT_FALSE(service->naviVC());
  EXPECT_FALSE(service->maskView());
  EXPECT_TRUE(window->subviews().empty());
  EXPECT_EQ(app->statusBarStyle(), 1);
  EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0");
}

TEST_F(WebCashierTest, PageEndsByItselfWhenTheBridgeReportsTheLoad) {
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl("exit=auto&memo=m&status=4000&result=r"), 0));
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("m", "4000", "r")));
}

TEST_F(WebCashierTest, QuitAddressesAndTheReturnPageCloseWithTheirParameters) {
  struct Case {
    std::string href;
    ns::Value params;
  };
  const std::string returnPage = gateway.server().url("/Return/Done");
  const std::vector<Case> cases = {
      {"sdklite://h5quit?a=1&b=x%20y&c=d=e",
       dict({{"a", ns::Value("1")}, {"b", ns::Value("x%20y")}})},
      {"sdklite://h5quit", ns::Value()},
      {"sdklite://other?a=1", ns::Value()},
      {gateway.server().url("/?action=h5quit"),
       closeDict("session超时或者界面加载异常，用户点击退出", "6001")},
      {gateway.server().url("/return/done?end_code=9000&memo=ok"),
       dict({{"end_code", ns::Value("9000")}, {"memo", ns::Value("ok")}})},
      {gateway.server().url("/RETURN/DONE"), ns::Value()},
  };
  service->paramsStr = returnPage;
  for (const auto& c : cases) {
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
    ASSERT_TRUE(waitForPage("/cashier")) << c.href;
    std::size_t before = gateway.server().requestCount();
    eval("location.href = '" + c.href + "'");
    ASSERT_TRUE(waitForClose()) << c.href;
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u) << c.href;
    EXPECT_TRUE(recorder->closes[0].isEqual(c.params))
        << c.href << " gave " << ns::describe(recorder->closes[0]);
    EXPECT_EQ(gateway.server().requestCount(), before) << c.href << " must not load";
  }
}

TEST_F(WebCashierTest, OffListHostClosesOnceWithoutLoadingAndTheListStaysForTheNextPayment) {
  service->whiteHostList = {"cashier.test"};
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isNil());
  EXPECT_EQ(gateway.server().requestCount(), 0u);
  EXPECT_NE(errorTrack().find("unknowHost"), std::string::npos) << errorTrack();
  EXPECT_NE(errorTrack().find("127.0.0.1"), std::string::npos) << errorTrack();

  // The list is kept until set again: a later payment that only sets the return page inherits it.
  recorder->closes.clear();
  service->paramsStr = gateway.server().url("/return");
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForClose());
  EXPECT_TRUE(recorder->closes.at(0).isNil());
  EXPECT_EQ(gateway.server().requestCount(), 0u);

  // A listed host loads, and the page's bridge and quit addresses still work under the list.
  recorder->closes.clear();
  service->whiteHostList = {"127.0.0.1"};
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForPage("/cashier"));
  eval("PaylaneJSBridge.setTitle('listed')");
  ASSERT_TRUE(runUntil([&] { return page()->titleLabel()->text() == "listed"; }));
  eval("location.href = 'sdklite://h5quit?k=v'");
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(dict({{"k", ns::Value("v")}})));
}

// The cashier's own loads are the navigations it asked for, however the engine writes their
// address: a cashier opened at an address with a dot segment, an upper-case scheme or host, and
// one whose first load the server redirects to a host off the white list, closes as a cancel
// where the player did nothing.
TEST_F(WebCashierTest, TheCashiersOwnLoadIsKnownWhateverFormItsAddressTakes) {
  using testkit::Reply;
  routeOrderPage("/plain");
  gateway.server().route("GET", "/off-list",
                         Reply::redirect(302, gateway.server().localhostUrl("/plain")));
  const std::string port = std::to_string(gateway.server().port());
  const struct {
    std::string address;
    bool listed;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/x/../plain", false},
      {"HTTP://127.0.0.1:" + port + "/plain", false},
      {"http://LOCALHOST:" + port + "/plain", false},
      {"http://127.0.0.1:" + port + "/./plain?", false},
      {gateway.server().url("/off-list"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    recorder->closes.clear();
    if (c.listed) {
      service->whiteHostList = {"127.0.0.1"};
    } else {
      service->whiteHostList.clear();
    }
    ASSERT_TRUE(service->openWithUrl(c.address, 0));
    if (!c.listed) {
      ASSERT_TRUE(waitForPage("/plain"));
      linger();
      tapBack(page());
    }
    ASSERT_TRUE(waitForClose());
    linger();
    expectOneClose(false);
  }
  service->whiteHostList.clear();
  gateway.server().stop();
}

TEST_F(WebCashierTest, NavigationRulesInOrder) {
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  auto p = page();
  auto decide = [&](const std::string& url) {
    return p->webViewShouldStartLoadWithRequest(*p->webView(), ns::UrlRequest::requestWithURL(url),
                                                wk::WebViewNavigationType::Other);
  };
  auto app = ui::Application::sharedApplication();
  app->installApp("paylane");
  app->installApp("paylanes");
  app->clearOpenedURLs();
  EXPECT_TRUE(decide("https://cashier.test/pay?x=1"));
  EXPECT_FALSE(decide("PAYLANES://pay?x=1"));
  EXPECT_FALSE(decide("paylane://pay"));
  EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"PAYLANES://pay?x=1", "paylane://pay"}));
  EXPECT_TRUE(decide("HTTP://cashier.test/pay"));
  // Dropped schemes, and every address that is no web page.
  for (const char* dropped :
       {"paylanemonitor://a", "paylanereport://a", "paylanebridge://a", "hybrid://a",
        "https://cashier.test/?u=ayjsbridge://x", "paylanejsbridge://unknown?a=1",
        "file:///etc/passwd", "data:text/html,x", "about:blank", "weixin://pay?x=1",
        "ftp://cashier.test/pay"}) {
    EXPECT_FALSE(decide(dropped)) << dropped;
  }
  EXPECT_EQ(app->openedURLs().size(), 2u);
  linger();
  EXPECT_TRUE(recorder->closes.empty());
  EXPECT_FALSE(service->isClosing());

  // Without the bridge its addresses fall through to the later rules: no web page, not loaded,
  // and the command does not run.
  service->shouldLoadJSBridge = false;
  EXPECT_FALSE(decide("paylanejsbridge://onExit?result=x"));
  linger();
  EXPECT_TRUE(recorder->closes.empty());
  service->shouldLoadJSBridge = true;
}

TEST_F(WebCashierTest, HostilePageValuesCannotInjectOrCrash) {
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForPage("/cashier"));
  auto p = page();
  const std::string hostileTitle = "a'b\"c</script><script>window.injected=1</script>\\\u2028";
  eval("PaylaneJSBridge.setTitle(" +
       *ns::JSONSerialization::stringWithJSONObject(ns::Value(hostileTitle),
                                                    ns::JSONWritingFragmentsAllowed) +
       ")");
  ASSERT_TRUE(runUntil([&] { return p->titleLabel()->text() == hostileTitle; }));
  // Values of the wrong type count as absent.
  for (const char* call :
       {"PaylaneJSBridge.call('title', {title: 5})",
        "PaylaneJSBridge.call('title', {title: ['x']})",
        "PaylaneJSBridge.call('pushWindow', {url: {a: 1}})",
        "PaylaneJSBridge.call('pushWindow', {url: 'javascript:window.injected=2'})",
        "PaylaneJSBridge.call('pushWindow', {url: "
        "'data:text/html,<script>window.injected=3</script>'})",
        "PaylaneJSBridge.call('pushWindow', {url: 'file:///etc/passwd'})",
        "PaylaneJSBridge.call('backButton', {bshow: {}, show: 1})",
        "PaylaneJSBridge.call('refreshButton', {bshow: 'YES'})",
        "PaylaneJSBridge.call('exit', [1, 2])", "PaylaneJSBridge.call('exit', 'not an object')",
        "PaylaneJSBridge.call('exit', {result: 'not base64!'})",
        "PaylaneJSBridge.call('exit', {result: btoa('[\"name\"]')})",
        "PaylaneJSBridge.call('exit', {result: btoa(JSON.stringify({name: 7}))})",
        "PaylaneJSBridge.call('title', {title: 'x'.repeat(1 << 17)})"}) {
    eval(call);
  }
  ASSERT_TRUE(runUntil([&] { return p->titleLabel()->text().size() == (1u << 17); }));
  EXPECT_EQ(eval("String(window.injected)"), "undefined");
  EXPECT_EQ(service->naviVC()->viewControllers().size(), 1u);
  EXPECT_FALSE(p->navigationItem()->leftBarButtonItem()->customView()->isHidden());
  // The wrong-typed exits closed without parameters (the first one wins, the rest are ignored):
  // after the page's other calls, its outcome is unknown.
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(kUnknown)) << ns::describe(recorder->closes[0]);
}

TEST_F(WebCashierTest, PushedPagesBackAndASingleUserAgentSuffix) {
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForPage("/cashier"));
  auto first = page();
  eval("PaylaneJSBridge.pushWindow('" + gateway.cashierUrl("page=2") + "', 'Second', '')");
  ASSERT_TRUE(runUntil([&] { return service->naviVC()->viewControllers().size() == 2u; }));
  ui_.advance(1);
  EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0 PaylaneSDK(com.example.game/42/3.5.7)");
  ASSERT_TRUE(waitForPage("page=2"));
  EXPECT_EQ(page()->titleLabel()->text(), "Second");
  // The page's action reaches the delegate's optional method.
  eval("PaylaneJSBridge.action({kind: 'share', n: 2})");
  ASSERT_TRUE(runUntil([&] { return !recorder->actions.empty(); }));
  EXPECT_TRUE(
      recorder->actions[0].isEqual(dict({{"kind", ns::Value("share")}, {"n", ns::Value(2)}})));

  // Back on a pushed page without history pops it; on the only page it closes without parameters,
  // unknown after the pages' calls.
  service->back();
  ui_.advance(1);
  EXPECT_EQ(service->naviVC()->viewControllers().size(), 1u);
  EXPECT_EQ(page(), first);
  EXPECT_TRUE(recorder->closes.empty());
  service->back();
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(kUnknown)) << ns::describe(recorder->closes[0]);
  EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0");
}

TEST_F(WebCashierTest, BackPressDuringDecelerationWaitsAndThePageMayHandleBack) {
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl("back=page"), 0));
  ASSERT_TRUE(waitForPage("back=page"));
  auto p = page();
  auto scroll = p->webView()->scrollView();
  p->scrollViewWillBeginDecelerating(*scroll);
  auto backButton =
      std::dynamic_pointer_cast<ui::Button>(p->navigationItem()->leftBarButtonItem()->customView());
  ASSERT_TRUE(backButton);
  EXPECT_EQ(backButton->accessibilityLabel(), "返回");
  backButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_TRUE(p->isEnding());
  linger();
  EXPECT_TRUE(recorder->closes.empty());
  p->scrollViewDidEndDecelerating(*scroll);
  EXPECT_FALSE(p->isEnding());
  // The page's own back listener ends it.
  ASSERT_TRUE(waitForClose());
  p->scrollViewWillBeginDecelerating(*scroll);
  p->scrollViewDidEndDecelerating(*scroll);  // a later deceleration does nothing more
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("用户中途取消", "6001")));
}

TEST_F(WebCashierTest, ToolbarModeAndClosesThatComeTooLate) {
  auto app = ui::Application::sharedApplication();
  app->setStatusBarHidden(true);
  app->setStatusBarStyle(1);
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 1));
  EXPECT_EQ(app->statusBarStyle(), 1);  // a hidden status bar keeps its style
  EXPECT_TRUE(service->naviVC()->isNavigationBarHidden());
  ASSERT_TRUE(waitForPage("/cashier"));
  auto p = page();
  ASSERT_TRUE(p->toolbar());
  EXPECT_TRUE(p->toolbar()->isHidden());  // shown while loading, hidden once loaded
  p->showToolbar();
  EXPECT_EQ(p->progress()->superview(), p->toolbar());
  p->toolbar()->shutDownButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // While the player's close slides away, the page's own answer takes its place, once; a close
  // of the cashier's own then, and any close after the slide, is ignored.
  p->onExitWithResult(closeDict("x", "9000"));
  p->onExitWithResult(closeDict("w", "4000"));
  service->closeWithLoadFailure(closeDict("web加载失败", "6002"));
  ASSERT_TRUE(waitForClose());
  service->closeWithResult(closeDict("y", "9000"));
  p->onExitWithResult(closeDict("z", "9000"));
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("x", "9000")))
      << ns::describe(recorder->closes[0]);
  EXPECT_EQ(app->statusBarStyle(), 1);

  // A page of the closed cashier cannot end the next one.
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  p->onExitWithResult(ns::Value());
  linger();
  EXPECT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(service->naviVC());
}

TEST_F(WebCashierTest, EmptyOrNonWebAddressShowsNothingAndRestoresTheUserAgent) {
  for (const char* address : {"", "file:///etc/passwd", "data:text/html,x", "paylanex://pay?a=1",
                              "sdklite://h5quit?a=1", "not a url"}) {
    EXPECT_FALSE(service->openWithUrl(address, 0)) << address;
    EXPECT_FALSE(service->naviVC()) << address;
    EXPECT_TRUE(window->subviews().empty()) << address;
    EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0") << address;
  }
  linger();
  EXPECT_TRUE(recorder->closes.empty());
  EXPECT_EQ(gateway.server().requestCount(), 0u);
}

// The engine holds what the page asked for even where our URL grammar would refuse it: the
// command runs, and only an argument that does not decode is left out.
TEST_F(WebCashierTest, BridgeCommandsWithUndecodableArgumentsStillRun) {
  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForPage("/cashier"));
  auto p = page();
  auto backButton = p->navigationItem()->leftBarButtonItem()->customView();
  ASSERT_FALSE(backButton->isHidden());
  eval("location.href = 'paylanejsbridge://showBackButton?bshow=%zz&show=0'");
  ASSERT_TRUE(runUntil([&] { return backButton->isHidden(); }));
  // Raw JSON as data.
  eval(
      R"(location.href = 'paylanejsbridge://callNativeFunc?func=title&cbId=1&data={"title":"raw"}')");
  ASSERT_TRUE(runUntil([&] { return p->titleLabel()->text() == "raw"; }));
  // Raw JSON that does not decode: the exit runs without it (unknown, after the page's calls).
  eval(
      R"(location.href = 'paylanejsbridge://callNativeFunc?func=exit&cbId=2&data={"result":"100%"}')");
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(kUnknown)) << ns::describe(recorder->closes[0]);
}

TEST_F(WebCashierTest, PostedPageCarriesTheUserAgentWithTheSuffix) {
  gateway.server().route(
      "POST", "/posted",
      testkit::Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html"));
  ASSERT_TRUE(
      service->openWithUrl(gateway.server().url("/posted?title=posted"), "POST", std::nullopt, 0));
  ASSERT_TRUE(waitForPage("/posted"));
  ASSERT_TRUE(runUntil([&] { return page()->titleLabel()->text() == "posted"; }));
  auto request = gateway.server().lastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("User-Agent"), "TestAgent/1.0 PaylaneSDK(com.example.game/42/3.5.7)");
  linger();  // the progress line's fade ends
}

// In the full-screen mode the page has no bar: a server error or an answer that is no page must
// not leave the player on it. It is a load failure; of the first load, which only shows the
// order, it is a refusal: with the return page set the payment ends once, "6002"; without it the
// toolbar (and its shut-down button) stays, and leaving by it is a cancel.
TEST_F(WebCashierTest, ErrorStatusOrGarbageIsALoadFailure) {
  using testkit::Reply;
  Reply untyped;
  untyped.body = std::string("\x89\x00garbage\xff", 10);
  struct Case {
    const char* name;
    const char* method;
    Reply reply;
  };
  const std::vector<Case> cases = {
      {"500", "", Reply::text("<title>Internal error</title>oops", "text/html", 500)},
      {"404", "", Reply::text("not found", "text/plain", 404)},
      {"403 page", "", Reply::text("<title>Forbidden</title><p>no</p>", "text/html", 403)},
      {"binary", "", Reply::text(std::string("\x01\x02\xff\xfe", 4), "application/octet-stream")},
      {"untyped", "", untyped},
      {"plain text", "", Reply::text("{\"error\":\"x\"}", "text/plain")},
      {"posted 500", "POST", Reply::text("<title>E</title>", "text/html", 502)},
      {"posted json", "POST", Reply::json("{\"a\":1}")},
  };
  service->paramsStr = gateway.server().url("/return");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    gateway.server().route("*", "/broken", c.reply);
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/broken"), c.method, std::nullopt, 1));
    ASSERT_TRUE(waitForClose());
    ui_.advance(MQPWebVC::kLoadTimeout);  // a load timer left behind would fire by now
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("web加载失败", "6002")))
        << ns::describe(recorder->closes[0]);
    EXPECT_FALSE(service->naviVC());
    EXPECT_TRUE(window->subviews().empty());
  }
  // The track record writes brackets full-width.
  EXPECT_NE(errorTrack().find("loadFail（-1011）"), std::string::npos) << errorTrack();
  EXPECT_NE(errorTrack().find("loadFail（-1016）"), std::string::npos) << errorTrack();

  // Without a return page the page stays, and the toolbar's shut-down button is the way out.
  auto failures = [&] {
    std::size_t n = 0;
    for (auto at = errorTrack().find("loadFail"); at != std::string::npos;
         at = errorTrack().find("loadFail", at + 1)) {
      ++n;
    }
    return n;
  };
  const std::size_t before = failures();
  recorder->closes.clear();
  service->paramsStr.reset();
  gateway.server().route("*", "/broken", cases[0].reply);
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/broken"), 1));
  auto p = page();
  ASSERT_TRUE(runUntil([&] { return failures() > before; }));
  ASSERT_TRUE(p->toolbar());
  EXPECT_FALSE(p->toolbar()->isHidden());
  EXPECT_TRUE(recorder->closes.empty());
  p->toolbar()->shutDownButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isNil()) << ns::describe(recorder->closes[0]);
}

// In the full-screen mode a page that loads as HTML but is no cashier (it never speaks the bridge)
// would leave the player with no bar and no way out: after a while without a bridge call its
// toolbar shows, and stays through a reload. Leaving by it says what happened on the cashier: a
// cancel where nothing did; unknown after a cashier that talked took the player to such a page.
// A cashier that talks keeps the whole screen.
TEST_F(WebCashierTest, FullScreenPageThatNeverSpeaksTheBridgeGetsItsToolbar) {
  gateway.server().route(
      "GET", "/garbage",
      testkit::Reply::text(std::string("\x01garbage <<>> \xff", 15), "text/html"));
  service->paramsStr = gateway.server().url("/return");
  struct Case {
    const char* name;
    std::string url;
    std::string title;   // what the page sends through the bridge, if anything
    bool goesToGarbage;  // the page then takes the player to a page without the bridge
    bool wayOut;
    ns::Value closed;
  };
  const std::vector<Case> cases = {
      {"garbage served as HTML", gateway.server().url("/garbage"), "", false, true, ns::Value()},
      {"a cashier that talks", gateway.cashierUrl("title=talks"), "talks", false, false,
       ns::Value()},
      {"a cashier that talked, then went to garbage", gateway.cashierUrl("title=talks"), "talks",
       true, true, kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(c.url, "", std::nullopt, 1));
    ASSERT_TRUE(waitForPage(c.url.substr(c.url.rfind('/'))));
    auto p = page();
    if (!c.title.empty()) {
      ASSERT_TRUE(runUntil([&] { return p->titleLabel()->text() == c.title; }));
    }
    if (c.goesToGarbage) {
      eval("location.href = '" + gateway.server().url("/garbage") + "'");
      ASSERT_TRUE(waitForPage("/garbage"));
    }
    ASSERT_TRUE(p->toolbar());
    EXPECT_TRUE(p->toolbar()->isHidden());
    ui_.advance(MQPWebVC::kWayOutDelay - 1);
    EXPECT_TRUE(p->toolbar()->isHidden());
    ui_.advance(1);
    EXPECT_EQ(!p->toolbar()->isHidden(), c.wayOut);
    EXPECT_TRUE(recorder->closes.empty()) << "the page itself is not ended";
    if (!c.wayOut) {
      service->closeWithResult(ns::Value());
      ASSERT_TRUE(waitForClose());
      continue;
    }
    // The player reloads it: the toolbar stays.
    eval("window.before = 1");
    p->toolbar()->refreshButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(runUntil(
        [&] { return eval("window.before === undefined && !!window.PaylaneJSBridge") == "true"; }));
    ui_.advance(MQPWebVC::kWayOutDelay);
    EXPECT_FALSE(p->toolbar()->isHidden());
    p->toolbar()->shutDownButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(waitForClose());
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(c.closed)) << ns::describe(recorder->closes[0]);
  }
}

// ---- Parsers ----

TEST(MQPWebVCParsers, CloseParametersAndBridgeArguments) {
  struct Case {
    std::optional<std::string> query;
    ns::Value closeParams;
    ns::Value bridgeArgs;
  };
  const std::vector<Case> cases = {
      {"a=1&b=x%20y", dict({{"a", ns::Value("1")}, {"b", ns::Value("x%20y")}}),
       dict({{"a", ns::Value("1")}, {"b", ns::Value("x y")}})},
      {"a=b=c", dict({}), dict({{"a", ns::Value("b=c")}})},
      {"a=1&a=2&=v&k=&x", dict({{"a", ns::Value("2")}, {"", ns::Value("v")}, {"k", ns::Value("")}}),
       dict({{"a", ns::Value("2")}})},
      {"t=%E4%B8%AD&bad=%ZZ&bad2=%FF",
       dict({{"t", ns::Value("%E4%B8%AD")}, {"bad", ns::Value("%ZZ")}, {"bad2", ns::Value("%FF")}}),
       dict({{"t", ns::Value("中")}})},
      {"a", dict({}), ns::Value()},
      {std::nullopt, dict({}), ns::Value()},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(MQPWebVC::resultDicWithQuery(c.query).isEqual(c.closeParams))
        << c.query.value_or("(nil)");
    EXPECT_TRUE(MQPWebVC::dictionaryFromString(c.query).isEqual(c.bridgeArgs))
        << c.query.value_or("(nil)");
  }
  EXPECT_EQ(MQPWebVC::subStrInStr("func=exit&cbId=3&data=x", "func=", "&cbId="), "exit");
  EXPECT_EQ(MQPWebVC::subStrInStr("func=exit&cbId=3&data=x", "&data=", ""), "x");
  EXPECT_EQ(MQPWebVC::subStrInStr("func=exit", "&data=", ""), "func=exit");
  EXPECT_EQ(MQPWebVC::subStrInStr("abc", "x", "y"), "abc");
}

TEST(MQPWebVCParsers, ResultCommands) {
  struct Case {
    ns::Value argument;
    ns::Value params;
  };
  const std::vector<Case> cases = {
      {ns::Value(exitArgument("loc:setResult('m','4000','r')")), closeDict("m", "4000", "r")},
      {ns::Value(exitArgument("loc:setResult('a','6001','x');loc:setResult('b','9000','y')")),
       closeDict("b", "9000", "y")},
      {ns::Value(exitArgument("loc:setResult('a','6001','x');loc:setResult('b','','y')")),
       closeDict("a", "6001", "x")},
      {ns::Value(exitArgument("loc:setResult('a','8000')")), closeDict("a", "8000")},
      {ns::Value(exitArgument("loc:other('a','8000','r');loc:setResult('a')")), ns::Value()},
      {ns::Value(exitArgument("")), ns::Value()},
      {ns::Value(""), ns::Value()},
      {ns::Value(12), ns::Value()},
      {ns::Value("e30="), ns::Value()},  // {} has no name
      {ns::Value("e30"), ns::Value()},   // not strict base64
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(MQPWebVC::resultFromExitArgument(c.argument).isEqual(c.params))
        << ns::describe(c.argument);
  }
}

}  // namespace
