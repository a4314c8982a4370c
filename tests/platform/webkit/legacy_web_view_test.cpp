#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/Describe.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/UrlError.h"
#include "platform/webkit/Engine.h"
#include "platform/webkit/LegacyWebView.h"
#include "testing/FakeServer.h"
#include "tests/platform/webkit/WebTestSupport.h"

namespace {

using webtest::waitFor;
using Events = std::vector<std::string>;

struct Recorder : wk::LegacyWebViewDelegate {
  Events events;
  std::string refuse;
  ns::ErrorPtr error;
  bool webViewShouldStartLoadWithRequest(wk::LegacyWebView&, const ns::UrlRequest& request,
                                         wk::WebViewNavigationType) override {
    std::string url = request.URL() ? request.URL()->absoluteString() : "";
    events.push_back("should " + url);
    return refuse.empty() || url.find(refuse) == std::string::npos;
  }
  void webViewDidStartLoad(wk::LegacyWebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(wk::LegacyWebView&) override { events.push_back("finish"); }
  void webViewDidFailLoadWithError(wk::LegacyWebView&, const ns::ErrorPtr& e) override {
    events.push_back("fail " + std::to_string(e->code()));
    error = e;
  }
  bool ended() const {
    return !events.empty() && (events.back() == "finish" || events.back().rfind("fail", 0) == 0);
  }
};

// Until what the page reported before now has reached the delegate: a script's answer comes back
// after the page's earlier messages, and the reports they posted to the main loop run before a
// task posted after them.
void settle(wk::LegacyWebView& view) {
  const auto bound = view.evaluationTimeout();
  view.setEvaluationTimeout(std::chrono::minutes(3));  // only a page that never answers meets it
  ASSERT_EQ(view.stringByEvaluatingJavaScriptFromString("'answered'"), "answered");
  view.setEvaluationTimeout(bound);
  bool reported = false;
  ns::RunLoop::main()->post([&] { reported = true; });
  ASSERT_TRUE(waitFor([&] { return reported; }));
}

TEST(LegacyWebView, FreshViewAnswersTextSynchronously) {
  ns::UserDefaults::standardUserDefaults()->registerDefaults(
      ns::Dictionary{{"UserAgent", ns::Value("Agent/1.0 PaylaneSDK(app/1/3.5.7)")}});
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("navigator.userAgent"),
            "Agent/1.0 PaylaneSDK(app/1/3.5.7)");
  struct Case {
    const char* script;
    const char* text;
  };
  for (const Case& c : {Case{"1 + 2", "3"}, Case{"1.5", "1.5"}, Case{"'a' + 'b'", "ab"}, Case{"true", "true"},
                        Case{"1 > 2", "false"}, Case{"undefined", ""}, Case{"null", ""}, Case{"throw 1", ""},
                        Case{"paylanejsbridgeH5BackAction();", ""}, Case{"", ""}}) {
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(c.script), c.text) << c.script;
  }
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(
                "'x'.repeat(" + std::to_string(wk::LegacyWebView::kMaxResultBytes + 1) + ")"),
            "");  // over the size bound
  ns::UserDefaults::standardUserDefaults()->registerDefaults(ns::Dictionary{{"UserAgent", ns::Value("")}});
}

// What a view made now answers for navigator.userAgent is known without making one: the registered
// default, else the engine's own.
TEST(LegacyWebView, FreshUserAgentIsWhatAFreshViewAnswers) {
  for (const char* registered : {"Agent/1.0 PaylaneSDK(app/1/3.5.7)", ""}) {
    SCOPED_TRACE(registered);
    ns::UserDefaults::standardUserDefaults()->registerDefaults(
        ns::Dictionary{{"UserAgent", ns::Value(registered)}});
    const std::string agent = wk::LegacyWebView::freshUserAgent();
    if (*registered) {
      EXPECT_EQ(agent, registered);
    } else {
      EXPECT_NE(agent, "");
    }
    auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 1, 1});
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("navigator.userAgent"), agent);
  }
  ns::UserDefaults::standardUserDefaults()->registerDefaults(
      ns::Dictionary{{"UserAgent", ns::Value("")}});
}

