// A step the app asks of a view (reload, back, forward) never sends a form's body again, in the
// page or in a frame; the page's own step back onto a posted page is the page's navigation.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>

#include "WebTestSupport.h"
#include "testing/FakeServer.h"
#include "testing/UiWebDriver.h"

namespace {

using namespace std::chrono_literals;

// A form that posts to /pay, whose answer (at /pay) links to /done. The frame page holds the same
// form inside a frame of the page's origin.
constexpr const char* kForm = R"page(<!doctype html><title>表单</title><body style="margin:0">
<form method="post" action="/pay"><input type="hidden" name="amount" value="6">
<button id="pay" style="width:120px;height:40px">付款</button></form></body>)page";
constexpr const char* kPaid = R"page(<!doctype html><title>结果</title><body style="margin:0">
<p id="r">支付成功</p><a id="next" href="/done" style="display:block;width:120px;height:40px">继续</a>
</body>)page";
constexpr const char* kFramed = R"page(<!doctype html><title>外层</title><body style="margin:0">
<iframe id="f" src="/form" style="width:300px;height:200px;border:0"></iframe></body>)page";

template <class View>
using Page = webtest::AnyViewPage<View>;

template <class View>
class FormResendTest : public ::testing::Test {};
using ViewKinds = ::testing::Types<wk::WebView, wk::LegacyWebView>;
TYPED_TEST_SUITE(FormResendTest, ViewKinds);

// The page after the step: the posted page stays as it is shown after a reload, and a back or
// forward onto a posted entry goes on past it, so the player sees the form page before it (or
// stays where they are when the list ends there). The page's own step back posts again: its own
// navigation.
TYPED_TEST(FormResendTest, AStepOfTheAppsNeverPostsTheFormAgain) {
  testkit::FakeServer server;
  auto charges = std::make_shared<std::atomic<int>>(0);
  server.route("GET", "/form", testkit::Reply::text(kForm, "text/html; charset=utf-8"));
  server.route("GET", "/framed", testkit::Reply::text(kFramed, "text/html; charset=utf-8"));
  server.route("GET", "/done",
               testkit::Reply::text("<!doctype html><p id=r>完成</p>", "text/html; charset=utf-8"));
  server.route("POST", "/pay", [charges](const testkit::RecordedRequest&) {
    ++*charges;
    return testkit::Reply::text(kPaid, "text/html; charset=utf-8");
  });
  enum class Step { Reload, Back, Forward, PagesOwnBack };
  struct Case {
    const char* name;
    bool framed;
    Step step;
    const char* shown;  // what the page (or its frame) shows after the step
    int charges;        // charges after the step, the first one included
  };
  const Case cases[] = {
      {"the app's reload of the posted page", false, Step::Reload, "支付成功", 1},
      {"the app's back onto the posted page", false, Step::Back, "付款", 1},
      {"the app's forward onto the posted page", false, Step::Forward, "付款", 1},
      {"the app's back onto the frame's posted entry", true, Step::Back, "付款", 1},
      {"the page's own back onto the posted page", false, Step::PagesOwnBack, "支付成功", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page<TypeParam> page;
    const std::string doc = c.framed ? "document.getElementById('f').contentDocument" : "document";
    const std::string frame = c.framed ? "#f" : "";
    // The form page shows 付款, the others their #r.
    const std::string shown =
        "(function (d) { return d.readyState != 'complete' ? '' :"
        " d.getElementById('pay') ? '付款' :"
        " d.getElementById('r') ? d.getElementById('r').textContent : ''; })(" +
        doc + ")";
    auto shows = [&](const std::string& text) {
      return page.waitFor([&] { return !page.view->isLoading() && page.eval(shown) == text; });
    };
    page.load(server.url(c.framed ? "/framed" : "/form"));
    ASSERT_TRUE(shows("付款"));
    const int before = charges->load();
    ASSERT_TRUE(page.driver.tap(*page.view, "#pay", frame));
    ASSERT_TRUE(shows("支付成功"));
    ASSERT_EQ(charges->load(), before + 1);
    page.eval("window.kept = 1");
    switch (c.step) {
      case Step::Reload:
        page.view->reload();
        break;
      case Step::Back:
      case Step::PagesOwnBack:
        ASSERT_TRUE(page.driver.tap(*page.view, "#next", frame));
        ASSERT_TRUE(shows("完成"));
        if (c.step == Step::Back) {
          page.view->goBack();
        } else {
          page.eval("history.back(), 0");
        }
        break;
      case Step::Forward:
        page.view->goBack();
        ASSERT_TRUE(shows("付款"));
        page.view->goForward();
        break;
    }
    // Whatever the step asked for, the engine asked for it before it answers a script sent after.
    EXPECT_TRUE(shows(c.shown));
    EXPECT_TRUE(shows(c.shown));
    EXPECT_EQ(charges->load(), before + c.charges);
    if (c.step == Step::Reload) {
      EXPECT_EQ(page.eval("window.kept"), "1") << "the page stayed";
    }
  }
}

}  // namespace
