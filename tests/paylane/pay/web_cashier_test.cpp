// The web cashier against real pages: the fake gateway's cashier page talking through bridge.js,
// quit and return addresses, the white list, load failures and time-outs, hostile page values,
// pushed pages, back, the toolbar mode and what the cashier restores when it closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>

#include "PayFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/MQPWebService.h"
#include "paylane/pay/MQPWebVC.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlError.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Screen.h"
#include "testing/FakePaymentGateway.h"
#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"
#include "testing/UiWebDriver.h"

namespace {

using namespace std::chrono_literals;

struct CloseRecorder : MQPWebServiceDelegate {
  std::vector<ns::Value> closes;
  std::vector<ns::Value> actions;
  void webServiceCloseWithParams(MQPWebService&, const ns::Value& params) override {
    closes.push_back(params);
  }
  std::optional<bool> webServiceOnJSAction(MQPWebService&, const ns::Value& data) override {
    actions.push_back(data);
    return true;
  }
};

ns::Value dict(std::initializer_list<ns::Dictionary::Entry> entries) {
  return ns::Dictionary(entries);
}

ns::Value closeDict(const std::string& memo, const std::string& status,
                    const std::string& result = "") {
  return dict({{"memo", ns::Value(memo)},
               {"result", ns::Value(result)},
               {"resultStatus", ns::Value(status)}});
}

// A page request that may have paid went unanswered: never to be paid again on the same order.
const ns::Value kUnknown = dict({{"memo", ns::Value("支付结果未知，请稍后在账单中查看")},
                                 {"result", ns::Value("")},
                                 {"resultStatus", ns::Value("4000")},
                                 {"outcome", ns::Value("unknown")}});

// The exit argument of a result command list.
std::string exitArgument(const std::string& commands) {
  return ns::base64::encode(
      *ns::JSONSerialization::stringWithJSONObject(dict({{"name", ns::Value(commands)}})));
}

std::string registeredUserAgent() {
  return ns::UserDefaults::standardUserDefaults()->stringForKey("UserAgent").value_or("");
}

class WebCashierTest : public paytest::PayTest {
 protected:
  WebCashierTest() {
    std::filesystem::copy(testkit::sourceTreePath("resources/PaylaneSDK.bundle"),
                          bundleDir + "/PaylaneSDK.bundle",
                          std::filesystem::copy_options::recursive);
    ns::UserDefaults::standardUserDefaults()->registerDefaults(
        ns::Dictionary{{"UserAgent", ns::Value("TestAgent/1.0")}});
    window = ui_.showWindow();
    service->setDelegate(recorder);
    DVCDevice::resetForTesting();
    MQPTrackManager::resetForTesting();
    MQPTrackManager::shared()->transactionWillStart(std::string("trade_no=T1"));
    MQPWebVC::setProviderQuitPageURL(gateway.server().url("/?action=h5quit"));
  }
  ~WebCashierTest() override {
    service.reset();
    ui_.settle();
    MQPTrackManager::resetForTesting();
    DVCDevice::resetForTesting();
    MQPWebVC::setProviderQuitPageURL("http://m.paylane.example/?action=h5quit");
    ns::UserDefaults::standardUserDefaults()->registerDefaults(
        ns::Dictionary{{"UserAgent", ns::Value("")}});
  }

  bool runUntil(const std::function<bool()>& predicate, ns::Duration timeout = 20s) {
    return ns::RunLoop::main()->runUntil(predicate, timeout);
  }
  // Waits for the cashier to start closing, then lets the slide-out finish.
  bool waitForClose() {
    bool started = runUntil([&] { return service->isClosing() || !recorder->closes.empty(); });
    ui_.advance(MQPWebService::kSlideDuration);
    return started && !recorder->closes.empty();
  }
  // Lets anything wrongly pending show: a script round trip through the page, if one is open (what
  // the page sent before, its messages and navigation requests, has arrived by the answer), the
  // loop idle, then a second on the UI clock and the loop idle again.
  void linger() {
    if (auto p = page(); p && p->webView()) web_.evaluate(*p->webView(), "0");
    ns::RunLoop::main()->runUntilIdle();
    ui_.advance(1);
    ns::RunLoop::main()->runUntilIdle();
  }
  std::shared_ptr<MQPWebVC> page() const { return service->currentWebVC(); }
  // The player's tap on the page's back item.
  void tapBack(const std::shared_ptr<MQPWebVC>& p) {
    std::dynamic_pointer_cast<ui::Button>(p->navigationItem()->leftBarButtonItem()->customView())
        ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  bool waitForPage(const std::string& urlPart) {
    auto p = page();
    return p && web_.waitForLoad(*p->webView(), urlPart) && runUntil([&] {
             return web_.evaluate(*p->webView(), "!!window.PaylaneJSBridge") == "true";
           });
  }
  std::string eval(const std::string& script) { return web_.evaluate(*page()->webView(), script); }
  // The player's tap on an element of the page now shown (with `frame`, in that frame of the
  // page's origin), as the display delivers it.
  bool tapOnPage(const std::string& selector, const std::string& frame = "") {
    return web_.tap(*page()->webView(), selector, frame);
  }
  // The cashier told its delegate once: the unknown outcome, or a close without the page's answer
  // (a cancel).
  void expectOneClose(bool unknown) {
    ASSERT_EQ(recorder->closes.size(), 1u);
    const ns::Value& close = recorder->closes[0];
    EXPECT_TRUE(unknown ? close.isEqual(kUnknown) : close.isNil()) << ns::describe(close);
  }
  // The gateway's "/charge", which a page's script posts to pay: the number of charges so far.
  std::shared_ptr<std::atomic<int>> countCharges() {
    auto charges = std::make_shared<std::atomic<int>>(0);
    gateway.server().route("POST", "/charge", [charges](const testkit::RecordedRequest&) {
      ++*charges;
      return testkit::Reply::json("{}");
    });
    return charges;
  }
  // A plain cashier page at `path` that shows the order and does nothing by itself.
  void routeOrderPage(const std::string& path) {
    gateway.server().route("GET", path,
                           testkit::Reply::text("<!doctype html><title>收银台</title><p>订单</p>",
                                                "text/html; charset=utf-8"));
  }
  // The gateway's "/picture" answers past every time-out: a page that shows it is still loading.
  void holdPicture() {
    testkit::Reply picture = testkit::Reply::text("GIF89a", "image/gif");
    picture.delay = 120s;
    gateway.server().route("GET", "/picture", picture);
  }
  std::string errorTrack() {
    auto log = MQPTrackManager::shared()->currentLog();
    return log && log->errorTrack ? *log->errorTrack : "";
  }

  testkit::UiDriver ui_;
  testkit::UiWebDriver web_;
  testkit::FakePaymentGateway gateway;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<MQPWebService> service =
      std::make_shared<MQPWebService>("PaylaneSDK.bundle", "3.5.7");
  std::shared_ptr<CloseRecorder> recorder = std::make_shared<CloseRecorder>();
};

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

// The first load of the cashier address only shows the order: whatever keeps it from loading (a
// refused connection, no such host, a reset, a cut, a hang past the time-out, an error status),
// the payment ends refused, "6002", where the return page is set, and another try is fine;
// without it the page stays, and the player's close of it is a cancel.
TEST_F(WebCashierTest, FirstLoadFailuresAreRefusalsAndClosingThePageIsACancel) {
  using testkit::Reply;
  int closedPort;
  {
    testkit::FakeServer gone;
    closedPort = gone.port();
  }
  Reply reset = Reply::text("<title>late</title>", "text/html");
  reset.close = Reply::Close::BeforeHeaders;
  Reply cutReply = Reply::text("<title>cut</title>" + std::string(4096, 'x'), "text/html");
  cutReply.close = Reply::Close::MidBody;
  Reply hang = Reply::text("<title>late</title>", "text/html");
  hang.delay = 120s;
  gateway.server().route("GET", "/reset", reset);
  gateway.server().route("GET", "/cut", cutReply);
  gateway.server().route("GET", "/hang", hang);
  gateway.server().route("GET", "/error",
                         Reply::text("<title>Internal error</title>", "text/html", 500));
  struct Case {
    const char* name;
    std::string url;
    int code;  // the load failure the track records
  };
  const std::vector<Case> cases = {
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/pay",
       ns::kUrlErrorCannotConnectToHost},
      {"no such host", "http://no-such-host.invalid/pay", ns::kUrlErrorCannotFindHost},
      {"reset before the reply", gateway.server().url("/reset"),
       ns::kUrlErrorNetworkConnectionLost},
      {"cut mid-reply", gateway.server().url("/cut"), ns::kUrlErrorNetworkConnectionLost},
      {"no answer", gateway.server().url("/hang"), ns::kUrlErrorTimedOut},
      {"500", gateway.server().url("/error"), ns::kUrlErrorBadServerResponse},
  };
  auto failures = [&](int code) {
    const std::string mark = "loadFail（" + std::to_string(code) + "）";
    std::size_t n = 0;
    const std::string track = errorTrack();
    for (auto at = track.find(mark); at != std::string::npos; at = track.find(mark, at + 1)) ++n;
    return n;
  };
  for (bool returnPage : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (returnPage ? ", return page set" : ", no return page"));
      recorder->closes.clear();
      if (returnPage) {
        service->paramsStr = gateway.server().url("/return");
      } else {
        service->paramsStr.reset();
      }
      const std::size_t before = failures(c.code);
      ASSERT_TRUE(service->openWithUrl(c.url, 0));
      auto p = page();
      if (c.code == ns::kUrlErrorTimedOut) {
        ASSERT_TRUE(runUntil([&] { return p->isLoading(); }));
        ui_.advance(MQPWebVC::kLoadTimeout);
      }
      ASSERT_TRUE(runUntil([&] { return failures(c.code) > before; }, 60s)) << errorTrack();
      if (!returnPage) {
        linger();
        EXPECT_TRUE(recorder->closes.empty()) << "the page stays, with its refresh";
        EXPECT_FALSE(p->navigationItem()->rightBarButtonItem()->customView()->isHidden());
        tapBack(p);
      }
      ASSERT_TRUE(waitForClose());
      linger();
      ASSERT_EQ(recorder->closes.size(), 1u);
      if (returnPage) {
        EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("web加载失败", "6002")))
            << ns::describe(recorder->closes[0]);
      } else {
        EXPECT_TRUE(recorder->closes[0].isNil()) << ns::describe(recorder->closes[0]);
      }
    }
  }
  gateway.server().stop();
}

