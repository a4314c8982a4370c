/*
 * Loads web page screens from a loopback server and checks walking back through history, leaving
 * the screen, filtering links, opening the browser and building the signed query. The fixture
 * serves three pages that link in a ring, /a to /b to /c to /a, and hides the floating button so
 * that a test can tell whether leaving a page brings it back. A test shows a page, waits for its
 * load, taps a link or a bar button, and then reads the title, the history or the opened
 * addresses. ShareVale, the floating button and the application are shared objects, so their state
 * is set again for each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Nib.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/NSString+URLEncode.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQLoginWebView.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/uikit/TQNavigationController.h"
#include "testing/FakeServer.h"
#include "testing/UiDriver.h"
#include "testing/UiWebDriver.h"

namespace {

using testkit::Reply;

// The link goes unescaped between single quotes, so it must not contain one. The fixed id lets
// every test tap it as "#next".
std::string page(const std::string& title, const std::string& link) {
  return "<!doctype html><title>" + title + "</title><a id='next' href='" + link + "'>next</a>";
}

// Platform web pages over a game window whose floating button is hidden (a platform screen is
// open), served by a loopback page server.
class WebPageTest : public coretest::PlatformServerTest {
 protected:
  // The application's list of opened addresses and the floating button outlive a single test, so
  // both are reset here; otherwise an earlier test could decide the outcome of a later one.
  WebPageTest() {
    ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
    ui::Screen::mainScreen()->setBounds({{0, 0}, {375, 812}});
    game = ui.showWindow(true);
    KPTHelperBtn::destroyShared();
    KPTHelperBtn::hide();
    ShareVale::sharedInstance()->isHideSuspend = false;
    pages.route("GET", "/a", Reply::text(page("A", "/b"), "text/html"));
    pages.route("GET", "/b", Reply::text(page("B", "/c"), "text/html"));
    pages.route("GET", "/c", Reply::text(page("C", "/a"), "text/html"));
    ui::Application::sharedApplication()->clearOpenedURLs();
  }
  // The destructor body runs before the members are destroyed, so the button goes while the game
  // window still exists.
  ~WebPageTest() override { KPTHelperBtn::destroyShared(); }

  // The flag decides how the back button leaves once there is no history: true pops the page from
  // its navigation stack, false dismisses the presented screen.
  std::shared_ptr<TQSuWebVC> screen(const std::string& path, bool pushed) {
    auto vc = TQSuWebVC::instantiate();
    vc->name = "帮助中心";
    vc->url = pages.url(path);
    vc->isShowSuperVc = pushed;
    return vc;
  }
  // Follows the page's link and waits for the next page.
  bool follow(TQSuWebVC& vc, const std::string& to) {
    // The web view is held weakly and used here without a check, so the page's view must be loaded
    // first. False means either that the tap failed or that the next page did not arrive.
    auto view = vc.webView.lock();
    if (!web.tap(*view, "#next")) return false;
    return web.waitForLoad(*view, to);
  }
  std::string title(TQSuWebVC& vc) {
    return vc.webView.lock()->stringByEvaluatingJavaScriptFromString("document.title");
  }
  // Taps the button found in the navigation bar instead of calling the page directly, which also
  // proves that the button is wired up. A failed ASSERT ends only this helper, not the test that
  // called it.
  static void tapBack(TQSuWebVC& vc) {
    auto item = vc.navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item);
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_EQ(button, vc.backBtn());
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }

  testkit::UiDriver ui;
  testkit::UiWebDriver web;
  testkit::FakeServer pages;
  std::shared_ptr<ui::Window> game;
};

TEST_F(WebPageTest, BackWalksTheHistoryThenPops) {
  auto platform = ui.showWindow(false);
  auto below = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<TQNavigationController>(below);
  platform->setRootViewController(nav);
  auto vc = screen("/a", true);
  // Capturing starts before the push, since the message that loading has begun is written while
  // the page comes up.
  ns::LogCapture log;
  nav->pushViewController(vc, true);
  ui.advance(1);
  auto view = vc->webView.lock();
  ASSERT_TRUE(view);
  ASSERT_TRUE(web.waitForLoad(*view, "/a"));
  EXPECT_TRUE(log.contains("开始加载"));
  EXPECT_EQ(vc->navigationItem()->title(), "帮助中心");
  EXPECT_FALSE(vc->navigationItem()->rightBarButtonItem());
  EXPECT_EQ(vc->backBtn()->frame().size, (cg::Size{25, 25}));
  EXPECT_EQ(vc->backBtn()->currentImage()->name(), "TQSDK.bundle/TQ_nav_back.png");

  // The history is now /a, /b, /c. Two taps on back return to /b and then /a; the third finds
  // nothing earlier and pops the screen, so the stack goes from 2 controllers to 1.
  ASSERT_TRUE(follow(*vc, "/b"));
  ASSERT_TRUE(follow(*vc, "/c"));
  tapBack(*vc);
  ASSERT_TRUE(web.waitForLoad(*view, "/b"));
  EXPECT_EQ(title(*vc), "B");
  tapBack(*vc);
  ASSERT_TRUE(web.waitForLoad(*view, "/a"));
  EXPECT_EQ(title(*vc), "A");
  EXPECT_EQ(nav->viewControllers().size(), 2u) << "still on screen while there is history";

  tapBack(*vc);
  ui.advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "popped";
  EXPECT_TRUE(KPTHelperBtn::shared()->isHidden()) << "a pop leaves the floating button alone";
}

TEST_F(WebPageTest, RootPageDismissesAndBringsTheButtonBackUnlessSwitchedOff) {
  for (bool switchedOff : {false, true}) {
    SCOPED_TRACE(switchedOff ? "switched off" : "shown");
    // The first round ends with the button visible, so it is hidden again before each round;
    // otherwise the second could not show that the switch keeps it hidden.
    KPTHelperBtn::hide();
    ShareVale::sharedInstance()->isHideSuspend = switchedOff;
    auto platform = ui.showWindow(false);
    auto holder = std::make_shared<ui::ViewController>();
    platform->setRootViewController(holder);
    auto vc = screen("/a", false);
    auto nav = std::make_shared<TQNavigationController>(vc);
    holder->presentViewController(nav, false, nullptr);
    ui.settle();
    ASSERT_TRUE(web.waitForLoad(*vc->webView.lock(), "/a"));

    tapBack(*vc);
    EXPECT_TRUE(KPTHelperBtn::shared()->isHidden()) << "not before the dismissal ends";
    ui.advance(1);
    EXPECT_FALSE(holder->presentedViewController());
    EXPECT_EQ(KPTHelperBtn::shared()->isHidden(), switchedOff);
  }
}

TEST_F(WebPageTest, BoxLinksOpenTheBoxAddressInsteadOfLoading) {
  const std::string box = "https://box.example/download?from=sdk";
  ShareVale::sharedInstance()->iosWapBoxUrl = ns::Value(box);
  // This page exists so that a wrongly followed link would load and show up in the request log,
  // instead of failing unnoticed.
  pages.route("GET", "/next", Reply::text(page("Next", "/a"), "text/html"));
  // The third link is an ordinary web address that only carries the box link in its query. It must
  // be caught too, so the match is not limited to the start of the address.
  const std::string links[] = {"tavik://rw", "tavik://rw?task=3",
                               pages.url("/next?back=tavik://rw")};
  // Opened addresses pile up over the rounds, so each round waits for the list to grow beyond the
  // count it had before.
  std::size_t opened = 0;
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    // Registered anew each round so that the page carries the link under test.
    pages.route("GET", "/links", Reply::text(page("Links", link), "text/html"));
    auto platform = ui.showWindow(false);
    auto nav = std::make_shared<TQNavigationController>(screen("/links", false));
    platform->setRootViewController(nav);
    auto vc = std::static_pointer_cast<TQSuWebVC>(nav->topViewController());
    nav->view();
    auto view = vc->webView.lock();
    ASSERT_TRUE(web.waitForLoad(*view, "/links"));
    ASSERT_TRUE(web.tap(*view, "#next"));
    auto app = ui::Application::sharedApplication();
    ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return app->openedURLs().size() > opened; },
                                              std::chrono::seconds(20)));
    opened = app->openedURLs().size();
    EXPECT_EQ(app->openedURLs().back(), box);
    ASSERT_TRUE(web.waitForLoad(*view, "/links"));
    EXPECT_EQ(title(*vc), "Links") << "the link was not loaded";
    EXPECT_FALSE(vc->webView.lock()->canGoBack());
  }
  for (const auto& request : pages.requests()) EXPECT_NE(request.path, "/next");
}

// Addresses come from the server (activity, guide and message rows, the reward page): only web
// pages load, on both page screens; the box link keeps its own rule.
TEST_F(WebPageTest, OnlyWebAddressesLoad) {
  TQLoginWebView::registerNib();
  auto card = std::dynamic_pointer_cast<TQLoginWebView>(ui::Nib::loadViewNamed("TQLoginWebView"));
  ASSERT_TRUE(card);
  auto vc = screen("/a", true);
  // Asks a delegate for its decision without loading anything, so both page screens can be held to
  // the same table of addresses.
  auto decide = [](wk::LegacyWebViewDelegate& d, wk::LegacyWebView& view, const std::string& url) {
    return d.webViewShouldStartLoadWithRequest(view, ns::UrlRequest::requestWithURL(url),
                                               wk::WebViewNavigationType::LinkClicked);
  };
  struct Case {
    const char* url;
    bool loads;
  };
  for (const Case& c : {Case{"https://h.example/a", true}, Case{"HTTP://h.example/a", true},
                        Case{"file:///etc/passwd", false}, Case{"data:text/html,x", false},
                        Case{"weixin://dl/chat", false}, Case{"about:blank", false},
                        Case{"ftp://h.example/a", false}, Case{"", false}}) {
    EXPECT_EQ(decide(*vc, *card->webView, c.url), c.loads) << c.url;
    EXPECT_EQ(decide(*card, *card->webView, c.url), c.loads) << c.url;
  }
  EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());

  // Through a real page: the link is not followed, the page stays.
  pages.route("GET", "/file-link", Reply::text(page("Linked", "weixin://dl/chat"), "text/html"));
  auto platform = ui.showWindow(false);
  auto linked = screen("/file-link", false);
  platform->setRootViewController(std::make_shared<TQNavigationController>(linked));
  auto view = linked->webView.lock();
  ASSERT_TRUE(view);
  ASSERT_TRUE(web.waitForLoad(*view, "/file-link"));
  ns::LogCapture log;
  ASSERT_TRUE(web.tap(*view, "#next"));
  // A refused link causes no load to wait for, so the log line is the sign that the decision has
  // been made. Checking the title sooner would pass even if the page were about to change.
  ASSERT_TRUE(ns::RunLoop::main()->runUntil(
      [&] { return log.contains("web page ignored (not http or https): weixin://dl/chat"); },
      std::chrono::seconds(20)));
  EXPECT_EQ(title(*linked), "Linked");
  EXPECT_FALSE(view->canGoBack());
}

TEST_F(WebPageTest, MoreOpensThePageInTheBrowser) {
  auto platform = ui.showWindow(false);
  auto vc = screen("/a", false);
  // Set before the view is loaded, as the bar item is read right after that. Without this flag the
  // page has no right-hand item, as the history test checks.
  vc->isShowMore = true;
  auto nav = std::make_shared<TQNavigationController>(vc);
  platform->setRootViewController(nav);
  nav->view();
  auto item = vc->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(item);
  ASSERT_EQ(item->customView(), vc->moreBtn());
  EXPECT_EQ(vc->moreBtn()->currentImage()->name(), "TQSDK.bundle/tq_tab_webMore.png");
  vc->moreBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(ui::Application::sharedApplication()->openedURLs(),
            std::vector<std::string>{pages.url("/a")});
}

TEST_F(WebPageTest, APageThatFailsStaysBlankAndBackStillLeaves) {
  std::string gone;
  {
    // The server lives only inside this block. Its address is taken while it runs and used after
    // it has stopped, so the load fails on a well-formed address.
    testkit::FakeServer closed;
    gone = closed.url("/a");
  }
  ns::LogCapture log;
  auto platform = ui.showWindow(false);
  auto holder = std::make_shared<ui::ViewController>();
  platform->setRootViewController(holder);
  // Built directly because screen() only makes addresses on the running page server. The page is
  // presented, so back must dismiss it and show the floating button although nothing ever loaded.
  auto vc = TQSuWebVC::instantiate();
  vc->url = gone;
  auto nav = std::make_shared<TQNavigationController>(vc);
  holder->presentViewController(nav, false, nullptr);
  ui.settle();
  ASSERT_TRUE(ns::RunLoop::main()->runUntil([&] { return log.contains("加载失败"); },
                                            std::chrono::seconds(20)));
  tapBack(*vc);
  ui.advance(1);
  EXPECT_FALSE(holder->presentedViewController());
  EXPECT_FALSE(KPTHelperBtn::shared()->isHidden());
}

}  // namespace

namespace {

TEST_F(WebPageTest, WebPageQueryCarriesTheSessionSigned) {
  auto share = ShareVale::sharedInstance();
  share->setSid(ns::Value("s-42"));
  // The whole text is compared, so the order of the parameters matters as much as their values.
  EXPECT_EQ(URLEncode::getWebViewURLArgument(),
            "?gid=g7&gameid=g7&sid=s-42&username=alice&logintime=1735689600"
            "&sign=6e9a41e5670ecf8a39e573ea40b649a0&device=ios");

  // Missing values go in as the platform prints nil; the time is rounded to whole seconds.
  share->setSid(ns::Value());
  share->setUserName(ns::Value());
  // 60.6 seconds after 1735689600 is 1735689660.6, which rounds to 1735689661; cutting off the
  // fraction would give 1735689660. The sign changes along with the values.
  ui.advance(60.6);
  EXPECT_EQ(URLEncode::getWebViewURLArgument(),
            "?gid=g7&gameid=g7&sid=(null)&username=(null)&logintime=1735689661"
            "&sign=f162811b0165f9a1feae19c6878eda92&device=ios");
}

}  // namespace
