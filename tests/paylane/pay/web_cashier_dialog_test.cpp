// The web cashier's pages and what the engine asks of the app: the page's dialogs as the app's own
// alert, the engine's own questions, and no page holding the app's run loop.
#include <gtest/gtest.h>

#include "WebCashierFixture.h"
#include "platform/webkit/DisplayInput.h"

namespace {

using namespace cashiertest;
using namespace std::chrono_literals;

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

// A cashier page that prints as it loads: nothing prints and nothing shows outside the app, the
// page goes on at once (its print() returns), the app keeps turning, and the untouched page closed
// by the back item is a cancel.
TEST_F(WebCashierTest, APagesPrintShowsNothingAndHoldsNothing) {
  gateway.server().route("GET", "/printing",
                         testkit::Reply::text(R"page(<!doctype html><title>收银台</title><script>
    addEventListener('load', function () { print(); window.printed = true; });
    </script><p>订单</p>)page",
                                              "text/html; charset=utf-8"));
  wk::display::ForeignWindowGuard guard;
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/printing"), 0));
  TurnMeter meter;
  ASSERT_TRUE(waitForPage("/printing"));
  ASSERT_TRUE(runUntil([&] { return eval("String(window.printed)") == "true"; }));
  meter.stop();
  EXPECT_LT(meter.longest(),
            std::chrono::duration<double>(page()->webView()->evaluationTimeout()).count() / 2)
      << "the app's longest turn, in seconds";
  EXPECT_TRUE(guard.closed().empty()) << "the engine showed " << guard.closed()[0];
  tapBack(page());
  ASSERT_TRUE(waitForClose());
  linger();
  expectOneClose(false);
  gateway.server().stop();
}

// A page that is only slow is not a stuck page: busy in its own script right after its load, longer
// than a script call's bound, it still gets the bridge and the page-finished call once it
// answers, and its paid answer ends the payment paid; the same page busy for less than a bound
// is the control. The app keeps turning meanwhile.
TEST_F(WebCashierTest, ASlowPageKeepsItsBridgeAndItsPaidAnswer) {
  gateway.server().route("GET", "/slow", testkit::Reply::text(R"page(<!doctype html><title>收银台</title><p>订单</p><script>
      var busy = Number(new URLSearchParams(location.search).get('busy'));
      document.addEventListener('PaylaneJSBridgeReady', function () {
        PaylaneJSBridge.addListener('h5PageFinished', function () {
          PaylaneJSBridge.exit(PaylaneJSBridge.resultText('支付成功', '9000', 'success=true'));
        });
      }, {once: true});
      addEventListener('load', function () {
        setTimeout(function () { var end = Date.now() + busy; while (Date.now() < end) {} }, 0);
      });
    </script>)page",
                                                              "text/html; charset=utf-8"));
  for (const int busy : {6000, 3000}) {
    SCOPED_TRACE("busy " + std::to_string(busy) + " ms");
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url("/slow?busy=" + std::to_string(busy)), 0));
    TurnMeter meter;
    const double bound =
        std::chrono::duration<double>(page()->webView()->evaluationTimeout()).count();
    ASSERT_TRUE(runUntil([&] { return service->isClosing() || !recorder->closes.empty(); }, 40s));
    meter.stop();
    EXPECT_LT(meter.longest(), bound * 1.5) << "the app's longest turn, in seconds";
    ASSERT_TRUE(waitForClose());
    linger();
    ASSERT_EQ(recorder->closes.size(), 1u);
    EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("支付成功", "9000", "success=true")))
        << ns::describe(recorder->closes[0]);
  }
  gateway.server().stop();
}

// The back item's questions to the page share one bound: a page busy when 返回 is tapped whose
// back listener is busy again keeps the back (its listener still runs and answers), and the app
// turns again after one bound, not one per question.
TEST_F(WebCashierTest, TheBackItemsQuestionsShareOneBound) {
  gateway.server().route("GET", "/busyback", testkit::Reply::text(R"page(<!doctype html>
    <title>收银台</title><p>订单</p><script>
      function spin(ms) { var end = Date.now() + ms; while (Date.now() < end) {} }
      document.addEventListener('PaylaneJSBridgeReady', function () {
        PaylaneJSBridge.addListener('h5BackAction', function () {
          spin(4500);
          PaylaneJSBridge.exit(PaylaneJSBridge.resultText('用户中途取消', '6001', ''));
        });
      }, {once: true});
    </script>)page",
                                                                   "text/html; charset=utf-8"));
  ASSERT_TRUE(service->openWithUrl(gateway.server().url("/busyback"), 0));
  ASSERT_TRUE(waitForPage("/busyback"));
  auto view = page()->webView();
  const double bound = std::chrono::duration<double>(view->evaluationTimeout()).count();
  eval("setTimeout(function () { spin(4500); }, 0), 1");
  TurnMeter meter;
  // The player's tap, as the app's loop delivers it.
  ns::RunLoop::main()->post([&] { tapBack(page()); });
  ASSERT_TRUE(runUntil([&] { return service->isClosing() || !recorder->closes.empty(); }));
  meter.stop();
  EXPECT_LT(meter.longest(), bound * 1.4) << "the app's longest turn, in seconds";
  ASSERT_TRUE(waitForClose());
  linger();
  ASSERT_EQ(recorder->closes.size(), 1u);
  EXPECT_TRUE(recorder->closes[0].isEqual(closeDict("用户中途取消", "6001")))
      << ns::describe(recorder->closes[0]);
  gateway.server().stop();
}

}  // namespace