// Once the player or the page did something on the cashier (input on the page, a load the page
// asked for, a bridge call), its requests may have paid: a failure or a close without the page's
// own answer ends unknown, even where the failing load itself never reached the server. The
// server's redirect of the first load is still that load.
TEST_F(WebCashierTest, AfterSomethingHappenedOnTheCashierAFailureOrACloseIsUnknown) {
  using testkit::Reply;
  int closedPort;
  {
    testkit::FakeServer gone;
    closedPort = gone.port();
  }
  enum class Serve { Page, Cut, Error };
  auto serve = std::make_shared<std::atomic<Serve>>(Serve::Page);
  gateway.server().route("GET", "/flaky", [serve](const testkit::RecordedRequest&) {
    switch (serve->load()) {
      case Serve::Page:
        return Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html; charset=utf-8");
      case Serve::Cut: {
        Reply cutReply = Reply::text("<title>cut</title>" + std::string(4096, 'x'), "text/html");
        cutReply.close = Reply::Close::MidBody;
        return cutReply;
      }
      case Serve::Error:
        break;
    }
    return Reply::text("<title>E</title>", "text/html", 500);
  });
  Reply hang = Reply::text("<title>late</title>", "text/html");
  hang.delay = 120s;
  gateway.server().route("GET", "/hang", hang);
  gateway.server().route("GET", "/moved", Reply::redirect(302, gateway.server().url("/flaky")));
  auto refresh = [&] {
    std::dynamic_pointer_cast<ui::Button>(
        page()->navigationItem()->rightBarButtonItem()->customView())
        ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  };
  auto tapInPage = [&] { ASSERT_TRUE(tapOnPage("#amount")); };
  auto pageGoesTo = [&](const std::string& url) { eval("location.href = '" + url + "'"); };
  struct Case {
    const char* name;
    const char* path;  // the cashier address
    bool returnPage;   // a failure ends the payment (else the player leaves by back)
    std::function<void()> act;
    bool unknown;
  };
  const std::vector<Case> cases = {
      {"a tap on the page, then the refresh is cut", "/flaky", true,
       [&] {
         tapInPage();
         *serve = Serve::Cut;
         refresh();
       },
       true},
      {"a tap on the page, and the player leaves at once", "/flaky", false, tapInPage, true},
      {"the page loads a closed port", "/flaky", true,
       [&] { pageGoesTo("http://127.0.0.1:" + std::to_string(closedPort) + "/next"); }, true},
      {"the page loads an unknown host", "/flaky", true,
       [&] { pageGoesTo("http://no-such-host.invalid/next"); }, true},
      {"the page loads a page that hangs, and the player leaves", "/flaky", false,
       [&] {
         pageGoesTo(gateway.server().url("/hang"));
         ASSERT_TRUE(runUntil([&] { return page()->isLoading(); }));
       },
       true},
      {"a bridge call, then the refresh answers 500", "/flaky", true,
       [&] {
         eval("PaylaneJSBridge.setTitle('talked')");
         ASSERT_TRUE(runUntil([&] { return page()->titleLabel()->text() == "talked"; }));
         *serve = Serve::Error;
         refresh();
       },
       true},
      {"a bridge call, and the player leaves", "/flaky", false,
       [&] {
         eval("PaylaneJSBridge.setTitle('talked')");
         ASSERT_TRUE(runUntil([&] { return page()->titleLabel()->text() == "talked"; }));
       },
       true},
      {"a bridge call, then the page's exit without parameters", "/flaky", true,
       [&] {
         eval("PaylaneJSBridge.setTitle('talked')");
         eval("PaylaneJSBridge.exit('')");
       },
       true},
      {"nothing but the page's exit without parameters", "/flaky", true,
       [&] { eval("PaylaneJSBridge.exit('')"); }, false},
      // Its way out is no more than that: on its only page, the page's back closes it.
      {"nothing but the page's back command", "/flaky", true,
       [&] { eval("PaylaneJSBridge.command('onBack')"); }, false},
      {"nothing but the page's native back", "/flaky", true,
       [&] { eval("PaylaneJSBridge.back()"); }, false},
      {"nothing but the page's back, as its own navigation", "/flaky", true,
       [&] { pageGoesTo("paylanejsbridge://callNativeFunc?func=back&cbId=1&data=%7B%7D"); },
       false},
      {"nothing but the server's redirect of the first load", "/moved", false, [] {}, false},
      {"nothing but the player's refresh", "/flaky", false,
       [&] {
         refresh();
         ASSERT_TRUE(waitForPage("/flaky"));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    *serve = Serve::Page;
    if (c.returnPage) {
      service->paramsStr = gateway.server().url("/return");
    } else {
      service->paramsStr.reset();
    }
    ASSERT_TRUE(service->openWithUrl(gateway.server().url(c.path), 0));
    ASSERT_TRUE(waitForPage("/flaky"));
    c.act();
    if (!c.returnPage) tapBack(page());
    // A host name the resolver must give up on may take a while.
    ASSERT_TRUE(runUntil([&] { return service->isClosing() || !recorder->closes.empty(); }, 60s));
    ASSERT_TRUE(waitForClose());
    linger();
    expectOneClose(c.unknown);
  }
  gateway.server().stop();
}

// The player's input counts from the start of each document: a cashier whose page is up while one
// of its pictures still loads takes the player's 确认付款, whose script pays by a request of its own
// (no navigation, no bridge call). Leaving by back, the load's time-out with the return page set,
// or the refresh and then back: unknown each time. The same page untouched: a cancel, a refusal
// ("6002") and a cancel.
TEST_F(WebCashierTest, InputWhileAPictureOfThePageStillLoadsCounts) {
  using testkit::Reply;
  gateway.server().route("GET", "/slow", Reply::text(R"page(<!doctype html><title>收银台</title>
      <button id="pay" onclick="fetch('/charge', {method: 'POST'})">确认付款</button>
      <img src="/picture" alt="">)page", "text/html; charset=utf-8"));
  holdPicture();
  auto charges = countCharges();
  auto upWhileLoading = [&] {
    return runUntil([&] {
      auto p = page();
      return p && p->isLoading() && eval("!!document.getElementById('pay')") == "true";
    });
  };
  enum class Then { Back, TimeOut, RefreshThenBack };
  struct Case {
    const char* name;
    bool tap;
    Then then;
    ns::Value closed;
  };
  const std::vector<Case> cases = {
      {"a tap, then back", true, Then::Back, kUnknown},
      {"a tap, then the time-out", true, Then::TimeOut, kUnknown},
      {"a tap, then the refresh and back", true, Then::RefreshThenBack, kUnknown},
      {"back", false, Then::Back, ns::Value()},
      {"the time-out", false, Then::TimeOut, closeDict("web加载失败", "6002")},
      {"the refresh and back", false, Then::RefreshThenBack, ns::Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    if (c.then == Then::TimeOut) {
      service->paramsStr = gateway.server().url("/return");
    } else {
      service->paramsStr.reset();
    }
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/slow"), 0));
    ASSERT_TRUE(upWhileLoading());
    if (c.tap) {
      const int before = charges->load();
      ASSERT_TRUE(tapOnPage("#pay"));
      ASSERT_TRUE(runUntil([&] { return charges->load() > before; })) << "the server charged";
    }
    switch (c.then) {
      case Then::Back:
        tapBack(page());
        break;
      case Then::TimeOut:
        ui_.advance(MQPWebVC::kLoadTimeout);
        break;
      case Then::RefreshThenBack:
        eval("window.before = 1");
        std::dynamic_pointer_cast<ui::Button>(
            page()->navigationItem()->rightBarButtonItem()->customView())
            ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_TRUE(runUntil([&] { return eval("window.before === undefined") == "true"; }));
        ASSERT_TRUE(upWhileLoading());
        tapBack(page());
        break;
    }
    ASSERT_TRUE(waitForClose());
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(c.closed)) << ns::describe(recorder->closes[0]);
  }
  gateway.server().stop();
}

// The view hears the player wherever the page puts what is tapped: a page that rewrites itself
// with document.open() into a confirm panel, a dialog frame it writes so (then removes or keeps),
// a confirm frame of another origin it removes, a field it focused itself that the player only
// types digits and Enter into. Each charges by a request of the page's script; leaving by the
// back item, the page's back command or a failing refresh is then unknown. The same pages
// untouched, and a page with an advertisement of another origin (also one that loads the next
// advertisement by itself), close as a cancel or a refusal: nothing there can have paid.
TEST_F(WebCashierTest, ThePlayersInputCountsWhereverThePageWritesIt) {
  using testkit::Reply;
  auto charges = countCharges();
  const std::string port = std::to_string(gateway.server().port());
  // The page's own scripts, run when the test asks the page to show its panel (as its timer would).
  const std::string scripts = R"(<script>
    function charge() { fetch('/charge', {method: 'POST'}); }
    var ok = '<body style="margin:0"><button id="ok" style="width:200px;height:60px">确认</button></body>';
    function rewrite() {
      document.open(); document.write(ok); document.close();
      document.getElementById('ok').onclick = charge;
    }
    function dialog(remove) {
      var f = document.createElement('iframe');
      f.id = 'dialog';
      f.style = 'width:240px;height:100px;border:0';
      document.body.prepend(f);
      var d = f.contentDocument;
      d.open(); d.write(ok); d.close();
      d.getElementById('ok').onclick = function () { charge(); if (remove) f.remove(); };
    }
    function foreign(src) {
      document.body.insertAdjacentHTML('afterbegin',
          '<iframe id="dialog" style="width:240px;height:100px;border:0" src="' + src + '"></iframe>');
      addEventListener('message', function (e) {
        if (e.data !== 'ok') return;
        document.getElementById('dialog').remove();
        charge();
      });
    }
    function code() {
      document.body.insertAdjacentHTML('afterbegin',
          '<form id="f"><input id="code" style="width:200px;height:40px"></form>');
      document.getElementById('f').onsubmit = function (e) { e.preventDefault(); charge(); };
      document.getElementById('code').focus();
    }
    function ad(src) {
      document.body.insertAdjacentHTML('afterbegin',
          '<iframe id="ad" style="width:240px;height:60px;border:0" src="' + src + '"></iframe>');
    }
    </script>)";
  auto failRefresh = std::make_shared<std::atomic<bool>>(false);
  gateway.server().route("GET", "/pay-page", [failRefresh, scripts](const testkit::RecordedRequest&) {
    if (failRefresh->load()) return Reply::text("<title>E</title>", "text/html", 500);
    return Reply::text(testkit::FakePaymentGateway::cashierPage() + scripts,
                       "text/html; charset=utf-8");
  });
  gateway.server().route(
      "GET", "/confirm",
      Reply::text(R"page(<!doctype html><body style="margin:0"><button id="ok"
        style="width:240px;height:100px" onclick="parent.postMessage('ok', '*')">确认</button>)page",
                  "text/html; charset=utf-8"));
  auto ads = std::make_shared<std::atomic<int>>(0);
  gateway.server().route("GET", "/ad", [ads](const testkit::RecordedRequest& request) {
    ++*ads;
    // The first advertisement moves its frame on to the next one by itself.
    const bool rotates = request.query.find("rotate") != std::string::npos;
    return Reply::text(std::string("<p>广告</p>") +
                           (rotates ? "<script>location.replace('/ad?n=2');</script>" : ""),
                       "text/html; charset=utf-8");
  });
  enum class Leave { BackItem, PagesBack, FailingRefresh };
  struct Case {
    const char* name;
    std::string show;  // the page's own script that shows what the player meets
    std::function<void()> player;  // nothing: the player leaves untouched
    Leave leave;
    ns::Value closed;
  };
  auto tapOk = [&] { ASSERT_TRUE(tapOnPage("#ok")); };
  auto tapOkInDialog = [&] { ASSERT_TRUE(tapOnPage("#ok", "#dialog")); };
  const ns::Value refusal = closeDict("web加载失败", "6002");
  const std::string foreign = "foreign('http://localhost:" + port + "/confirm')";
  const std::vector<Case> cases = {
      {"a page rewritten, tapped, back item", "rewrite()", tapOk, Leave::BackItem, kUnknown},
      {"a page rewritten, tapped, the page's back", "rewrite()", tapOk, Leave::PagesBack, kUnknown},
      {"a page rewritten, tapped, a failing refresh", "rewrite()", tapOk, Leave::FailingRefresh,
       kUnknown},
      {"a page rewritten, untouched, back item", "rewrite()", nullptr, Leave::BackItem, ns::Value()},
      {"a page rewritten, untouched, the page's back", "rewrite()", nullptr, Leave::PagesBack,
       ns::Value()},
      {"a page rewritten, untouched, a failing refresh", "rewrite()", nullptr,
       Leave::FailingRefresh, refusal},
      {"a written frame, tapped and removed", "dialog(true)", tapOkInDialog, Leave::BackItem,
       kUnknown},
      {"a written frame, tapped and kept", "dialog(false)", tapOkInDialog, Leave::PagesBack,
       kUnknown},
      {"a written frame, untouched", "dialog(false)", nullptr, Leave::BackItem, ns::Value()},
      {"a frame of another origin, tapped and removed", foreign,
       [&] { ASSERT_TRUE(tapOnPage("#dialog")); }, Leave::BackItem, kUnknown},
      {"a frame of another origin, untouched", foreign, nullptr, Leave::FailingRefresh, refusal},
      {"digits and Enter in the field the page focused", "code()",
       [&] { ASSERT_TRUE(web_.type(*page()->webView(), "123456\n")); }, Leave::BackItem,
       kUnknown},
      {"an advertisement of another origin", "ad('http://localhost:" + port + "/ad?n=1')", nullptr,
       Leave::BackItem, ns::Value()},
      {"an advertisement that loads the next by itself",
       "ad('http://localhost:" + port + "/ad?rotate')", nullptr, Leave::PagesBack, ns::Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    *failRefresh = false;
    if (c.leave == Leave::FailingRefresh) {
      service->paramsStr = gateway.server().url("/return");
    } else {
      service->paramsStr.reset();
    }
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/pay-page"), 0));
    ASSERT_TRUE(waitForPage("/pay-page"));
    const int adsBefore = ads->load();
    eval(c.show);
    if (c.show.rfind("ad(", 0) == 0) {
      const int shown = c.show.find("rotate") != std::string::npos ? 2 : 1;
      ASSERT_TRUE(runUntil([&] { return ads->load() >= adsBefore + shown; }));
    } else if (c.show.rfind("foreign(", 0) == 0) {
      ASSERT_TRUE(runUntil([&] {
        return eval("String(performance.getEntriesByName('http://localhost:" + port +
                    "/confirm').length)") == "1";
      }));
    }
    const int before = charges->load();
    if (c.player) {
      c.player();
      ASSERT_TRUE(runUntil([&] { return charges->load() > before; })) << "the server charged";
    }
    linger();
    switch (c.leave) {
      case Leave::BackItem:
        tapBack(page());
        break;
      case Leave::PagesBack:
        eval("PaylaneJSBridge.back()");
        break;
      case Leave::FailingRefresh:
        *failRefresh = true;
        page()->refresh();
        break;
    }
    ASSERT_TRUE(waitForClose());
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(c.closed)) << ns::describe(recorder->closes[0]);
    EXPECT_EQ(charges->load(), before + (c.player ? 1 : 0));
  }
  gateway.server().stop();
}

// A frame with a document of its own (a help panel) loads as part of the cashier's first load:
// on a page nothing happened on, leaving is a cancel, and a failing refresh a refusal.
TEST_F(WebCashierTest, AFramesOwnFirstLoadIsPartOfThePagesLoad) {
  using testkit::Reply;
  auto failRefresh = std::make_shared<std::atomic<bool>>(false);
  gateway.server().route("GET", "/with-help", [failRefresh](const testkit::RecordedRequest&) {
    if (failRefresh->load()) return Reply::text("<title>E</title>", "text/html", 500);
    return Reply::text(testkit::FakePaymentGateway::cashierPage() +
                           R"(<iframe src="/help" title="帮助"></iframe>)",
                       "text/html; charset=utf-8");
  });
  gateway.server().route(
      "GET", "/help",
      Reply::text("<!doctype html><p>帮助</p><img src=\"/help.gif\" alt=\"\">", "text/html; charset=utf-8"));
  gateway.server().route("GET", "/help.gif", Reply::text("GIF89a", "image/gif"));
  for (const bool refreshFails : {false, true}) {
    SCOPED_TRACE(refreshFails ? "a failing refresh" : "back item");
    recorder->closes.clear();
    *failRefresh = false;
    if (refreshFails) {
      service->paramsStr = gateway.server().url("/return");
    } else {
      service->paramsStr.reset();
    }
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/with-help"), 0));
    ASSERT_TRUE(waitForPage("/with-help"));
    ASSERT_TRUE(runUntil([&] {
      return eval("String(document.querySelector('iframe').contentDocument.body.textContent)") ==
             "帮助";
    }));
    if (refreshFails) {
      *failRefresh = true;
      page()->refresh();
    } else {
      tapBack(page());
    }
    ASSERT_TRUE(waitForClose());
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(refreshFails ? closeDict("web加载失败", "6002")
                                                         : ns::Value()))
        << ns::describe(recorder->closes[0]);
  }
  gateway.server().stop();
}

