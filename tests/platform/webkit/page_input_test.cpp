#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/AppHome.h"
#include "platform/uikit/AlertView.h"
#include "testing/FakeServer.h"
#include "testing/UiWebDriver.h"

namespace {

// A button that logs its trusted clicks, a field that logs what reaches it, and a frame of the
// page's origin that the page rewrites with document.open() (which drops every listener a script
// had put on it).
constexpr const char* kPage = R"page(<!doctype html><title>Input</title><body style="margin:0">
<button id="b" style="position:absolute;left:10px;top:10px;width:120px;height:40px"
  onclick="log.push('click:' + event.isTrusted)">go</button>
<input id="f" style="position:absolute;left:10px;top:70px;width:120px;height:30px">
<iframe id="w" style="position:absolute;left:10px;top:120px;width:200px;height:100px;border:0"></iframe>
<script>
  var log = [];
  var doc = document.getElementById('w').contentDocument;
  doc.open();
  doc.write('<body style="margin:0"><button id="ok" style="width:80px;height:30px"' +
            ' onclick="parent.log.push(\'frame:\' + event.isTrusted)">ok</button></body>');
  doc.close();
</script></body>)page";

// The view kinds, each loaded with the page and its input observed.
template <class View>
struct Observed {
  std::shared_ptr<View> view = std::make_shared<View>(cg::Rect{0, 0, 320, 400});
  std::vector<wk::PageInput> heard;
  testkit::UiWebDriver driver;

  explicit Observed(const std::string& url) {
    view->addInputObserver([this](wk::PageInput input) { heard.push_back(input); });
    view->loadRequest(ns::UrlRequest::requestWithURL(url));
  }
  std::string eval(const std::string& script) {
    if constexpr (std::is_same_v<View, wk::LegacyWebView>) {
      return view->stringByEvaluatingJavaScriptFromString(script);
    } else {
      const ns::Value value = driver.evaluate(*view, script);
      return value.asString() ? *value.asString() : std::string();
    }
  }
  bool logShows(const std::string& text) {
    return ns::RunLoop::main()->runUntil([&] { return eval("log.join()") == text; },
                                         driver.timeout());
  }
};

template <class View>
class PageInputTest : public ::testing::Test {};
using ViewKinds = ::testing::Types<wk::WebView, wk::LegacyWebView>;
TYPED_TEST_SUITE(PageInputTest, ViewKinds);

// The driver's tap and keys reach the page as trusted events, in the page and in a frame the page
// rewrote, and the view hears each press and key; a script's click(), a dispatched event, reading
// the page and a picture of it are no input.
TYPED_TEST(PageInputTest, TheViewHearsTheDisplaysInputAndNoScript) {
  testkit::FakeServer server;
  server.route("GET", "/page", testkit::Reply::text(kPage, "text/html"));
  Observed<TypeParam> page{server.url("/page")};
  ASSERT_TRUE(page.driver.waitForLoad(*page.view, "/page"));

  EXPECT_EQ(page.eval("document.getElementById('b').click();"
                      "document.getElementById('w').contentDocument.getElementById('ok').click();"
                      "document.getElementById('f').dispatchEvent(new KeyboardEvent('keydown'));"
                      "document.getElementById('b').dispatchEvent(new MouseEvent('mousedown'));"
                      "var seen = log.join(); log = []; seen"),
            "click:false,frame:false");
  ASSERT_TRUE(page.driver.savePng(*page.view, ns::AppHome::current()->tmp() + "/page.png"));
  EXPECT_TRUE(page.heard.empty());
  EXPECT_EQ(page.view->inputHeard(), 0u);

  ASSERT_TRUE(page.driver.tap(*page.view, "#b"));
  ASSERT_TRUE(page.logShows("click:true"));
  EXPECT_EQ(page.heard, std::vector<wk::PageInput>{wk::PageInput::Press});
  ASSERT_TRUE(page.driver.tap(*page.view, "#ok", "#w"));
  ASSERT_TRUE(page.logShows("click:true,frame:true"));

  ASSERT_TRUE(page.driver.typeInto(*page.view, "#f", "42"));
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return page.eval("document.getElementById('f').value") == "42"; },
      page.driver.timeout()))
      << page.eval("document.getElementById('f').value");
  const auto presses = std::count(page.heard.begin(), page.heard.end(), wk::PageInput::Press);
  const auto keys = std::count(page.heard.begin(), page.heard.end(), wk::PageInput::Key);
  EXPECT_EQ(presses, 3);
  EXPECT_GE(keys, 2);
  EXPECT_EQ(page.view->inputHeard(), page.heard.size());

  // A finger on a touch screen is heard as a touch.
  ASSERT_TRUE(page.driver.touch(*page.view, "#b"));
  EXPECT_EQ(page.heard.back(), wk::PageInput::Touch);
  EXPECT_EQ(page.view->inputHeard(), page.heard.size());

  // A press of any button is the player's: the middle one and the secondary as well (which
  // opens no menu of the engine's).
  const auto before = page.heard.size();
  for (unsigned button : {2u, 3u}) ASSERT_TRUE(wk::display::tap(*page.view, {200, 30}, button));
  ASSERT_EQ(page.heard.size(), before + 2);
  EXPECT_EQ(page.heard.back(), wk::PageInput::Press);
  EXPECT_EQ(page.heard[before], wk::PageInput::Press);
  EXPECT_TRUE(wk::display::engineControls(*page.view).empty());

  // No finger lands outside the view, nor on one that does not show.
  EXPECT_FALSE(page.driver.tapAt(*page.view, {400, 10}));
  page.view->setHidden(true);
  EXPECT_FALSE(page.driver.tapAt(*page.view, {20, 20}));
  EXPECT_FALSE(wk::display::touch(*page.view, {20, 20}));
  EXPECT_FALSE(page.driver.type(*page.view, "1"));
  EXPECT_EQ(page.view->inputHeard(), page.heard.size());
}

