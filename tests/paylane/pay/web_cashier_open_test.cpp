// Opening the web cashier and pushing pages on it wait for nothing of the web engine: the user
// agent the cashier marks is known without a web view, and the page's view takes its request at
// once and loads it when its blank page is there. What an open promised still holds: every
// cashier request carries the mark once, a close restores the user agent and is reported once,
// and a script asked right after an open answers as it did.
#include <gtest/gtest.h>

#include "WebCashierFixture.h"
#include "platform/webkit/LegacyWebView.h"
#include "tests/platform/webkit/WebTestSupport.h"

namespace {

using namespace cashiertest;
using namespace std::chrono_literals;

const std::string kMark = " PaylaneSDK(com.example.game/42/3.5.7)";

std::size_t marks(const std::string& agent) {
  std::size_t n = 0;
  for (auto at = agent.find("PaylaneSDK("); at != std::string::npos;
       at = agent.find("PaylaneSDK(", at + 1))
    ++n;
  return n;
}

class WebCashierOpenTest : public WebCashierTest {
 protected:
  // The open (a push while a cashier shows), which must not wait on the engine inside it.
  bool openAtOnce(const std::string& url) {
    webtest::EngineTurnProbe probe;
    const bool shown = service->openWithUrl(url, 0);
    EXPECT_FALSE(probe.turned()) << "the open waited on the web engine: " << url;
    return shown;
  }
  // The user agent of each cashier page request so far.
  std::vector<std::string> cashierAgents() {
    std::vector<std::string> agents;
    for (const auto& request : gateway.server().requests()) {
      if (request.path == "/cashier") agents.push_back(request.header("User-Agent"));
    }
    return agents;
  }
};

// The first page and a pushed one carry the mark once, on the registered user agent or, with
// none registered, on the engine's own; the close puts back what was there.
TEST_F(WebCashierOpenTest, EveryCashierRequestCarriesTheMarkOnce) {
  for (const char* registered : {"TestAgent/1.0", ""}) {
    SCOPED_TRACE(registered);
    ns::UserDefaults::standardUserDefaults()->registerDefaults(
        ns::Dictionary{{"UserAgent", ns::Value(registered)}});
    const std::string before = *registered ? registered : wk::LegacyWebView::freshUserAgent();
    const std::size_t seen = cashierAgents().size();
    recorder->closes.clear();

    ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=1")));
    EXPECT_EQ(registeredUserAgent(), before + kMark);
    ASSERT_TRUE(waitForPage("page=1"));
    ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=2")));
    ASSERT_TRUE(waitForPage("page=2"));
    EXPECT_EQ(registeredUserAgent(), before + kMark);
    const auto agents = cashierAgents();
    ASSERT_EQ(agents.size(), seen + 2);
    for (std::size_t i = seen; i < agents.size(); ++i) {
      EXPECT_EQ(agents[i], before + kMark);
      EXPECT_EQ(marks(agents[i]), 1u);
    }

    service->back();
    ui_.advance(1);
    service->back();
    ASSERT_TRUE(waitForClose());
    linger();
    EXPECT_EQ(recorder->closes.size(), 1u);
    EXPECT_EQ(registeredUserAgent(), before);
  }
}

// The player closes the cashier in the turn it opened, before any blank page is there: the close
// is told once, as a cancel, the user agent is back, and the next open is a whole one.
TEST_F(WebCashierOpenTest, CloseRightAfterTheOpenRestoresTheUserAgentAndIsToldOnce) {
  ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=1")));
  service->closeWithResult(ns::Value());
  ASSERT_TRUE(waitForClose());
  linger();
  expectOneClose(false);
  EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0");
  EXPECT_FALSE(service->naviVC());
  EXPECT_TRUE(window->subviews().empty());

  ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=2")));
  ASSERT_TRUE(waitForPage("page=2"));
  EXPECT_EQ(gateway.server().lastRequest().header("User-Agent"), "TestAgent/1.0" + kMark);
  EXPECT_EQ(recorder->closes.size(), 1u);
}

// A page pushed before the first page's blank page is there, or while the first page still loads
// (a picture of it held): the pushed page shows on top with the mark once, back pops it to the
// first page, and back there closes the cashier once.
TEST_F(WebCashierOpenTest, PushDuringTheFirstPagesLoad) {
  gateway.server().route("GET", "/slow",
                         testkit::Reply::text(
                             R"(<!doctype html><title>收银台</title><p id="order">订单</p>
                                <img src="/picture" alt="">)",
                             "text/html; charset=utf-8"));
  holdPicture();
  for (bool waitForFirst : {false, true}) {
    SCOPED_TRACE(waitForFirst ? "while the first page loads" : "before its blank page is there");
    recorder->closes.clear();
    ASSERT_TRUE(openAtOnce(gateway.server().url("/slow")));
    auto first = page();
    if (waitForFirst) {
      ASSERT_TRUE(runUntil([&] {
        return first->isLoading() &&
               web_.evaluate(*first->webView(), "!!document.getElementById('order')") == "true";
      }));
    }
    ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=pushed")));
    ASSERT_EQ(service->naviVC()->viewControllers().size(), 2u);
    ASSERT_TRUE(waitForPage("page=pushed"));
    EXPECT_EQ(cashierAgents().back(), "TestAgent/1.0" + kMark);
    EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0" + kMark);

    service->back();
    ui_.advance(1);
    ASSERT_EQ(page(), first);
    EXPECT_TRUE(recorder->closes.empty());
    service->back();
    ASSERT_TRUE(waitForClose());
    linger();
    EXPECT_EQ(recorder->closes.size(), 1u);
    EXPECT_EQ(registeredUserAgent(), "TestAgent/1.0");
  }
}

// Scripts asked in the turn of the open find the page's first document, as they did: the cashier's
// script call answers with the marked user agent, and the player's back (which asks the page for
// its back listener) closes the cashier as a cancel, the first document having none.
TEST_F(WebCashierOpenTest, ScriptRightAfterAnOpenAnswersAsBefore) {
  ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=1")));
  EXPECT_EQ(service->stringByEvaluatingJavaScriptFromString("navigator.userAgent"),
            "TestAgent/1.0" + kMark);
  EXPECT_EQ(service->stringByEvaluatingJavaScriptFromString("6 * 7"), "42");
  // The page asked for still comes.
  ASSERT_TRUE(waitForPage("page=1"));
  EXPECT_TRUE(recorder->closes.empty());
  service->closeNow();
  recorder->closes.clear();

  ASSERT_TRUE(openAtOnce(gateway.cashierUrl("page=2")));
  tapBack(page());
  ASSERT_TRUE(waitForClose());
  linger();
  expectOneClose(false);
}

}  // namespace