// The page pays by its script and then moves on by itself: to a host off the white list (the
// list ends the cashier), to a page of its host that quits without an answer, or it posts a form
// into a frame and the player leaves. Whether the cashier's own first load still goes on (a
// picture held) or has ended, the page moved itself: the payment's outcome is unknown.
TEST_F(WebCashierTest, APageThatMovesOnByItselfMayHavePaid) {
  using testkit::Reply;
  auto charges = std::make_shared<std::atomic<int>>(0);
  auto charge = [charges](const testkit::RecordedRequest&) {
    ++*charges;
    return Reply::json("{}");
  };
  gateway.server().route("POST", "/charge", charge);
  gateway.server().route("POST", "/charge-form", charge);
  const std::string offList =
      "http://localhost:" + std::to_string(gateway.server().port()) + "/done";
  // What the page does once its script has paid.
  const std::map<std::string, std::string> moves = {
      {"offlist", "location.href = '" + offList + "';"},
      {"quit", "location.href = '/quit';"},
      {"form", "document.getElementById('pf').submit();"},
  };
  gateway.server().route("GET", "/first", [moves](const testkit::RecordedRequest& request) {
    const std::string move = moves.at(request.query.substr(request.query.find('=') + 1));
    const bool held = request.query.find("held") != std::string::npos;
    return Reply::text(
        R"(<!doctype html><title>收银台</title><iframe name="sink"></iframe>
        <form id="pf" target="sink" method="post" action="/charge-form"><input name="a" value="1"></form>)" +
            std::string(held ? R"(<img src="/picture" alt="">)" : "") +
            "<script>fetch('/charge', {method: 'POST'}).then(function () {" + move +
            "});</script>",
        "text/html; charset=utf-8");
  });
  holdPicture();
  gateway.server().route(
      "GET", "/quit",
      Reply::text("<script>location.href = 'sdklite://h5quit';</script>", "text/html"));
  struct Case {
    const char* name;
    const char* query;
  };
  const Case cases[] = {
      {"while the first load goes on, off the list", "held&then=offlist"},
      {"while the first load goes on, to a page that quits", "held&then=quit"},
      {"while the first load goes on, a form posted into a frame", "held&then=form"},
      {"after the first load, off the list", "then=offlist"},
      {"after the first load, a form posted into a frame", "then=form"},
  };
  service->whiteHostList = {"127.0.0.1"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    const int before = charges->load();
    const std::string query = c.query;
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/first?" + query), 0));
    ASSERT_TRUE(runUntil([&] { return charges->load() == before + 2 || service->isClosing(); }));
    if (query.find("form") != std::string::npos) {
      ASSERT_TRUE(runUntil([&] { return charges->load() == before + 2; })) << "the form charged";
      if (query.find("held") != std::string::npos) {
        ASSERT_TRUE(page()->isLoading());
      }
      tapBack(page());
    }
    ASSERT_TRUE(waitForClose());
    linger();
    expectOneClose(true);
    if (query.find("offlist") != std::string::npos) {
      EXPECT_NE(errorTrack().find("localhost"), std::string::npos) << errorTrack();
    }
  }
  service->whiteHostList.clear();
  gateway.server().stop();
}

