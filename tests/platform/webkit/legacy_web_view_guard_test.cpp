// The older view's guards around its page: what becomes of the page's dialog when the page goes,
// and no page holding the app's run loop (a script call while the dialog shows, a page busy in
// its own script).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/uikit/AlertView.h"
#include "platform/webkit/Engine.h"
#include "testing/FakeServer.h"
#include "testing/UiWebDriver.h"

// The engine's dialog keeps its answer to itself (it has setters only): this program stands
// between the view and those setters, to see what the engine was told.
namespace {
std::vector<std::string>& toldEngine() {
  static std::vector<std::string> told;
  return told;
}
template <class Function>
Function engineFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" void webkit_script_dialog_confirm_set_confirmed(WebKitScriptDialog* dialog,
                                                           gboolean confirmed) {
  toldEngine().push_back(confirmed ? "confirmed" : "not confirmed");
  static auto engine = engineFunction<void (*)(WebKitScriptDialog*, gboolean)>(
      "webkit_script_dialog_confirm_set_confirmed");
  engine(dialog, confirmed);
}

extern "C" void webkit_script_dialog_prompt_set_text(WebKitScriptDialog* dialog,
                                                     const gchar* text) {
  toldEngine().push_back(std::string("text ") + (text ? text : "(null)"));
  static auto engine = engineFunction<void (*)(WebKitScriptDialog*, const gchar*)>(
      "webkit_script_dialog_prompt_set_text");
  engine(dialog, text);
}

namespace {

using namespace std::chrono_literals;

constexpr const char* kAsking = R"page(<!doctype html><title>ask</title><body><script>
  var log = [];
  function ask(kind) {
    setTimeout(function () {
      if (kind === 'confirm') log.push('confirm:' + confirm('确认付款 6 元？'));
      else if (kind === 'prompt') log.push('prompt:' + prompt('验证码', '00'));
      else { alert('请确认'); log.push('alert'); }
    }, 0);
  }
</script></body>)page";

struct AskingPage {
  testkit::FakeServer server;
  std::shared_ptr<wk::LegacyWebView> view =
      std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 400});
  testkit::UiWebDriver driver;

  AskingPage() {
    server.route("GET", "/ask", testkit::Reply::text(kAsking, "text/html; charset=utf-8"));
    server.route("GET", "/next",
                 testkit::Reply::text("<!doctype html><title>next</title>", "text/html"));
  }
  std::string eval(const std::string& script) {
    return view->stringByEvaluatingJavaScriptFromString(script);
  }
  // Loads the page and has it ask; true once its dialog shows as the app's alert.
  bool asks(const std::string& kind) {
    view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/ask")));
    if (!driver.waitForLoad(*view, "/ask")) return false;
    toldEngine().clear();
    eval("ask('" + kind + "')");
    return driver.waitForDialog(*view);
  }
  bool alertShows() const {
    return view->pageDialog() || !ui::AlertView::visibleAlertViews().empty();
  }
};

// An alert taken down without a button, because its page's process ended: nothing is left on the
// screen, the engine gets the default answer (a confirm false, a prompt null: never 确定), and
// the alert goes as the app's own work, after what the app queued before, never inside the
// engine's signal. Script calls answer on the page loaded next.
// The engine commits no new page while the dialog holds the old one: a load asked for then waits
// for the player's answer, the alert staying for it (the view's drop of the dialog at a commit is
// only the backstop).
TEST(PageDialog, TheAlertOfAPageThatGoesIsTakenDownWithTheDefaultAnswer) {
  AskingPage page;
  auto& view = *page.view;
  for (const char* kind : {"confirm", "prompt", "alert"}) {
    SCOPED_TRACE(std::string(kind) + ", the page's process ends");
    ASSERT_TRUE(page.asks(kind));
    bool queuedRan = false, alertThen = false;
    ns::RunLoop::main()->post([&] {
      queuedRan = true;
      alertThen = !ui::AlertView::visibleAlertViews().empty();
    });
    webkit_web_view_terminate_web_process(wk::engine::widgetOf(view));
    ASSERT_TRUE(
        ns::RunLoop::main()->runUntil([&] { return !page.alertShows(); }, page.driver.timeout()))
        << "the alert is left on the screen";
    EXPECT_TRUE(queuedRan && alertThen) << "the alert went before the app's earlier work";
    EXPECT_EQ(toldEngine(), std::vector<std::string>{}) << "the engine was told an answer";
    view.loadRequest(ns::UrlRequest::requestWithURL(page.server.url("/next")));
    ASSERT_TRUE(page.driver.waitForLoad(view, "/next")) << "script calls answer on the next page";
    EXPECT_EQ(page.eval("document.title"), "next");
  }
  {
    SCOPED_TRACE("confirm, a new page asked for under it");
    ASSERT_TRUE(page.asks("confirm"));
    view.loadRequest(ns::UrlRequest::requestWithURL(page.server.url("/next")));
    EXPECT_FALSE(ns::RunLoop::main()->runUntil(
        [&] { return view.request().URL()->absoluteString() == page.server.url("/next"); }, 2s))
        << "the engine committed a page under the dialog";
    ASSERT_TRUE(view.pageDialog());
    EXPECT_EQ(toldEngine(), std::vector<std::string>{});
    ASSERT_TRUE(page.driver.tapDialogButton(view, "取消"));
    EXPECT_EQ(toldEngine(), std::vector<std::string>{"not confirmed"});
    ASSERT_TRUE(page.driver.waitForLoad(view, "/next"));
    EXPECT_EQ(page.eval("document.title"), "next");
    EXPECT_FALSE(page.alertShows());
  }
}

