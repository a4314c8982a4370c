/*
 * Starts the launch step against the fake platform server and checks what an answer to
 * "Service/getkefu" leaves behind: the stored update address, the URL cache settings and
 * TQUpdateView popups on the key window. A test scripts the answer first, then starts the step and
 * runs the loop until an effect shows, because the answer arrives later than the call returns. The
 * util, the application and the URL cache are shared instances that outlive a test, so the fixture
 * clears the address and the opened URLs before the test body runs.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Describe.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlCache.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platform_server_fixture.h"
#include "platformsdk/core/TQSdkInitUtil.h"
#include "platformsdk/core/TQUpdateView.h"
#include "platformsdk/core/TavikOfflineImplementation.h"
#include "platformsdk/core/TavikSDK.h"

namespace {

using coretest::str;
using ns::Value;
using testkit::FakePlatformServer;

class LaunchTest : public coretest::PlatformServerTest {
 protected:
  LaunchTest() {
    // An address kept from an earlier test could make needsUpdate() true before this test has sent
    // anything.
    TQSdkInitUtil::sharedInstance()->setUpdateUrl(Value());
    ui::Application::sharedApplication()->clearOpenedURLs();
    window = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
    // The popup goes onto the application's key window and popup() searches this one, so the two
    // must be the same before the launch step runs.
    window->makeKeyAndVisible();
  }
  ~LaunchTest() override { TQSdkInitUtil::sharedInstance()->setUpdateUrl(Value()); }

  void answerInfo(const Value& reply) { server.answer("Service/getkefu", reply); }
  static Value data(ns::Dictionary d) { return Value(std::move(d)); }

  // Looks only at the window's direct subviews and returns the first match, or null if no popup is
  // up. With two popups up it still gives just one, so tests that count them walk the subviews
  // themselves.
  std::shared_ptr<TQUpdateView> popup() const {
    for (const auto& v : window->subviews())
      if (auto p = std::dynamic_pointer_cast<TQUpdateView>(v)) return p;
    return nullptr;
  }

  // The key window lives only as long as this pointer: once it is reset, the application is
  // expected to report no key window.
  std::shared_ptr<ui::Window> window;
};

TEST_F(LaunchTest, UpdateAddressShowsThePopupThatOpensIt) {
  const char* address = "https://update.example/sdk?v=9";
  answerInfo(FakePlatformServer::codeMsgData(1, str("ok"), data({{"url", str(address)}})));
  auto util = TQSdkInitUtil::sharedInstance();
  util->initDidFinishLaunchingWithOptions();
  EXPECT_FALSE(util->needsUpdate());  // not before the answer
  runUntil([&] { return !util->updateUrl().isNil(); });

  EXPECT_TRUE(util->updateUrl().isEqual(str(address)));
  EXPECT_TRUE(util->needsUpdate());
  Value expected(ns::Dictionary{
      {"z", str("app3")}, {"x", str("ios")}, {"v", str("8")}, {"g", str("g7")}, {"f", str("ch9")}});
  EXPECT_TRUE(sent().isEqual(expected)) << ns::describe(sent());

  auto cache = ns::UrlCache::sharedURLCache();
  // 4 * 1024 * 1024 in memory and 32 * 1024 * 1024 on disk.
  EXPECT_EQ(cache->memoryCapacity(), 4194304u);
  EXPECT_EQ(cache->diskCapacity(), 33554432u);
  EXPECT_EQ(cache->diskPath(), std::optional<std::string>("nsurlcache"));

  auto view = popup();
  ASSERT_TRUE(view);
  cg::Rect screen = ui::Screen::mainScreen()->bounds();
  EXPECT_EQ(view->center(), (cg::Point{screen.size.width / 2, screen.size.height / 2}));
  view->updateButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // The assertion ends the test here if nothing was opened, since the next line indexes the first
  // entry.
  ASSERT_EQ(ui::Application::sharedApplication()->openedURLs().size(), 1u);
  EXPECT_EQ(ui::Application::sharedApplication()->openedURLs()[0], address);
  EXPECT_EQ(view->superview(), window);  // it stays up

  // Each further call puts up one more popup.
  util->showAlterView();
  int popups = 0;
  // The double negation turns each cast result into 0 or 1, so the sum counts the popups.
  for (const auto& v : window->subviews()) popups += !!std::dynamic_pointer_cast<TQUpdateView>(v);
  EXPECT_EQ(popups, 2);
}

TEST_F(LaunchTest, AnswersThatBlockNothing) {
  // `kept` is the address expected in the util afterwards, nil when the reply must leave none. The
  // text "none" is kept as it came, yet needsUpdate() must still be false for it.
  struct Case {
    const char* name;
    Value reply;
    Value kept;
  } cases[] = {
      {"no url", FakePlatformServer::codeMsgData(1, str("ok"), data({{"kefu", str("qq")}})),
       Value()},
      {"url not an address",
       FakePlatformServer::codeMsgData(1, str("ok"), data({{"url", str("none")}})), str("none")},
      {"refused",
       FakePlatformServer::codeMsgData(0, str("no"), data({{"url", str("https://u.example")}})),
       Value()},
  };
  auto util = TQSdkInitUtil::sharedInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run in one fixture, so the address kept by the case before would otherwise pass
    // for this one's, and the wait below for a count of exactly 1 needs an empty request log.
    util->setUpdateUrl(Value());
    server.clearLog();
    answerInfo(c.reply);
    util->initDidFinishLaunchingWithOptions();
    runUntil([&] { return server.requestCount() == 1; });
    // The request count only shows that the request arrived. Where nothing is to be kept there is
    // no change to wait for, so the loop runs on until a wrong late write or popup would have
    // shown.
    settle();
    if (!c.kept.isNil()) runUntil([&] { return util->updateUrl().isEqual(c.kept); });
    EXPECT_TRUE(util->updateUrl().isEqual(c.kept)) << ns::describe(util->updateUrl());
    EXPECT_FALSE(util->needsUpdate());
    EXPECT_FALSE(popup());
  }
}

TEST_F(LaunchTest, UnreachableServerIsLoggedAndBlocksNothing) {
  unplug();
  ns::LogCapture log;
  TQSdkInitUtil::sharedInstance()->initDidFinishLaunchingWithOptions();
  // With no address and no popup to expect, the log line is the only sign that the request has
  // ended.
  runUntil([&] { return log.contains("errorStr = 服务器错误"); });
  EXPECT_TRUE(TQSdkInitUtil::sharedInstance()->updateUrl().isNil());
  EXPECT_FALSE(popup());
}

TEST_F(LaunchTest, TheAppsLaunchThroughTheFacadeRunsTheLaunchStep) {
  // The implementation the app installs at launch.
  TavikSDK::setImplementation(std::make_shared<TavikOfflineImplementation>());
  answerInfo(FakePlatformServer::codeMsgData(1, str("ok"),
                                             data({{"url", str("https://update.example/sdk")}})));
  TavikSDK::didFinishLaunching();
  runUntil([] { return TQSdkInitUtil::sharedInstance()->needsUpdate(); });
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].path, "Service/getkefu");
  EXPECT_EQ(ns::UrlCache::sharedURLCache()->diskPath(), std::optional<std::string>("nsurlcache"));
  EXPECT_TRUE(popup());
  // The facade holds its implementation statically, so it would otherwise still be installed for
  // the next test.
  TavikSDK::setImplementation(nullptr);
}

TEST_F(LaunchTest, PopupNeedsAKeyWindow) {
  window.reset();
  ASSERT_FALSE(ui::Application::sharedApplication()->keyWindow());
  TQSdkInitUtil::sharedInstance()->showAlterView();  // nothing to show it on, and no crash
}

}  // namespace