// The page's confirm(), prompt() and alert() show as the app's own alert over the cashier, within
// the screen whatever the page's address (a cashier's carries the order: hundreds of characters),
// titled with the page's host, its buttons readable. The player's touch on the alert's buttons and
// the digits typed into a prompt are input on the page, as is a finger on it: leaving by 返回 is
// then unknown, whether the page charged or not. An alert the player never answered is no input:
// leaving is a cancel, and the alert goes with the cashier.
TEST_F(WebCashierTest, ThePagesDialogIsTheAppsAlertAndThePlayersAnswerIsInputOnThePage) {
  using testkit::Reply;
  auto charges = countCharges();
  gateway.server().route("GET", "/ask",
                         Reply::text(R"page(<!doctype html><title>收银台</title>
    <body style="margin:0"><button id="pay" style="width:200px;height:60px">确认付款</button><script>
    function charge() { fetch('/charge', {method: 'POST'}); }
    function ask(kind) {
      setTimeout(function () {
        if (kind === 'confirm') { if (confirm('确认支付 6 元?')) charge(); }
        else if (kind === 'prompt') { if (prompt('请输入验证码', '') === '123456') charge(); }
        else { alert('请确认订单'); charge(); }
      }, 0);
    }
    </script></body>)page",
                                     "text/html; charset=utf-8"));
  const std::string order(700, 'x');
  const std::string address = gateway.server().url("/ask?order=" + order);
  struct Case {
    const char* name;
    const char* ask;  // the dialog the page shows, if any
    std::function<bool(wk::LegacyWebView&)> player;
    bool charges;
    ns::Value closed;
  };
  const std::vector<Case> cases = {
      {"confirm, 确定 pressed", "confirm",
       [&](wk::LegacyWebView& view) { return web_.tapDialogButton(view, "确定"); }, true, kUnknown},
      {"confirm, 取消 pressed", "confirm",
       [&](wk::LegacyWebView& view) { return web_.tapDialogButton(view, "取消"); }, false,
       kUnknown},
      {"prompt, digits typed and 确定", "prompt",
       [&](wk::LegacyWebView& view) {
         return web_.typeIntoDialog(view, "123456") && web_.tapDialogButton(view, "确定");
       },
       true, kUnknown},
      {"alert, closed", "alert",
       [&](wk::LegacyWebView& view) { return web_.tapDialogButton(view, "确定"); }, true, kUnknown},
      {"an alert never answered", "alert", nullptr, false, ns::Value()},
      {"a finger on the page", nullptr,
       [&](wk::LegacyWebView& view) { return web_.touch(view, "#pay"); }, false, kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(address, 0));
    ASSERT_TRUE(waitForPage("/ask"));
    auto& view = *page()->webView();
    const int before = charges->load();
    if (c.ask) {
      eval("ask('" + std::string(c.ask) + "')");
      ASSERT_TRUE(web_.waitForDialog(view));
      auto alert = view.pageDialog();
      EXPECT_EQ(alert->title(), "127.0.0.1");
      const cg::Rect shown = alert->convertRectToView(alert->bounds(), nullptr);
      EXPECT_TRUE(cg::RectContainsRect(ui::Screen::mainScreen()->bounds(), shown))
          << shown.origin.x << "," << shown.origin.y << " " << shown.size.width << "x"
          << shown.size.height;
      auto findings = testkit::LayoutAudit::check(std::string("the page's ") + c.ask);
      EXPECT_TRUE(findings.empty()) << testkit::LayoutAudit::report(findings);
      EXPECT_TRUE(wk::display::engineControls(view).empty());
      if (const char* folder = std::getenv("H5_UI_SNAPSHOTS")) {
        ui_.saveScreenPNG(std::string(folder) + "/cashier-page-" + c.ask + ".png");
      }
    }
    if (c.player) {
      ASSERT_TRUE(c.player(view));
    }
    if (c.charges) {
      ASSERT_TRUE(runUntil([&] { return charges->load() > before; })) << "the server charged";
    }
    linger();
    EXPECT_EQ(charges->load(), before + (c.charges ? 1 : 0));
    tapBack(page());
    ASSERT_TRUE(waitForClose());
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(c.closed)) << ns::describe(recorder->closes[0]);
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty()) << "the page's alert went with it";
  }
  gateway.server().stop();
}

