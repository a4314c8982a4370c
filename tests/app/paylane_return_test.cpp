// The checkout's Paylane channel in the assembled app, against the local world: the payment SDK
// hands the order to an installed wallet, and the wallet's answer comes back through the
// application's "safepay" return (app delegate, game SDK plugins, platform facade, payment SDK)
// to the checkout's notice; tapping it runs exactly one of the checkout's blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "tools/h5run/LocalWorldLink.h"
#include "gamesdk/DAZIV.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/PaylaneSDK.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/DecodeGzipBase64.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TQPayVC.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "testing/FakeWallet.h"
#include "testing/LocalWorld.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"

namespace {

using namespace std::chrono_literals;

struct Outcome {
  std::string kind, message;
  long long code = 0;
};

class PaylaneReturnTest : public ::testing::Test {
 protected:
  PaylaneReturnTest() : world("", "/unused", "", "") {
    ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
    DVCDevice::resetForTesting();
    MQPTrackManager::resetForTesting();
    PaylaneSDK::resetForTesting();
    localrun::connect(world);
    TavikPlatformSDK::installIfNone();
    AppDelegate::installPaymentProvider();
    app->setDelegate(delegate);
    DAZIV::getInstance();  // its plugins take the application's events
    ShareVale::sharedInstance()->setUserName(ns::Value(std::string("player01")));
    testkit::FakeWallet::install();
    app->becomeActive();
  }
  ~PaylaneReturnTest() override {
    // A checkout left open by a failed check is closed as the user would.
    for (int i = 0; i < 3 && ui.findByText("返回游戏"); ++i) ui.tapText("返回游戏");
    for (const auto& w : app->windows()) {
      auto root = w->isHidden() ? nullptr : w->rootViewController();
      auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
          root ? root->presentedViewController() : nullptr);
      if (nav && !nav->viewControllers().empty())
        if (auto vc = std::dynamic_pointer_cast<TQPayVC>(nav->viewControllers().front()))
          vc->popAction();
    }
    ui.advance(2);
    testkit::FakeWallet::remove();
    TQPayPlug::setPaylaneService(nullptr);
    TavikSDK::setImplementation(nullptr);
    PaylaneSDK::resetForTesting();
    MQPTrackManager::resetForTesting();
    DVCDevice::resetForTesting();
    ShareVale::distroyInstance();
    DecodeGzipBase64::resetKeyTable();
    TQApi::resetAddresses();
    ns::RunLoop::main()->runUntilIdle();
  }

  // Runs the loop (and the clock, for animations) until `done`.
  bool waitUntil(const std::function<bool()>& done) {
    return ns::RunLoop::main()->runUntil(
        [&] {
          ui.advance(0.05);
          return done();
        },
        20s);
  }

  void openCheckout() {
    TavikSDK::loadToPayVCWithroleid(
        "10001", "6.00", "1", "60 gems", "A pouch of gems", "order-1",
        [this](const std::string& message, const std::string&) {
          outcomes.push_back({"success", message, 0});
        },
        [this](const std::string& message, int64_t code, const std::string&) {
          outcomes.push_back({"failed", message, code});
        });
  }

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  testkit::LocalWorld world;
  testkit::FakeWallet wallet;
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::vector<Outcome> outcomes;
};

TEST_F(PaylaneReturnTest, TheWalletsAnswerReachesTheCheckoutOnce) {
  struct Case {
    const char* status;
    const char* notice;
    const char* kind;
    long long code;
  };
  const Case cases[] = {{"9000", "充值成功", "success", 0},
                        {"6001", "取消充值", "failed", 1},
                        {"4000", "充值失败", "failed", 1}};
  int order = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    outcomes.clear();
    openCheckout();
    // The pay ways show once the request's progress HUD has faded.
    ASSERT_TRUE(waitUntil([&] { return ui.tapText("Paylane"); })) << ui.describe();
    ASSERT_TRUE(ui.tapText("立即支付"));
    std::optional<testkit::FakeWallet::HandOff> handOff;
    ASSERT_TRUE(waitUntil([&] { return (handOff = wallet.takeHandOff()).has_value(); }));
    ++order;
    EXPECT_EQ(handOff->returnScheme, TQPayPlug::returnScheme());
    EXPECT_EQ(handOff->dataString.rfind(testkit::FakePlatformServer::paylaneOrder(order), 0), 0u)
        << handOff->dataString;
    EXPECT_TRUE(outcomes.empty()) << "nothing is reported before the wallet answers";

    ASSERT_TRUE(testkit::FakeWallet::answer(*handOff, c.status, "memo"));
    ASSERT_TRUE(waitUntil([&] { return ui.findByText("返回游戏") != nullptr; })) << ui.describe();
    EXPECT_TRUE(ui.findByText(c.notice)) << ui.describe();
    EXPECT_TRUE(outcomes.empty()) << "the notice waits for the player";
    // The same return again (a second delivery) changes nothing.
    testkit::FakeWallet::answer(*handOff, "9000", "again");
    ASSERT_TRUE(ui.tapText("返回游戏"));
    ui.advance(1);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].kind, c.kind);
    EXPECT_EQ(outcomes[0].message, c.notice);
    EXPECT_EQ(outcomes[0].code, c.code);
    EXPECT_FALSE(ui.findByText("立即支付")) << "the checkout closed";
    ui.advance(2.5);  // past the payment SDK's 2 s guard
  }
  // The orders went to the wallet; the payment SDK asked the world's gateway (sealed with the
  // world's key, so the app and the world agree) only for its configuration.
  auto asked = world.paymentGateway().requests();
  EXPECT_FALSE(asked.empty());
  for (const auto& r : asked) {
    EXPECT_EQ(r.openError, "");
    EXPECT_EQ(r.paramJson["action"]["type"].stringValue(), "sdkConfig") << r.param;
  }
}

}  // namespace