// A load asked for while the view's blank page is still on its way (its web process may be
// starting) returns without waiting on the engine; the page is asked for once the blank page is
// there. A later load call takes the place of one put off, a stop drops it, and the delegate hears
// of nothing but the page asked for.
TEST(LegacyWebView, FirstLoadIsPutOffBehindTheBlankPageWithoutWaiting) {
  testkit::FakeServer server;
  server.route("GET", "/first", testkit::Reply::text("<title>First</title>", "text/html"));
  server.route("GET", "/stopped", testkit::Reply::text("<title>Stopped</title>", "text/html"));
  // Made in one turn: a blank page kept ready for a next view serves one of them at most.
  auto first = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 480});
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 480});
  auto stopped = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 480});
  auto recorder = std::make_shared<Recorder>();
  auto stoppedRecorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  stopped->setDelegate(stoppedRecorder);

  webtest::EngineTurnProbe probe;
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/first")));
  view->loadHTMLString("<title>Second</title>", ns::Url::URLWithString(server.url("/second")));
  stopped->loadRequest(ns::UrlRequest::requestWithURL(server.url("/stopped")));
  stopped->stopLoading();
  EXPECT_FALSE(probe.turned()) << "a load call waited on the engine";

  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events, (Events{"should " + server.url("/second"), "start", "finish"}));
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Second");
  settle(*stopped);
  settle(*view);
  EXPECT_TRUE(stoppedRecorder->events.empty());
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(LegacyWebView, BridgeNavigationsReachOnlyTheDelegate) {
  testkit::FakeServer server;
  server.route("GET", "/cashier", testkit::Reply::text(R"(<title>Pay</title><script>
      window.ticks = 0;
      window.leave = () => { location.href = "paylanejsbridge://onExit?result=eyJhIjoxfQ%3D%3D"; window.ticks++; };
    </script>)", "text/html"));
  server.route("GET", "/next", testkit::Reply::text("<title>Next</title>", "text/html"));
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 480});
  auto recorder = std::make_shared<Recorder>();
  recorder->refuse = "paylanejsbridge://";
  view->setDelegate(recorder);
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/cashier")));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events, (Events{"should " + server.url("/cashier"), "start", "finish"}));
  EXPECT_EQ(view->request().URL()->absoluteString(), server.url("/cashier"));

  recorder->events.clear();
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("leave(); ticks"), "1");
  ASSERT_TRUE(waitFor([&] { return !recorder->events.empty(); }));
  settle(*view);
  EXPECT_EQ(recorder->events, (Events{"should paylanejsbridge://onExit?result=eyJhIjoxfQ%3D%3D"}));
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title + ticks"), "Pay1");
  EXPECT_EQ(server.requestCount(), 1u);

  // A second page, then back in the history. Nothing of the refused navigation comes before it.
  view->stringByEvaluatingJavaScriptFromString("location.href = '/next'");
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events, (Events{"should paylanejsbridge://onExit?result=eyJhIjoxfQ%3D%3D",
                                      "should " + server.url("/next"), "start", "finish"}));
  ASSERT_TRUE(view->canGoBack());
  recorder->events.clear();
  view->goBack();
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "Pay");
}

// A document-start script is in every document loaded after it was added, in every frame, before
// the page's own scripts run; the page shown when it was added goes without it.
TEST(LegacyWebView, DocumentStartScriptRunsInEveryFrameBeforeThePage) {
  testkit::FakeServer server;
  server.route("GET", "/top", testkit::Reply::text(R"(<title>Top</title><body>
      <script>window.seenFirst = window.mark === 1;</script>
      <iframe id="child" src="/child"></iframe><iframe id="inline" srcdoc="<p>x</p>"></iframe>
    </body>)", "text/html"));
  server.route("GET", "/child", testkit::Reply::text("<p>child</p>", "text/html"));
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 480});
  auto recorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  ASSERT_EQ(view->stringByEvaluatingJavaScriptFromString("'shown'"), "shown");
  view->addDocumentStartScript("window.mark = (window.mark || 0) + 1;");
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("String(window.mark)"), "undefined");
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/top")));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(
                "[seenFirst, mark, document.getElementById('child').contentWindow.mark,"
                " document.getElementById('inline').contentWindow.mark].join()"),
            "true,1,1,1");
}