// The app's run loop while a page holds its own script: a work item that posts itself again
// notes the real time between its runs, each one turn of the app. Stop it before anything runs
// the loop until idle (it never is while the meter runs).
class TurnMeter {
 public:
  TurnMeter() { tick(state_); }
  ~TurnMeter() { stop(); }
  void stop() { state_->on = false; }
  std::size_t turns() const { return state_->turns.size(); }
  // The time spent in turns that took at least `seconds` each, and the longest turn.
  double timeInTurnsOver(double seconds) const {
    double sum = 0;
    for (double t : state_->turns) sum += t >= seconds ? t : 0;
    return sum;
  }
  double longest() const {
    return state_->turns.empty() ? 0
                                 : *std::max_element(state_->turns.begin(), state_->turns.end());
  }

 private:
  struct State {
    bool on = true;
    std::optional<std::chrono::steady_clock::time_point> last;
    std::vector<double> turns;
  };
  static void tick(const std::shared_ptr<State>& state) {
    if (!state->on) return;
    const auto now = std::chrono::steady_clock::now();
    if (state->last)
      state->turns.push_back(std::chrono::duration<double>(now - *state->last).count());
    state->last = now;
    ns::RunLoop::main()->post([state] { tick(state); });
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// No page holds the app's run loop: while a page's alert shows, its scripts cannot run, and the
// cashier's script calls answer at once; a page stuck in its own script costs one bound of a call
// over its whole life. The back item with no answer from the page closes at once, as for a page
// without a back listener; a page with one still gets it.
TEST_F(WebCashierTest, NoPageHoldsTheAppsRunLoop) {
  using testkit::Reply;
  gateway.server().route("GET", "/alerting",
                         Reply::text(R"page(<!doctype html><title>收银台</title><script>
    addEventListener('load', function () { alert('请稍候'); });
    </script>)page",
                                     "text/html; charset=utf-8"));
  // Stuck in its own script after its load: each turn of its loop waits for the server's answer,
  // until the server says stop (so the page's process is free again once the row is over).
  std::atomic<bool> spin{true};
  gateway.server().route("GET", "/spin", [&spin](const testkit::RecordedRequest&) {
    testkit::Reply reply = testkit::Reply::text(spin ? "spin" : "stop");
    reply.delay = std::chrono::milliseconds(50);
    return reply;
  });
  gateway.server().route("GET", "/stuck",
                         Reply::text(R"page(<!doctype html><title>收银台</title><script>
    addEventListener('load', function () {
      setTimeout(function () {
        for (;;) {
          var x = new XMLHttpRequest();
          x.open('GET', '/spin', false);
          x.send();
          if (x.responseText === 'stop') break;
        }
      }, 0);
    });
    </script>)page",
                                     "text/html; charset=utf-8"));
  routeOrderPage("/listening");
  // A synchronous script call's bound, in seconds.
  auto boundOf = [](wk::LegacyWebView& view) {
    return std::chrono::duration<double>(view.evaluationTimeout()).count();
  };