// A secondary press on the page, on its text or on a link, opens no menu of the engine's: that
// would be a window of its own on the display, outside the app. The page still gets its
// contextmenu event, and the press is the player's.
TYPED_TEST(PageInputTest, ASecondaryPressOpensNoWindowOfTheEngines) {
  testkit::FakeServer server;
  server.route("GET", "/menu",
               testkit::Reply::text(R"page(<!doctype html><body style="margin:0">
<p id="t" style="margin:10px;font-size:24px">支付 6 元</p><a id="l" href="/elsewhere"
  style="display:block;margin:10px;font-size:24px">帮助</a>
<script>var log = []; addEventListener('contextmenu', function () { log.push('menu'); });</script>
</body>)page",
                                    "text/html; charset=utf-8"));
  Observed<TypeParam> page{server.url("/menu")};
  ASSERT_TRUE(page.driver.waitForLoad(*page.view, "/menu"));
  ASSERT_EQ(wk::display::windowsBesideViews(), std::vector<std::string>{});
  for (const char* target : {"#t", "#l"}) {
    SCOPED_TRACE(target);
    page.eval("log = []");
    auto at =
        page.driver.centreOf(*page.view, std::string("doc.querySelector('") + target + "')", "");
    ASSERT_TRUE(at);
    ASSERT_TRUE(wk::display::tap(*page.view, *at, 3));
    // The engine asks about its menu before the page answers a script sent after the event.
    ASSERT_TRUE(page.logShows("menu"));
    ns::RunLoop::main()->runUntil([] { return !wk::display::windowsBesideViews().empty(); },
                                  std::chrono::seconds(1));
    EXPECT_EQ(wk::display::windowsBesideViews(), std::vector<std::string>{});
  }
  EXPECT_EQ(page.heard, (std::vector<wk::PageInput>{wk::PageInput::Press, wk::PageInput::Press}));
}

