/*
 * Launches the shared application object with a real AppDelegate over a loopback game page and a
 * recording platform plugin, then checks what the launch installs, which lifecycle events reach
 * the plugin and where the orientation mask comes from. The fixture sets the network provider,
 * bundle path, page address and delegate before a test body calls launch. Much of that state is
 * process-wide, so the destructor clears what the next test would otherwise inherit.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "app/AppDelegate.h"
#include "app/ZUGameWebViewController.h"
#include "app/ZUReachability.h"
#include "app_helpers.h"
#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SDataCenter.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/TavikPlatformSDK.h"

namespace {

class AppDelegateTest : public ::testing::Test {
 protected:
  AppDelegateTest() {
    sc::NetworkReachability::setProviderForTesting([](const sc::NetworkReachability&) { return 0u; });
    ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
    server.route("GET", ZUGameWebViewController::kGamePagePath,
                 testkit::Reply::text(apptest::GamePageFixture::pageHtml(), "text/html"));
    ZUGameWebViewController::setGamePageAddress(server.url(ZUGameWebViewController::kGamePagePath));
    app->setDelegate(delegate);
  }
  // The window and page exist only after a launch, hence the null checks. The notifier stops
  // before its provider is removed, and the loop is drained last, while the fixture's members are
  // still alive for blocks already queued.
  ~AppDelegateTest() override {
    if (auto window = delegate->window()) {
      auto page = std::dynamic_pointer_cast<ZUGameWebViewController>(window->rootViewController());
      if (page && page->zuvoReach()) page->zuvoReach()->stopNotifier();
    }
    DAZIVPlatform::getInstance()->setCallback(nullptr);
    TavikSDK::setImplementation(nullptr);
    sc::NetworkReachability::setProviderForTesting(nullptr);
    ns::RunLoop::main()->runUntilIdle();
  }

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  testkit::FakeServer server;
  apptest::ScopedPlatform platform;
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
};

TEST_F(AppDelegateTest, LaunchShowsTheGamePageThenStartsTheSdk) {
  ASSERT_TRUE(app->launch());
  auto window = delegate->window();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isKeyWindow());
  auto page = std::dynamic_pointer_cast<ZUGameWebViewController>(window->rootViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->isViewLoaded());
  EXPECT_TRUE(DAZIVPlatform::getInstance()->callback()) << "installed before the SDK started";

  auto info = SDataCenter::getInstance()->appInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->shortName(), "vezover2");
  EXPECT_EQ(info->name(), "VezovER2");
  EXPECT_FALSE(SDataCenter::getInstance()->debugEnabled());
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"initialize", "didFinishLaunching"}));
  EXPECT_TRUE(std::dynamic_pointer_cast<TavikPlatformSDK>(TavikSDK::implementation()));

  // The first activation is recorded and then cleared, so the list compared below begins with
  // willResignActive.
  app->becomeActive();
  platform->calls.clear();
  app->resignActive();
  app->enterBackground();
  app->enterForeground();
  app->terminate();
  EXPECT_TRUE(app->handleOpenURL("demo://back"));
  // The single enterForeground call gives two entries, willEnterForeground and then
  // didBecomeActive.
  EXPECT_EQ(platform->calls,
            (std::vector<std::string>{"willResignActive", "didEnterBackground", "willEnterForeground",
                                      "didBecomeActive", "willTerminate", "openURL demo://back"}));
}

// With orientations unset the plugin gives no answer and the mask falls back to 2; once it answers
// 24, that value comes through unchanged without a new launch.
TEST_F(AppDelegateTest, OrientationFollowsThePluginElsePortrait) {
  ASSERT_TRUE(app->launch());
  auto window = delegate->window();
  EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window), 2u);
  platform->orientations = 24;
  EXPECT_EQ(app->supportedInterfaceOrientationsForWindow(window), 24u);
}

// The comparison is by pointer, so replacing the installed object with another TavikPlatformSDK
// would fail too.
TEST_F(AppDelegateTest, AnInstalledPlatformImplementationIsKept) {
  auto mine = std::make_shared<TavikPlatformSDK>();
  TavikSDK::setImplementation(mine);
  ASSERT_TRUE(app->launch());
  EXPECT_EQ(TavikSDK::implementation(), mine);
}

}  // namespace
