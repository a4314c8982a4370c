// The whole road, end to end, in the assembled app on the manual clock: the app delegate launches
// the game page in the web engine and every SDK against the local world's loopback servers (game
// SDK server, platform server, payment gateway, security RPC gateway, page server); the demo page
// logs in, reports its role, pays four times (platform coins, Paylane's wallet through the
// "safepay" return, Paylane's cashier page, WeChat's page with its poll) and switches accounts,
// while the scripted player works the platform's screens and taps the floating button (the
// user-centre step). The wire traffic of every server is compared with a checked-in transcript.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "tools/h5run/LocalWorldLink.h"
#include "app/ZUGameWebViewController.h"
#include "httpclient/SDPURLSessionManager.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/security/ASSSecurityManager.h"
#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platformsdk/usercenter/TQSuUserVC.h"
#include "testing/FakePaymentGateway.h"
#include "testing/LayoutAudit.h"
#include "testing/LocalWorld.h"
#include "testing/LoginPlayer.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"
#include "testing/WireTranscript.h"
#include "tests/app/road_fixture.h"

namespace {

using namespace std::chrono_literals;
using Wallet = testkit::LoginPlayer::Payment::Wallet;

const char* kGolden = "tests/app/golden/road_transcript.txt";

class RoadTest : public ::testing::Test {
 protected:
  RoadTest()
      : world(
            *testkit::LocalWorld::readFile(testkit::sourceTreePath("testing/pages/demo_game.html")),
            ZUGameWebViewController::kGamePagePath, apptest::shortName(), apptest::platformKey()) {
    ns::Bundle::setMainBundlePath(H5_RESOURCES_DIR);
    localrun::connect(world);
    ZUGameWebViewController::setGamePageAddress(world.gamePageUrl());
    ZUGameWebViewController::PageObserver observer;
    observer.result = [this](long long type, const ns::Value&) { results.push_back(type); };
    ZUGameWebViewController::setPageObserver(observer);
    world.onFinished([this](const std::string& summary) {
      std::lock_guard<std::mutex> lock(mutex);
      finished = summary;
    });
    player = std::make_shared<testkit::LoginPlayer>(
        testkit::LocalWorld::kPlayerName, testkit::LocalWorld::kPlayerPassword,
        testkit::LocalWorld::kSubAccount,
        [this](const std::string& line) { steps.push_back(line); });
    player->setPayments(
        {{"平台币"}, {"Paylane", Wallet::Installed}, {"Paylane", Wallet::Missing}, {"微信"}});
    player->onUserCentreStep([this] { world.openGate("account-switch"); });
    // Every screen the player meets passes the layout audit.
    player->setScreenKeeper([this](const std::string& name) {
      if (name == "user-centre") expectHomeFilled();
      for (auto& f : testkit::LayoutAudit::check(name)) findings.push_back(std::move(f));
      return true;
    });
  }
  ~RoadTest() override {
    player->stop();
    ZUGameWebViewController::setPageObserver({});
    std::setlocale(LC_NUMERIC, "C");
  }

  // The user-centre home's account summary comes from its reply: none of it may show empty.
  void expectHomeFilled() {
    auto root = ui.findFirst([](const ui::View& v) {
      return std::dynamic_pointer_cast<TQSuUserVC>(v.viewController()) != nullptr;
    });
    auto home = root ? std::dynamic_pointer_cast<TQSuUserVC>(root->viewController()) : nullptr;
    if (!home) return;
    for (const auto& label : {home->nickL, home->nameL, home->ptbL, home->djqL, home->xinL,
                              home->walletL, home->couponNumL})
      testkit::LayoutAudit::expectFilled(label, "the account summary");
  }

  // Until no request of the SDKs is on its way: the platform's requests ended and their blocks
  // run, the payment log's sends and the security runs done.
  void settleNetwork() {
    auto platformIdle = [] {
      return NetWorkManager::sharedInstance()->tasks().empty() &&
             KPTSdpNetTool::sharedTool()->tasks().empty();
    };
    do {
      EXPECT_TRUE(ns::RunLoop::main()->runUntil(platformIdle, 20s));
      SDPURLSessionManager::processingQueue()->waitUntilIdle();
      MQPTrackManager::shared()->waitForTasks();
      ASSSecurityManager::sharedInstance()->asyncTaskQueue()->waitUntilAllOperationsAreFinished();
      ns::RunLoop::main()->runUntilIdle();
    } while (!platformIdle());
  }