// A named message reaches its handler from every frame, as it arrives: before the answer of a
// script that posted it, and before the navigation the page started after posting; the last
// registration of a name holds, and the page's post to another name goes nowhere.
TEST(LegacyWebView, ScriptMessagesArriveFromEveryFrameBeforeWhatThePageDidNext) {
  testkit::FakeServer server;
  server.route("GET", "/top", testkit::Reply::text(R"(<title>Top</title><body>
      <iframe id="child" src="/child"></iframe></body>)", "text/html"));
  server.route("GET", "/child", testkit::Reply::text("<p>child</p>", "text/html"));
  server.route("GET", "/next", testkit::Reply::text("<p>next</p>", "text/html"));
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 480});
  auto recorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  view->addScriptMessageHandler("seen", [](const ns::Value&) { ADD_FAILURE() << "replaced"; });
  view->addScriptMessageHandler("seen", [&recorder](const ns::Value& body) {
    recorder->events.push_back(
        "message " + (body.isDictionary() ? "n=" + ns::describe(body["n"]) : ns::describe(body)));
  });
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/top")));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  recorder->events.clear();
  const char* post = "window.webkit.messageHandlers.seen.postMessage";
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(
                std::string(post) + "('top'); document.getElementById('child').contentWindow." +
                post + "('child'); 'posted'"),
            "posted");
  EXPECT_EQ(recorder->events, (Events{"message top", "message child"}));
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString(
                "typeof window.webkit.messageHandlers.other"), "undefined");
  recorder->events.clear();
  view->stringByEvaluatingJavaScriptFromString(std::string(post) + "({n: 1}); location.href = '" +
                                               server.url("/next") + "'");
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  ASSERT_GE(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[0], "message n=1");
  EXPECT_EQ(recorder->events[1], "should " + server.url("/next"));
}

// A failed load says how far its request went: one that never reached the server (refused, no
// such host) is told from one the server cut, before its reply or in the middle of it.
TEST(LegacyWebView, FailedLoadSaysWhetherItsRequestReachedTheServer) {
  int closedPort;
  {
    testkit::FakeServer gone;
    closedPort = gone.port();
  }
  testkit::FakeServer server;
  testkit::Reply reset = testkit::Reply::text("<title>late</title>", "text/html");
  reset.close = testkit::Reply::Close::BeforeHeaders;
  server.route("GET", "/reset", reset);
  testkit::Reply cut =
      testkit::Reply::text("<title>cut</title>" + std::string(4096, 'x'), "text/html");
  cut.close = testkit::Reply::Close::MidBody;
  server.route("GET", "/cut", cut);
  struct Case {
    std::string url;
    int code;
  };
  for (const Case& c : {Case{"http://127.0.0.1:" + std::to_string(closedPort) + "/pay",
                             ns::kUrlErrorCannotConnectToHost},
                        Case{"http://no-such-host.invalid/pay", ns::kUrlErrorCannotFindHost},
                        Case{server.url("/reset"), ns::kUrlErrorNetworkConnectionLost},
                        Case{server.url("/cut"), ns::kUrlErrorNetworkConnectionLost}}) {
    SCOPED_TRACE(c.url);
    auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    view->loadRequest(ns::UrlRequest::requestWithURL(c.url));
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }, std::chrono::seconds(60)));
    EXPECT_EQ(recorder->events.back(), "fail " + std::to_string(c.code))
        << testing::PrintToString(recorder->events);
    ASSERT_TRUE(recorder->error);
    EXPECT_EQ(ns::failingURLString(*recorder->error), c.url);
  }
}

// The engine's loader errors that a loopback server cannot provoke at will (a time-out) or that
// must not pass for "never sent": each keeps what it says of the request.
TEST(LegacyWebView, EngineErrorsKeepHowFarTheRequestWent) {
  struct Case {
    GQuark domain;
    int code;
    int urlCode;
  };
  const Case cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ns::kUrlErrorCannotConnectToHost},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, ns::kUrlErrorCannotConnectToHost},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, ns::kUrlErrorNotConnectedToInternet},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, ns::kUrlErrorCannotFindHost},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, ns::kUrlErrorCannotFindHost},
      {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, ns::kUrlErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, ns::kUrlErrorNetworkConnectionLost},
      // A connection that is gone, or closed under the request: it may have gone out.
      {G_IO_ERROR, G_IO_ERROR_NOT_CONNECTED, ns::kUrlErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_CLOSED, ns::kUrlErrorNetworkConnectionLost},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ns::kUrlErrorTimedOut},
      {G_IO_ERROR, G_IO_ERROR_FAILED, ns::kUrlErrorUnknown},
      {G_TLS_ERROR, G_TLS_ERROR_EOF, ns::kUrlErrorNetworkConnectionLost},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, ns::kUrlErrorSecureConnectionFailed},
      {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, ns::kUrlErrorCannotParseResponse},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, ns::kUrlErrorUnknown},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ns::kUrlErrorCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
    GError* error = g_error_new_literal(c.domain, c.code, "failed");
    auto converted = wk::engine::errorFromGError(error, "http://cashier.test/pay");
    g_error_free(error);
    EXPECT_EQ(converted->domain(), "NSURLErrorDomain");
    EXPECT_EQ(converted->code(), c.urlCode);
    EXPECT_EQ(ns::failingURLString(*converted), "http://cashier.test/pay");
  }
}

