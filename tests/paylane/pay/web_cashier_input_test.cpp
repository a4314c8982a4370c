// What happened on the web cashier: the player's input wherever the page takes it, the page's own
// navigations and its frames', and the cashier's own loads and history steps, which count for
// nothing.
#include <gtest/gtest.h>

#include "WebCashierFixture.h"

namespace {

using namespace cashiertest;
using namespace std::chrono_literals;

// The player's input counts from the start of each document: a cashier whose page is up while one
// of its pictures still loads takes the player's 确认付款, whose script pays by a request of its
// own (no navigation, no bridge call). Leaving by back, the load's time-out with the return page
// set, or the refresh and then back: unknown each time. The same page untouched: a cancel, a
// refusal
// ("6002") and a cancel.
TEST_F(WebCashierTest, InputWhileAPictureOfThePageStillLoadsCounts) {
  using testkit::Reply;
  gateway.server().route("GET", "/slow",
                         Reply::text(R"page(<!doctype html><title>收银台</title>
      <button id="pay" onclick="fetch('/charge', {method: 'POST'})">确认付款</button>
      <img src="/picture" alt="">)page",
                                     "text/html; charset=utf-8"));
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
        tapRefresh(page());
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
  gateway.server().route("GET", "/pay-page",
                         [failRefresh, scripts](const testkit::RecordedRequest&) {
                           if (failRefresh->load())
                             return Reply::text("<title>E</title>", "text/html", 500);
                           return Reply::text(testkit::FakePaymentGateway::cashierPage() + scripts,
                                              "text/html; charset=utf-8");
                         });
  gateway.server().route("GET", "/confirm",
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
    std::string show;              // the page's own script that shows what the player meets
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
      {"a page rewritten, untouched, back item", "rewrite()", nullptr, Leave::BackItem,
       ns::Value()},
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
       [&] { ASSERT_TRUE(web_.type(*page()->webView(), "123456\n")); }, Leave::BackItem, kUnknown},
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
  gateway.server().route("GET", "/help",
                         Reply::text("<!doctype html><p>帮助</p><img src=\"/help.gif\" alt=\"\">",
                                     "text/html; charset=utf-8"));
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
    EXPECT_TRUE(
        recorder->closes[0].isEqual(refreshFails ? closeDict("web加载失败", "6002") : ns::Value()))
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
            "<script>fetch('/charge', {method: 'POST'}).then(function () {" + move + "});</script>",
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

// A provider page that pays by posting a form and shows its answer at the posted address: the
// cashier's refresh and its back item never post the form again (an app has no one to ask before
// it resends), in the page or in a frame. After the refresh the posted page stays as it is shown;
// the back item onto the posted entry goes on past it to the form page. One charge at the server,
// and leaving then is unknown (the player paid).
TEST_F(WebCashierTest, TheCashiersRefreshAndBackNeverPostTheFormAgain) {
  using testkit::Reply;
  auto charges = std::make_shared<std::atomic<int>>(0);
  gateway.server().route("GET", "/form", Reply::text(R"page(<!doctype html><title>收银台</title>
    <form method="post" action="/pay"><input type="hidden" name="order" value="T1">
    <button id="pay" style="width:160px;height:44px">确认付款</button></form>)page",
                                                     "text/html; charset=utf-8"));
  gateway.server().route("GET", "/framed", Reply::text(R"page(<!doctype html><title>收银台</title>
    <iframe id="f" src="/form" style="width:300px;height:200px;border:0"></iframe>)page",
                                                       "text/html; charset=utf-8"));
  gateway.server().route("GET", "/done",
                         Reply::text("<!doctype html><title>收银台</title><p id=r>完成</p>",
                                     "text/html; charset=utf-8"));
  gateway.server().route("POST", "/pay", [charges](const testkit::RecordedRequest&) {
    ++*charges;
    return Reply::text(R"page(<!doctype html><title>收银台</title><p id="r">支付成功</p>
      <a id="next" href="/done" style="display:block;width:160px;height:44px">查看订单</a>)page",
                       "text/html; charset=utf-8");
  });
  enum class Then { Refresh, Back };
  struct Case {
    const char* name;
    bool framed;
    Then then;
    const char* shown;  // what the page, or its frame, shows after the player's step
  };
  const Case cases[] = {
      {"the refresh of the posted page", false, Then::Refresh, "支付成功"},
      {"the back item onto the posted page", false, Then::Back, "付款"},
      {"the back item onto the frame's posted entry", true, Then::Back, "付款"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->closes.clear();
    ASSERT_TRUE(service->openWithUrl(gateway.server().url(c.framed ? "/framed" : "/form"), 0));
    ASSERT_TRUE(waitForPage(c.framed ? "/framed" : "/form"));
    const std::string doc = c.framed ? "document.getElementById('f').contentDocument" : "document";
    const std::string frame = c.framed ? "#f" : "";
    const std::string shown = "(function (d) { return !d || d.readyState != 'complete' ? '' :"
                              " d.getElementById('pay') ? '付款' :"
                              " d.getElementById('r') ? d.getElementById('r').textContent : ''; })(" +
                              doc + ")";
    auto shows = [&](const std::string& text) {
      return runUntil([&] { return !page()->webView()->isLoading() && eval(shown) == text; });
    };
    ASSERT_TRUE(shows("付款"));
    const int before = charges->load();
    ASSERT_TRUE(tapOnPage("#pay", frame));
    ASSERT_TRUE(shows("支付成功"));
    ASSERT_EQ(charges->load(), before + 1);
    if (c.then == Then::Refresh) {
      eval("window.kept = 1");
      tapRefresh(page());
    } else {
      ASSERT_TRUE(tapOnPage("#next", frame));
      ASSERT_TRUE(shows("完成"));
      tapBack(page());
    }
    EXPECT_TRUE(shows(c.shown));
    linger();
    EXPECT_TRUE(shows(c.shown));
    EXPECT_EQ(charges->load(), before + 1) << "one charge";
    ASSERT_TRUE(recorder->closes.empty());
    if (c.then == Then::Refresh) {
      EXPECT_EQ(eval("String(window.kept)"), "1") << "the page stayed";
      tapBack(page());
      ASSERT_TRUE(shows("付款"));
    }
    tapBack(page());  // on the form page, the first of the list
    ASSERT_TRUE(waitForClose());
    linger();
    expectOneClose(true);
    EXPECT_EQ(charges->load(), before + 1);
  }
  gateway.server().stop();
}

}  // namespace
