// The web cashier's outcomes when it ends without the page's answer: load failures and closes
// are refusals or cancels until something happened on the cashier and unknown after, the page's
// answer while the cashier slides away, and wallet links from a cashier on its way out.
#include <gtest/gtest.h>

#include "WebCashierFixture.h"

namespace {

using namespace cashiertest;
using namespace std::chrono_literals;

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
       [&] { pageGoesTo("paylanejsbridge://callNativeFunc?func=back&cbId=1&data=%7B%7D"); }, false},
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
  ASSERT_TRUE(runUntil([&] {
    return web_.evaluate(*leaving->webView(), "String(window.cashier && cashier.finished)") == "1";
  }));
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
  gateway.server().route("GET", "/slow",
                         Reply::text(R"(<!doctype html><title>收银台</title>
      <p id="order">订单</p><img src="/picture" alt="">)",
                                     "text/html; charset=utf-8"));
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
  gateway.server().route(
      "GET", "/",
      testkit::Reply::text(testkit::FakePaymentGateway::cashierPage(), "text/html; charset=utf-8"));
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
         ASSERT_TRUE(
             service->openWithUrl("http://127.0.0.1:" + std::to_string(gateway.server().port()) +
                                      "?order=%E8%AE%A2%E5%8D%95",
                                  0));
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

}  // namespace