TEST(LegacyWebView, RefusedAndStoppedLoadsAreCancelledNotFailed) {
  testkit::FakeServer server;
  server.route("GET", "/page", testkit::Reply::text("<title>Page</title>", "text/html"));
  testkit::Reply slow = testkit::Reply::text("<title>Slow</title>", "text/html");
  slow.delay = std::chrono::seconds(30);
  server.route("GET", "/slow", slow);
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
  auto recorder = std::make_shared<Recorder>();
  recorder->refuse = "refused";
  view->setDelegate(recorder);
  auto onlyCancels = [&] {
    for (auto& e : recorder->events) {
      if (e.rfind("fail", 0) == 0 && e != "fail -999") return false;
    }
    return true;
  };

  // The view's own load, refused by the delegate.
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/refused")));
  ASSERT_TRUE(waitFor([&] { return !recorder->events.empty(); }));
  settle(*view);
  EXPECT_TRUE(onlyCancels()) << testing::PrintToString(recorder->events);

  // A page's own navigation, refused.
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/page")));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  recorder->events.clear();
  view->stringByEvaluatingJavaScriptFromString("location.href = '/refused?next=1'");
  ASSERT_TRUE(waitFor([&] { return !recorder->events.empty(); }));
  settle(*view);
  EXPECT_TRUE(onlyCancels()) << testing::PrintToString(recorder->events);

  // A load stopped while the server has not answered.
  recorder->events.clear();
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/slow")));
  ASSERT_TRUE(waitFor([&] {
    return std::find(recorder->events.begin(), recorder->events.end(), "start") !=
           recorder->events.end();
  }));
  view->stopLoading();
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events.back(), "fail -999");
  ASSERT_TRUE(recorder->error);
  EXPECT_EQ(recorder->error->domain(), "NSURLErrorDomain");
  EXPECT_EQ(ns::failingURLString(*recorder->error), server.url("/slow"));
  server.stop();
}

TEST(LegacyWebView, PostedPageIsFetchedWithTheViewsUserAgentAndShownWithItsAddress) {
  ns::UserDefaults::standardUserDefaults()->registerDefaults(
      ns::Dictionary{{"UserAgent", ns::Value("Agent/1.0 PaylaneSDK(app/1/3.5.7)")}});
  testkit::FakeServer server;
  server.route("POST", "/gateway", [](const testkit::RecordedRequest& r) {
    return testkit::Reply::text("<title>" + r.body + "</title>", "text/html");
  });
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
  ns::UserDefaults::standardUserDefaults()->registerDefaults(ns::Dictionary{{"UserAgent", ns::Value("")}});
  auto recorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  auto request = ns::UrlRequest::requestWithURL(server.url("/gateway"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(ns::dataFromString("order=7"));
  view->loadRequest(request);
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_EQ(recorder->events, (Events{"should " + server.url("/gateway"), "start", "finish"}));
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title + ' ' + location.href"),
            "order=7 " + server.url("/gateway"));
  // The view's agent, taken when it was made, not the one registered since.
  EXPECT_EQ(server.lastRequest().header("User-Agent"), "Agent/1.0 PaylaneSDK(app/1/3.5.7)");
}

// The server's answer for the page is kept, for pages the engine loads and for pages we fetch.
TEST(LegacyWebView, ResponseOfThePageShown) {
  testkit::FakeServer server;
  server.route("*", "/error", testkit::Reply::text("<title>E</title>", "text/html", 500));
  server.route("*", "/binary", testkit::Reply::text(std::string("\x01\x02\xff", 3), "application/octet-stream"));
  server.route("GET", "/page", testkit::Reply::text("<title>P</title>", "text/html"));
  struct Case {
    const char* path;
    const char* method;
    int status;
    const char* shownAs;  // the page's content type, as the engine made it
  };
  for (const Case& c : {Case{"/error", "GET", 500, "text/html"}, Case{"/error", "POST", 500, "text/html"},
                        Case{"/binary", "POST", 200, "application/octet-stream"},
                        Case{"/binary", "GET", 200, "application/octet-stream"},
                        Case{"/page", "GET", 200, "text/html"}}) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
    auto recorder = std::make_shared<Recorder>();
    view->setDelegate(recorder);
    EXPECT_FALSE(view->response());
    auto request = ns::UrlRequest::requestWithURL(server.url(c.path));
    request.setHTTPMethod(c.method);
    view->loadRequest(request);
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    EXPECT_EQ(recorder->events.back(), "finish");
    auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(view->response());
    ASSERT_TRUE(http);
    EXPECT_EQ(http->statusCode(), c.status);
    EXPECT_EQ(http->URL().absoluteString(), server.url(c.path));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.contentType"), c.shownAs);
  }
}