// The older view shows the page's script dialogs as the app's alert, titled with the page's host,
// its buttons in the app's language: the player's touches on its buttons and the keys typed into
// a prompt's entry are input on the page, as much as a press on the page itself. A dialog that
// shows, and reading it, is none; nothing of the engine's own is drawn inside the view.
TEST(PageDialogInputTest, ThePagesDialogIsTheAppsAlertAndThePlayersAnswerIsHeard) {
  testkit::FakeServer server;
  server.route("GET", "/ask",
               testkit::Reply::text(R"page(<!doctype html><body><script>
    var log = [];
    function ask(kind) {
      setTimeout(function () {
        if (kind === 'confirm') log.push('confirm:' + confirm('确认付款 6 元？'));
        else if (kind === 'prompt') log.push('prompt:' + prompt('验证码', '00'));
        else { alert('请确认'); log.push('alert'); }
      }, 0);
    }
  </script></body>)page",
                                    "text/html; charset=utf-8"));
  Observed<wk::LegacyWebView> page{server.url("/ask")};
  ASSERT_TRUE(page.driver.waitForLoad(*page.view, "/ask"));
  auto& driver = page.driver;
  auto& view = *page.view;
  const auto touch = wk::PageInput::Touch, key = wk::PageInput::Key;

  struct Case {
    const char* kind;
    const char* message;
    std::vector<std::string> buttons;
    std::function<bool()> answer;
    const char* logged;
    std::vector<wk::PageInput> heard;
  };
  const std::vector<Case> cases = {
      {"confirm",
       "确认付款 6 元？",
       {"取消", "确定"},
       [&] { return driver.tapDialogButton(view, "确定"); },
       "confirm:true",
       {touch}},
      {"confirm",
       "确认付款 6 元？",
       {"取消", "确定"},
       [&] { return driver.tapDialogButton(view, "取消"); },
       "confirm:false",
       {touch}},
      {"prompt",
       "验证码",
       {"取消", "确定"},
       [&] { return driver.typeIntoDialog(view, "42") && driver.tapDialogButton(view, "确定"); },
       "prompt:0042",
       {key, key, touch}},
      {"prompt",
       "验证码",
       {"取消", "确定"},
       [&] { return driver.tapDialogButton(view, "取消"); },
       "prompt:null",
       {touch}},
      {"alert",
       "请确认",
       {"确定"},
       [&] { return driver.tapDialogButton(view, "确定"); },
       "alert",
       {touch}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    page.heard.clear();
    page.eval("log = []; ask('" + std::string(c.kind) + "')");
    ASSERT_TRUE(driver.waitForDialog(view));
    auto alert = view.pageDialog();
    EXPECT_EQ(alert->title(), "127.0.0.1");
    EXPECT_EQ(alert->message(), c.message);
    std::vector<std::string> buttons;
    for (long i = 0; i < alert->numberOfButtons(); ++i)
      buttons.push_back(alert->buttonTitleAtIndex(i));
    EXPECT_EQ(buttons, c.buttons);
    if (std::string(c.kind) == "prompt") {
      EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "00");
    }
    EXPECT_TRUE(wk::display::engineControls(view).empty()) << "the engine draws nothing of its own";
    EXPECT_TRUE(page.heard.empty()) << "a dialog shown is no input";
    // While it shows, the page's script waits: a script call answers at once, with nothing.
    EXPECT_EQ(view.stringByEvaluatingJavaScriptFromString("1 + 1"), "");
    ASSERT_TRUE(c.answer());
    ASSERT_TRUE(page.logShows(c.logged));
    EXPECT_EQ(view.pageDialog(), nullptr);
    EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
    EXPECT_EQ(page.heard, c.heard);
  }
}

// The views never show a question of the engine's own: a page's leave confirmation is answered
// "leave", and a reply asking for credentials (a picture's, or the page's own) goes on without
// them, the page showing the server's answer. Nothing is drawn and nothing counts as input.
TYPED_TEST(PageInputTest, TheEnginesOwnQuestionsAreAnsweredByTheView) {
  testkit::FakeServer server;
  server.route("GET", "/first", testkit::Reply::text("<!doctype html><p>first</p>", "text/html"));
  server.route(
      "GET", "/leaving",
      testkit::Reply::text(R"page(<!doctype html><p>leaving</p><img id="p" src="/secret.png">
    <script>addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; });</script>)page",
                           "text/html"));
  testkit::Reply locked =
      testkit::Reply::text("<!doctype html><p>locked out</p>", "text/html", 401);
  locked.header("WWW-Authenticate", "Basic realm=\"pay\"");
  server.route("GET", "/secret.png", locked);
  server.route("GET", "/locked", locked);
  Observed<TypeParam> page{server.url("/first")};
  auto& view = *page.view;
  ASSERT_TRUE(page.driver.waitForLoad(view, "/first"));
  view.loadRequest(ns::UrlRequest::requestWithURL(server.url("/leaving")));
  ASSERT_TRUE(page.driver.waitForLoad(view, "/leaving"));
  // The picture was asked for and answered 401, with no question shown.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return page.eval("String(document.getElementById('p').complete)") == "true"; },
      page.driver.timeout()));
  const auto requests = server.requests();
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const testkit::RecordedRequest& r) {
    return r.path == "/secret.png";
  }));
  EXPECT_TRUE(wk::display::engineControls(view).empty());

  view.goBack();
  ASSERT_TRUE(page.driver.waitForLoad(view, "/first")) << "left without a question";
  EXPECT_TRUE(wk::display::engineControls(view).empty());

  view.loadRequest(ns::UrlRequest::requestWithURL(server.url("/locked")));
  ASSERT_TRUE(page.driver.waitForLoad(view, "/locked"));
  EXPECT_EQ(page.eval("document.body.textContent"), "locked out");
  EXPECT_TRUE(wk::display::engineControls(view).empty());
  EXPECT_TRUE(ui::AlertView::visibleAlertViews().empty());
  EXPECT_TRUE(page.heard.empty());
}

}  // namespace