  {
    SCOPED_TRACE("an alert from its load listener, untouched, then 返回 under it");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/alerting"), 0));
    // Not held here: the view goes with the cashier, and its page's alert with it.
    auto& view = *page()->webView();
    const double bound = boundOf(view);
    TurnMeter meter;
    ASSERT_TRUE(web_.waitForDialog(view));
    runUntil([] { return false; }, 2s);  // left alone under its alert for a while
    const std::size_t turns = meter.turns();
    tapBack(page());
    ASSERT_TRUE(runUntil([&] { return meter.turns() > turns; }))
        << "work queued behind the tap ran";
    ASSERT_TRUE(runUntil([&] { return service->isClosing(); }));
    meter.stop();
    EXPECT_LT(meter.longest(), bound / 2) << "the app's longest turn, in seconds";
    ASSERT_TRUE(waitForClose());
    expectOneClose(false);
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty()) << "the page's alert went with it";
  }
  {
    SCOPED_TRACE("stuck in its own script after its load, then 返回");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/stuck"), 0));
    auto& view = *page()->webView();
    TurnMeter meter;
    ASSERT_TRUE(runUntil([&] { return !view.isLoading() && gateway.server().requestCount() > 0; }));
    const std::size_t spun = gateway.server().requestCount();
    ASSERT_TRUE(runUntil([&] { return gateway.server().requestCount() >= spun + 3; }));
    // The page's loop runs: the cashier's calls wait for it once, not at every call.
    const std::size_t turns = meter.turns();
    view.stringByEvaluatingJavaScriptFromString("document.title");
    tapBack(page());
    ASSERT_TRUE(runUntil([&] { return meter.turns() > turns && service->isClosing(); }));
    meter.stop();
    const double bound = boundOf(view);
    EXPECT_LT(meter.timeInTurnsOver(bound / 2), bound * 1.5)
        << "time the app stood still; longest turn " << meter.longest() << " s";
    ASSERT_TRUE(waitForClose());
    expectOneClose(false);
    spin = false;
  }
  {
    SCOPED_TRACE("a back listener hears 返回, and asks with an alert");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/listening"), 0));
    ASSERT_TRUE(waitForPage("/listening"));
    auto& view = *page()->webView();
    eval(
        "window.backs = 0; PaylaneJSBridge.addListener('h5BackAction', function () {"
        " backs++; alert('再按一次返回离开'); })");
    TurnMeter meter;
    const std::size_t turns = meter.turns();
    tapBack(page());
    ASSERT_TRUE(runUntil([&] { return meter.turns() > turns; }));
    meter.stop();
    EXPECT_LT(meter.longest(), boundOf(view) / 2) << "the app's longest turn, in seconds";
    ASSERT_TRUE(web_.waitForDialog(view));
    ASSERT_TRUE(web_.tapDialogButton(view, "确定"));
    ASSERT_TRUE(runUntil([&] { return eval("String(window.backs)") == "1"; }));
    linger();
    EXPECT_TRUE(recorder->closes.empty());
    EXPECT_TRUE(service->isShown() && !service->isClosing());
    service->closeWithResult(ns::Value());
    ASSERT_TRUE(waitForClose());
  }
  gateway.server().stop();
}

// The engine's own questions never show and are never the player's input: a cashier page with a
// leave confirmation, untouched, stepped back from to the cashier's earlier page and closed, is a
// cancel (the same page tapped is unknown), and so is an untouched page whose picture asks for
// credentials.
TEST_F(WebCashierTest, TheEnginesOwnQuestionsAreNoInputOnThePage) {
  using testkit::Reply;
  routeOrderPage("/plain");
  gateway.server().route("GET", "/leaving",
                         Reply::text(R"page(<!doctype html><title>收银台</title>
    <button id="pay" style="width:200px;height:60px">确认付款</button><script>
    addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = '离开?'; });
    </script>)page",
                                     "text/html; charset=utf-8"));
  Reply locked = Reply::text("<!doctype html><p>locked</p>", "text/html", 401);
  locked.header("WWW-Authenticate", "Basic realm=\"cashier\"");
  gateway.server().route("GET", "/locked.png", locked);
  gateway.server().route("GET", "/picture-page",
                         Reply::text(R"page(<!doctype html><title>收银台</title>
    <img id="p" src="/locked.png">)page",
                                     "text/html; charset=utf-8"));
  auto nothingShown = [&](wk::LegacyWebView& view) {
    EXPECT_TRUE(wk::display::engineControls(view).empty());
    EXPECT_EQ(view.pageDialog(), nullptr);
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
  };
  for (bool tapped : {false, true}) {
    SCOPED_TRACE(tapped ? "the leaving page tapped" : "the leaving page untouched");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/plain"), 0));
    ASSERT_TRUE(waitForPage("/plain"));
    auto view = page()->webView();
    view->loadRequest(ns::UrlRequest(ns::Url::URLWithString(gateway.server().url("/leaving"))));
    ASSERT_TRUE(waitForPage("/leaving"));
    if (tapped) {
      ASSERT_TRUE(tapOnPage("#pay"));
    }
    linger();
    tapBack(page());
    ASSERT_TRUE(runUntil([&] {
      return !view->isLoading() && view->request().URL() &&
             view->request().URL()->absoluteString() == gateway.server().url("/plain");
    })) << "left without a question";
    nothingShown(*view);
    linger();
    ASSERT_TRUE(recorder->closes.empty());
    tapBack(page());
    ASSERT_TRUE(waitForClose());
    expectOneClose(tapped);
  }
  {
    SCOPED_TRACE("a picture that asks for credentials");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/picture-page"), 0));
    ASSERT_TRUE(waitForPage("/picture-page"));
    ASSERT_TRUE(
        runUntil([&] { return eval("String(document.getElementById('p').complete)") == "true"; }));
    nothingShown(*page()->webView());
    linger();
    tapBack(page());
    ASSERT_TRUE(waitForClose());
    expectOneClose(false);
  }
  gateway.server().stop();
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

// A reload, back or forward of the cashier's own marks only the top-level load it causes. The
// back item steps back over an entry the page pushed, or over its frame's entry: no load starts,
// and the page's later reload, or its move to a page that quits, after it paid by its script, is
// its own: leaving then is unknown. Back to a real earlier page of the cashier's own, untouched,
// is the cashier's own load: leaving is a cancel.
TEST_F(WebCashierTest, AHistoryStepOfTheCashiersMarksOnlyTheLoadItCauses) {
  using testkit::Reply;
  auto charges = countCharges();
  gateway.server().route("GET", "/steps",
                         Reply::text(R"page(<!doctype html><title>收银台</title>
    <iframe id="help" src="/help?n=1" style="width:200px;height:80px;border:0"></iframe><script>
    function charge() { return fetch('/charge', {method: 'POST'}); }
    </script>)page",
                                     "text/html; charset=utf-8"));
  gateway.server().route("GET", "/help", [](const testkit::RecordedRequest& request) {
    return Reply::text("<!doctype html><p>帮助" + request.query + "</p>",
                       "text/html; charset=utf-8");
  });
  gateway.server().route(
      "GET", "/quit",
      Reply::text("<script>location.href = 'sdklite://h5quit';</script>", "text/html"));
  const std::string frameText = "document.getElementById('help').contentDocument.body.textContent";
  enum class Entry { Pushed, Frames, EarlierPage };
  // PaysOnPopstate: the page's popstate handler pays and follows a link to the page the step went
  // to, at once, before the round trip that ends the step's mark.
  enum class Then { Nothing, PaysAndReloads, PaysAndQuits, PaysOnPopstate };
  struct Case {
    const char* name;
    Entry entry;
    Then then;
    ns::Value closed;
  };
  const std::vector<Case> cases = {
      {"over a pushed entry, then the page pays and reloads", Entry::Pushed, Then::PaysAndReloads,
       kUnknown},
      {"over a frame's entry, then the page pays and reloads", Entry::Frames, Then::PaysAndReloads,
       kUnknown},
      {"over a frame's entry, then the page pays and quits", Entry::Frames, Then::PaysAndQuits,
       kUnknown},
      {"over a pushed entry whose popstate handler pays and follows a link at once", Entry::Pushed,
       Then::PaysOnPopstate, kUnknown},
      {"over a pushed entry, untouched", Entry::Pushed, Then::Nothing, ns::Value()},
      {"to an earlier page of the cashier's own, untouched", Entry::EarlierPage, Then::Nothing,
       ns::Value()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/steps"), 0));
    ASSERT_TRUE(waitForPage("/steps"));
    ASSERT_TRUE(runUntil([&] { return eval(frameText) == "帮助n=1"; }));
    auto view = page()->webView();
    std::function<bool()> steppedBack;
    switch (c.entry) {
      case Entry::Pushed:
        eval("history.pushState({}, '', '?step=2')");
        steppedBack = [&] { return eval("location.search") == ""; };
        break;
      case Entry::Frames:
        eval("document.getElementById('help').contentWindow.location.href = '/help?n=2'");
        ASSERT_TRUE(runUntil([&] { return eval(frameText) == "帮助n=2"; }));
        steppedBack = [&] { return eval(frameText) == "帮助n=1"; };
        break;
      case Entry::EarlierPage:
        view->loadRequest(
            ns::UrlRequest(ns::Url::URLWithString(gateway.server().url("/steps?second"))));
        ASSERT_TRUE(waitForPage("second"));
        steppedBack = [&] {
          return !view->isLoading() && view->request().URL() &&
                 view->request().URL()->absoluteString() == gateway.server().url("/steps") &&
                 eval("document.readyState") == "complete";
        };
        break;
    }
    ASSERT_TRUE(runUntil([&] { return view->canGoBack(); }));
    if (c.then == Then::PaysOnPopstate) {
      eval(
          "window.first = 1; var a = document.createElement('a'); a.href = '/steps';"
          "document.body.appendChild(a);"
          "addEventListener('popstate', function () { charge(); a.click(); })");
    }
    linger();
    const int before = charges->load();
    tapBack(page());
    ASSERT_TRUE(runUntil(steppedBack)) << "the back item stepped back";
    if (c.then == Then::PaysOnPopstate) {
      ASSERT_TRUE(runUntil([&] { return charges->load() > before; }));
      ASSERT_TRUE(runUntil([&] { return eval("String(window.first)") == "undefined"; }));
      ASSERT_TRUE(waitForPage("/steps"));  // in the entry it replaced: leaving closes
    }
    linger();
    ASSERT_TRUE(recorder->closes.empty());
    ASSERT_TRUE(service->isShown() && !service->isClosing());
    if (c.then == Then::PaysAndReloads) {
      eval("window.before = 1; charge().then(function () { location.reload(); })");
      ASSERT_TRUE(runUntil([&] { return eval("window.before === undefined") == "true"; }));
      ASSERT_TRUE(waitForPage("/steps"));
      linger();
      tapBack(page());
    } else if (c.then == Then::PaysAndQuits) {
      eval("charge().then(function () { location.href = '/quit'; })");
    } else {
      tapBack(page());
    }
    ASSERT_TRUE(waitForClose());
    linger();
    EXPECT_EQ(charges->load(), before + (c.then == Then::Nothing ? 0 : 1));
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(c.closed)) << ns::describe(recorder->closes[0]);
  }
  gateway.server().stop();
}