// The engine takes addresses our URL grammar refuses (a "%" without two hex digits, raw braces):
// the delegate still gets the navigation, with the address as the engine holds it.
TEST(LegacyWebView, NavigationsReachTheDelegateAsTheEngineHoldsThem) {
  testkit::FakeServer server;
  server.route("GET", "/page", testkit::Reply::text("<title>P</title>", "text/html"));
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
  auto recorder = std::make_shared<Recorder>();
  recorder->refuse = "bridge://";
  view->setDelegate(recorder);
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/page")));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  struct Case {
    const char* href;
    const char* held;
  };
  for (const Case& c : {Case{"bridge://set?title=%zz&show=1", "bridge://set?title=%zz&show=1"},
                        Case{"bridge://call?data={\"a\":\"100%\"}", "bridge://call?data={%22a%22:%22100%%22}"},
                        Case{"bridge://x?a=%E4%B8", "bridge://x?a=%E4%B8"}}) {
    recorder->events.clear();
    view->stringByEvaluatingJavaScriptFromString(std::string("location.href = '") + c.href + "'");
    ASSERT_TRUE(waitFor([&] { return !recorder->events.empty(); })) << c.href;
    EXPECT_EQ(recorder->events.front(), std::string("should ") + c.held);
  }
}

// Once the view says a page has painted, its pixels show that page, not the one before it nor
// the blank page a fresh view starts with.
TEST(LegacyWebView, PaintedPagesShowInThePixels) {
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 120, 120});
  auto recorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  EXPECT_FALSE(view->hasPainted());
  for (int red : {0x90, 0xa0, 0xb0}) {
    SCOPED_TRACE(red);
    recorder->events.clear();
    char html[128];
    std::snprintf(html, sizeof html,
                  "<body style='margin:0;background:#%02x0000'><p>page</p></body>", red);
    view->loadHTMLString(html, ns::Url::URLWithString("http://pages.invalid/"));
    ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
    ASSERT_TRUE(waitFor([&] { return view->hasPainted(); }));
    auto pixels = view->pagePixels();
    ASSERT_TRUE(pixels);
    // Premultiplied BGRA, little-endian: the middle pixel is the page's background.
    const std::uint8_t* middle =
        pixels->bytes() + pixels->height() / 2 * pixels->bytesPerRow() + pixels->width() / 2 * 4;
    EXPECT_EQ((std::vector<int>{middle[0], middle[1], middle[2], middle[3]}),
              (std::vector<int>{0, 0, red, 0xff}));
  }
}

TEST(LegacyWebView, SharesCookiesWithTheUrlLoadingJar) {
  auto jar = ns::HttpCookieStorage::sharedHTTPCookieStorage();
  jar->deleteAllCookies();
  jar->setCookie(ns::HttpCookie{"sid", "abc", "127.0.0.1", "/", false, 0});
  testkit::FakeServer server;
  server.route("GET", "/login", testkit::Reply::text("<title>in</title>", "text/html").header("Set-Cookie", "back=1; Path=/"));
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 100, 100});
  auto recorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/login")));
  ASSERT_TRUE(waitFor([&] { return recorder->ended(); }));
  EXPECT_NE(server.lastRequest().header("Cookie").find("sid=abc"), std::string::npos);
  EXPECT_TRUE(waitFor([&] {
    for (auto& cookie : jar->cookies()) {
      if (cookie.name == "back" && cookie.value == "1") return true;
    }
    return false;
  }));
  jar->deleteAllCookies();
}

}  // namespace