// While the page's confirm() shows, a synchronous script call answers "" and never runs, neither
// then nor once the player answered: the page's log holds the confirm's answer only.
TEST(PageDialog, AScriptCallWhileItShowsNeverRuns) {
  AskingPage page;
  ASSERT_TRUE(page.asks("confirm"));
  EXPECT_EQ(page.eval("log.push('called'); 'ran'"), "");
  ASSERT_TRUE(page.driver.tapDialogButton(*page.view, "确定"));
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return page.eval("log.length") != "0"; },
                                            page.driver.timeout()));
  // A later call runs after every call sent before it.
  EXPECT_EQ(page.eval("log.join()"), "confirm:true");
}

// A page busy in its own script (here each turn of its loop waits for the server, until the
// server says stop): a call meanwhile answers "" once its bound is over; once the page is free,
// calls answer again.
TEST(PageBusy, ACallWaitsOneBoundAndThePageAnswersOnceFree) {
  std::atomic<bool> spin{false};
  std::atomic<int> spins{0};
  testkit::FakeServer server;
  server.route("GET", "/spin", [&](const testkit::RecordedRequest&) {
    ++spins;
    testkit::Reply reply = testkit::Reply::text(spin ? "spin" : "stop");
    reply.delay = 50ms;
    return reply;
  });
  server.route("GET", "/busy",
               testkit::Reply::text(R"page(<!doctype html><title>busy</title><script>
    function busy() {
      setTimeout(function () {
        for (;;) {
          var x = new XMLHttpRequest();
          x.open('GET', '/spin', false);
          x.send();
          if (x.responseText === 'stop') break;
        }
      }, 0);
    }
  </script>)page",
                                    "text/html"));
  auto view = std::make_shared<wk::LegacyWebView>(cg::Rect{0, 0, 320, 400});
  const ns::Duration bound = 1s;
  view->setEvaluationTimeout(bound);
  testkit::UiWebDriver driver;
  view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/busy")));
  ASSERT_TRUE(driver.waitForLoad(*view, "/busy"));

  spin = true;
  ASSERT_EQ(view->stringByEvaluatingJavaScriptFromString("busy(); 'started'"), "started");
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return spins >= 2; }, driver.timeout()));
  // A turn of the app's loop of its own: a call there has its whole bound.
  struct Call {
    bool done = false;
    std::string answer = "(none)";
    ns::Duration took{};
  } call;
  ns::RunLoop::main()->post([&] {
    const auto start = std::chrono::steady_clock::now();
    call.answer = view->stringByEvaluatingJavaScriptFromString("document.title");
    call.took = std::chrono::duration_cast<ns::Duration>(std::chrono::steady_clock::now() - start);
    call.done = true;
  });
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return call.done; }, driver.timeout()));
  EXPECT_EQ(call.answer, "");
  // The engine's timer is not finer than a few milliseconds.
  EXPECT_GE(call.took, bound * 9 / 10) << "the call did not wait for the page";
  EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("document.title"), "");

  spin = false;
  EXPECT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return view->stringByEvaluatingJavaScriptFromString("document.title") == "busy"; },
      driver.timeout()))
      << "the page, free again, is not heard";
}

}  // namespace