// The page runs until the cashier's close has ended: the player taps the toolbar's close while
// the page still loads (nothing happened on it), and while the close slides away the page pays by
// its script and moves itself to its next page: that may have paid, the close is unknown. The
// same page that does not move closes as a cancel.
TEST_F(WebCashierTest, APageThatMovesWhileTheCloseSlidesAwayMayHavePaid) {
  using testkit::Reply;
  auto charges = countCharges();
  gateway.server().route("GET", "/moving",
                         Reply::text(R"page(<!doctype html><title>收银台</title>
    <p id="order">订单</p><img src="/picture" alt=""><script>
    function payAndMove() {
      fetch('/charge', {method: 'POST'}).then(function () { location.href = '/next'; });
    }
    </script>)page",
                                     "text/html; charset=utf-8"));
  holdPicture();
  auto nexts = std::make_shared<std::atomic<int>>(0);
  gateway.server().route("GET", "/next", [nexts](const testkit::RecordedRequest&) {
    ++*nexts;
    return Reply::text("<p>下一页</p>", "text/html; charset=utf-8");
  });
  for (const bool moves : {true, false}) {
    SCOPED_TRACE(moves ? "the page moves while the close slides away" : "the page stays");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/moving"), 1));
    ASSERT_TRUE(runUntil([&] {
      auto p = page();
      return p && p->isLoading() && eval("!!document.getElementById('order')") == "true";
    }));
    auto leaving = page();
    ASSERT_TRUE(leaving->toolbar() && !leaving->toolbar()->isHidden());
    leaving->toolbar()->shutDownButton()->sendActionsForControlEvents(
        ui::ControlEventTouchUpInside);
    ASSERT_TRUE(service->isClosing());
    const int charged = charges->load();
    const int moved = nexts->load();
    if (moves) {
      web_.evaluate(*leaving->webView(), "payAndMove()");
      ASSERT_TRUE(runUntil([&] { return charges->load() > charged && nexts->load() > moved; }));
    }
    linger();
    ASSERT_TRUE(waitForClose());
    linger();
    expectOneClose(moves);
  }
  gateway.server().stop();
}

// The provider's word wins over the player's close: the page pays as it loads, the player leaves
// while it loads (nothing happened on it: a cancel), and while the cashier slides away the page
// answers 9000. The cashier closes once, with that answer.
TEST_F(WebCashierTest, ThePagesAnswerWhileTheCashierSlidesAwayIsTheClose) {
  std::promise<void> release;
  testkit::Reply held =
      testkit::Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html; charset=utf-8");
  held.chunkSize = held.body.size() / 2;
  held.beforeChunk = [answer = release.get_future().share()](std::size_t) {
    answer.wait_for(60s);
    return true;
  };
  gateway.server().route("GET", "/held", held);
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/held?exit=auto&status=9000&memo=ok"), 0));
  ASSERT_TRUE(runUntil([&] { return page() && page()->isLoading(); }));
  auto leaving = page();
  tapBack(leaving);
  ASSERT_TRUE(service->isClosing());
  release.set_value();
  // The page comes in and answers, the slide not over yet (it runs on the test's clock).
  ASSERT_TRUE(runUntil(
      [&] { return web_.evaluate(*leaving->webView(), "String(window.cashier && cashier.finished)") == "1"; }));
  web_.evaluate(*leaving->webView(), "0");
  ns::RunLoop::main()->runUntilIdle();
  EXPECT_TRUE(recorder->closes.empty());
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("ok", "9000", "success=true&trade_no=T100")))
      << ns::describe(recorder->closes[0]);
  gateway.server().stop();
}

// No network: the load never left the device. On the first load, which only shows the order,
// that is a refusal ("6002"); after the player's input, what that input set off may have paid.
// Each failure is tracked with its code.
TEST_F(WebCashierTest, NoNetworkIsARefusalUntilSomethingHappened) {
  service->paramsStr = gateway.server().url("/return");
  auto tracked = [&] {
    const std::string track = errorTrack();
    std::size_t n = 0;
    for (auto at = track.find("loadFail（-1009）"); at != std::string::npos;
         at = track.find("loadFail（-1009）", at + 1)) {
      ++n;
    }
    return n;
  };
  for (bool tapped : {false, true}) {
    SCOPED_TRACE(tapped ? "after a tap" : "on the first load");
    recorder->closes.clear();
    const std::size_t trackedBefore = tracked();
    ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
    ASSERT_TRUE(waitForPage("/cashier"));
    if (tapped) {
      ASSERT_TRUE(tapOnPage("#amount"));
    }
    // The refresh, which is ours as the first load, fails: the phone is offline.
    page()->refresh();
    page()->webViewDidFailLoadWithError(
        *page()->webView(),
        ns::makeUrlError(ns::kUrlErrorNotConnectedToInternet, gateway.cashierUrl()));
    ASSERT_TRUE(waitForClose());
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(tapped ? kUnknown : closeDict("web加载失败", "6002")))
        << ns::describe(recorder->closes[0]);
    EXPECT_EQ(tracked(), trackedBefore + 1) << errorTrack();
  }
  gateway.server().stop();
}