  std::optional<std::string> summary() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }

  // Launches the app and runs the main loop, moving the manual clock in small steps, until the
  // page's round is over.
  bool playRoad() {
    app->setDelegate(delegate);
    if (!app->launch()) return false;
    // The web engine's start-up takes the locale from the environment but keeps numbers in C.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    if (std::getenv("H5_ROAD_UNDER_ENVIRONMENT_LOCALE")) {
      // Our own formatting must not need that: the rest of the road writes and reads numbers under
      // the environment's locale (LC_ALL=de_DE.UTF-8 from ctest), as a host app that sets its own
      // locale would have it, and the wire must not change.
      EXPECT_TRUE(std::setlocale(LC_NUMERIC, "")) << "scripts/install-deps makes de_DE.UTF-8";
      EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
    app->becomeActive();
    player->start();
    return ns::RunLoop::main()->runUntil(
        [&] {
          ui.advance(0.02);
          return summary().has_value();
        },
        240s);
  }

  std::string steps_text() const {
    std::string text;
    for (const auto& s : steps) text += "  " + s + "\n";
    return text;
  }

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  testkit::LocalWorld world;
  std::shared_ptr<testkit::LoginPlayer> player;
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
  std::vector<long long> results;  // platform callback types that reached the page
  std::vector<std::string> steps;
  std::vector<testkit::LayoutFinding> findings;
  std::mutex mutex;
  std::optional<std::string> finished;
};

TEST_F(RoadTest, TheWholeRoadAndItsWireTranscript) {
  ASSERT_TRUE(playRoad()) << "the round did not end; the player's steps:\n"
                          << steps_text() << ui.describe();
  EXPECT_EQ(*summary(), "logged in; payment answers 7,7,7,7; switched account and logged in again")
      << steps_text();
  // Each payment's result reached the page once: the payment asked for before the login (refused),
  // login, four payments, the switch's logout, the second login.
  EXPECT_EQ(results, (std::vector<long long>{7, 2, 6, 6, 6, 6, 4, 2})) << steps_text();
  EXPECT_EQ(player->logins(), 2);
  EXPECT_TRUE(findings.empty()) << testkit::LayoutAudit::report(findings);
  // The user-centre step: the floating button opens the user centre, its back button closes it.
  auto step = [&](const char* text) { return std::find(steps.begin(), steps.end(), text); };
  EXPECT_NE(step("tapped the floating button: the user centre opened"), steps.end())
      << steps_text();
  EXPECT_NE(step("closed the user centre (返回)"), steps.end()) << steps_text();

  // The floating button's online-time report, 120 s into the second login.
  std::size_t before = 0;
  for (const auto& r : world.platformServer().received()) before += r.path == "login/setTime";
  ui.advance(120);
  EXPECT_TRUE(ns::RunLoop::main()->runUntil(
      [&] {
        ui.advance(0.02);
        std::size_t now = 0;
        for (const auto& r : world.platformServer().received()) now += r.path == "login/setTime";
        return now > before;
      },
      20s));
  settleNetwork();

  const std::string transcript = testkit::wireTranscript(world);
  const std::string golden = testkit::sourceTreePath(kGolden);
  if (const char* update = std::getenv("H5_UPDATE_GOLDEN"); update && *update) {
    std::ofstream(golden.empty() ? kGolden : golden) << transcript;
    GTEST_SKIP() << "wrote the golden transcript";
  }
  auto expected = testkit::LocalWorld::readFile(golden);
  ASSERT_TRUE(expected) << "no golden transcript at " << kGolden
                        << " (H5_UPDATE_GOLDEN=1 writes it); this run's:\n"
                        << transcript;
  EXPECT_EQ(transcript, *expected)
      << "the wire traffic changed (H5_UPDATE_GOLDEN=1 rewrites " << kGolden << ")";
}

}  // namespace
