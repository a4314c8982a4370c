// What the engine asks of the app for a page and a phone's view never shows: a page's print()
// prints nothing and returns at once, and a file or colour field the player taps gets a cancelled
// choice; no window opens outside the app's screens, and nothing holds the app's run loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "WebTestSupport.h"
#include "platform/webkit/DisplayInput.h"
#include "testing/FakeServer.h"
#include "testing/UiWebDriver.h"

namespace {

constexpr const char* kPage = R"page(<!doctype html><title>Fields</title><body style="margin:0">
<input id="file" type="file" style="position:absolute;left:10px;top:10px;width:200px;height:40px">
<input id="colour" type="color" value="#112233"
  style="position:absolute;left:10px;top:70px;width:200px;height:40px">
<script>
  var log = [];
  ['file', 'colour'].forEach(function (id) {
    var field = document.getElementById(id);
    field.addEventListener('cancel', function () { log.push(id + ':cancel'); });
    field.addEventListener('change', function () { log.push(id + ':change'); });
    field.addEventListener('input', function () { log.push(id + ':input'); });
  });
</script></body>)page";

template <class View>
using Page = webtest::AnyViewPage<View>;

template <class View>
class EngineRequestsTest : public ::testing::Test {};
using ViewKinds = ::testing::Types<wk::WebView, wk::LegacyWebView>;
TYPED_TEST_SUITE(EngineRequestsTest, ViewKinds);

TYPED_TEST(EngineRequestsTest, PrintAndChoosersShowNothingOutsideTheApp) {
  testkit::FakeServer server;
  server.route("GET", "/fields", testkit::Reply::text(kPage, "text/html"));
  Page<TypeParam> page;
  wk::display::ForeignWindowGuard guard;
  page.view->loadRequest(ns::UrlRequest::requestWithURL(server.url("/fields")));
  ASSERT_TRUE(page.driver.waitForLoad(*page.view, "/fields"));

  EXPECT_EQ(page.eval("print(), 'after print'"), "after print");
  // The colour field gives the page no word of a cancelled choice; the engine asks for the file
  // chooser after it has had the colour field's request.
  ASSERT_TRUE(page.driver.tap(*page.view, "#colour"));
  ASSERT_TRUE(page.driver.tap(*page.view, "#file"));
  EXPECT_TRUE(ns::RunLoop::main()->runUntil([&] { return page.eval("log.join()") != ""; },
                                            page.driver.timeout()));
  EXPECT_EQ(page.eval("log.join()"), "file:cancel");
  EXPECT_EQ(page.eval("document.getElementById('file').files.length"), "0");
  EXPECT_EQ(page.eval("document.getElementById('colour').value"), "#112233");
  EXPECT_TRUE(wk::display::windowsBesideViews().empty());
  EXPECT_TRUE(guard.closed().empty()) << "a window of the engine's showed: " << guard.closed()[0];
}

}  // namespace