// The provider's word wins over the cashier's own close on a load failure too: the page's picture
// holds its load past the time-out (the return page set: the cashier closes as a refusal), and
// while it slides away the page answers 9000 by its quit address. The cashier closes once, paid.
TEST_F(WebCashierTest, ThePagesAnswerWhileALoadFailureClosesTheCashierIsTheClose) {
  using testkit::Reply;
  gateway.server().route("GET", "/slow", Reply::text(R"(<!doctype html><title>收银台</title>
      <p id="order">订单</p><img src="/picture" alt="">)", "text/html; charset=utf-8"));
  holdPicture();
  service->paramsStr = gateway.server().url("/return");
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/slow"), 0));
  ASSERT_TRUE(runUntil([&] {
    auto p = page();
    return p && p->isLoading() && eval("!!document.getElementById('order')") == "true";
  }));
  auto failing = page();
  ui_.advance(MQPWebVC::kLoadTimeout);
  ASSERT_TRUE(service->isClosing());
  ASSERT_FALSE(service->isClosingWithPagesAnswer());
  web_.evaluate(*failing->webView(),
                "location.href = 'sdklite://h5quit?memo=ok&result=paid&resultStatus=9000'");
  ASSERT_TRUE(runUntil([&] { return service->isClosingWithPagesAnswer(); }));
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("ok", "9000", "paid")))
      << ns::describe(recorder->closes[0]);
  gateway.server().stop();
}

// The player leaves the cashier: while its first load is in flight, or once it has loaded, that is
// a cancel; after the page pushed a page of its own, or handed the payment to the wallet app, the
// payment's outcome is unknown, so the same order is never paid again.
TEST_F(WebCashierTest, LeavingIsACancelUntilThePageDidSomething) {
  testkit::Reply held = testkit::Reply::text("<title>late</title>", "text/html");
  held.delay = 120s;
  gateway.server().route("GET", "/held", held);
  gateway.server().route("GET", "/", testkit::Reply::text(testkit::FakePaymentGateway::cashierPage(),
                                                          "text/html; charset=utf-8"));
  auto app = ui::Application::sharedApplication();
  auto loading = [&] { return runUntil([&] { return page() && page()->isLoading(); }); };
  auto tapBack = [&] { this->tapBack(page()); };
  struct Case {
    const char* name;
    std::function<void()> leave;
    bool unknown;
  };
  const std::vector<Case> cases = {
      {"back item while the page loads",
       [&] {
         ASSERT_TRUE(service->openWithUrl(gateway.server().url("/held"), 0));
         ASSERT_TRUE(loading());
         tapBack();
       },
       false},
      {"full screen, the toolbar's shut-down while the page loads",
       [&] {
         ASSERT_TRUE(service->openWithUrl(gateway.server().url("/held"), 1));
         ASSERT_TRUE(loading());
         page()->toolbar()->shutDownButton()->sendActionsForControlEvents(
             ui::ControlEventTouchUpInside);
       },
       false},
      {"a pushed page left while it loads, then the cashier",
       [&] {
         ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
         ASSERT_TRUE(waitForPage("/cashier"));
         eval("PaylaneJSBridge.pushWindow('" + gateway.server().url("/held") + "', 'Two', '')");
         ASSERT_TRUE(runUntil([&] { return service->naviVC()->viewControllers().size() == 2u; }));
         ASSERT_TRUE(loading());
         tapBack();
         ui_.advance(1);
         ASSERT_EQ(service->naviVC()->viewControllers().size(), 1u);
         service->back();
       },
       true},
      {"the page handed the payment to the wallet app",
       [&] {
         app->installApp("paylane");
         ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
         ASSERT_TRUE(waitForPage("/cashier"));
         eval("location.href = 'paylane://pay?order=1'");
         ASSERT_TRUE(runUntil([&] { return !app->openedURLs().empty(); }));
         app->removeApp("paylane");
         service->back();
       },
       true},
      {"back from a page that has loaded",
       [&] {
         ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
         ASSERT_TRUE(waitForPage("/cashier"));
         tapBack();
       },
       false},
      // The engine writes the address in its own form (a root path, encoded characters): the
      // load is still the cashier's own, not a page the page moved to.
      {"back from a page whose address the engine writes its own way",
       [&] {
         ASSERT_TRUE(service->openWithUrl(
             "http://127.0.0.1:" + std::to_string(gateway.server().port()) + "?order=%E8%AE%A2%E5%8D%95", 0));
         ASSERT_TRUE(waitForPage("127.0.0.1"));
         tapBack();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    c.leave();
    ASSERT_TRUE(waitForClose());
    linger();
    expectOneClose(c.unknown);
    EXPECT_FALSE(service->naviVC());
  }
  gateway.server().stop();
}

// Once the cashier has told its outcome (it is closing, or closed), its page's script can no
// longer hand the order to the wallet: money would move after the app said cancel or refusal.
TEST_F(WebCashierTest, AWalletLinkFromACashierOnItsWayOutIsDropped) {
  auto app = ui::Application::sharedApplication();
  app->installApp("paylane");
  for (const bool slideEnded : {false, true}) {
    SCOPED_TRACE(slideEnded ? "closed" : "closing");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
    ASSERT_TRUE(waitForPage("/cashier"));
    auto leaving = page();
    const auto opened = app->openedURLs().size();
    service->closeWithResult(ns::Value());
    if (slideEnded) {
      ASSERT_TRUE(waitForClose());
    }
    web_.evaluate(*leaving->webView(), "location.href = 'paylane://pay?order=1'");
    linger();
    EXPECT_EQ(app->openedURLs().size(), opened);
    if (!slideEnded) {
      ASSERT_TRUE(waitForClose());
    }
    expectOneClose(false);
  }
  app->removeApp("paylane");
  gateway.server().stop();
}

TEST_F(WebCashierTest, RefusedAndCancelledLoadsDoNotEndThePayment) {
  service->paramsStr = gateway.server().url("/return");
  // The cashier's own first load, refused by the last rule: the engine's policy stop arrives as a
  // cancelled load, not as a failure of an http page.
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/pay?next=ayjsbridge://x"), 0));
  linger();
  linger();
  EXPECT_TRUE(recorder->closes.empty());
  EXPECT_FALSE(service->isClosing());
  service->closeWithResult(ns::Value());
  ASSERT_TRUE(waitForClose());
  recorder->closes.clear();

  ASSERT_TRUE(service->openWithUrl(gateway.cashierUrl(), 0));
  ASSERT_TRUE(waitForPage("/cashier"));
  // Refused by the last rule: the engine's policy stop arrives as a cancelled load.
  eval("location.href = '" + gateway.server().url("/pay?next=ayjsbridge://x") + "'");
  // Dropped schemes and the wallet's own addresses.
  eval("location.href = 'paylanemonitor://x'");
  linger();
  page()->webViewDidFailLoadWithError(
      *page()->webView(), ns::makeUrlError(ns::kUrlErrorCancelled, gateway.server().url("/pay")));
  linger();
  EXPECT_TRUE(recorder->closes.empty());
  EXPECT_FALSE(service->isClosing());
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
  eval(R"(location.href = 'paylanejsbridge://callNativeFunc?func=title&cbId=1&data={"title":"raw"}')");
  ASSERT_TRUE(runUntil([&] { return p->titleLabel()->text() == "raw"; }));
  // Raw JSON that does not decode: the exit runs without it (unknown, after the page's calls).
  eval(R"(location.href = 'paylanejsbridge://callNativeFunc?func=exit&cbId=2&data={"result":"100%"}')");
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(kUnknown)) << ns::describe(recorder->closes[0]);
}

TEST_F(WebCashierTest, PostedPageCarriesTheUserAgentWithTheSuffix) {
  gateway.server().route("POST", "/posted", testkit::Reply::text(
                                                testkit::FakePaymentGateway::cashierPage(), "text/html"));
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/posted?title=posted"), "POST", std::nullopt, 0));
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
    std::string title;  // what the page sends through the bridge, if anything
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
