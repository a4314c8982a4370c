// Fixture of the platform plugin suites: the server-road world with the working platform plugin
// registered, a recording stand-in behind the platform SDK facade, the game's callback recorded,
// and a key window with a root controller for notices and pages. Header only, so that only the
// programs that include it link (and register) the plugin.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SPlatformWrapper.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SRequestCacheManager.h"
#include "gamesdk/SWindowManager.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/core/TavikSDK.h"
#include "testing/UiDriver.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace ns {
inline void PrintTo(const Value& v, std::ostream* os) { *os << describe(v); }
}  // namespace ns

namespace plugintest {

// Records every facade call into a shared event list and keeps the callbacks for the test.
class RecordingTavik : public TavikSDK::Implementation {
 public:
  explicit RecordingTavik(std::vector<std::string>* events) : events_(events) {}

  struct Checkout {
    std::string roleid, money, serverid, productName, productDesc, attach;
    TavikSDK::PaySuccess success;
    TavikSDK::PayFailure faild;
  };
  struct RoleReport {
    std::vector<std::string> args;
    TavikSDK::RoleReport block;
  };

  TavikSDK::LoginSuccess loginSuccess;
  TavikSDK::LoginFailure loginFailure;
  std::optional<Checkout> checkout;  // the last one
  std::vector<Checkout> checkouts;
  std::vector<RoleReport> roleReports;
  std::vector<std::string> urls;

  void didFinishLaunching() override { events_->push_back("didFinishLaunching"); }
  void loadLoginView(TavikSDK::LoginSuccess s, TavikSDK::LoginFailure f) override {
    events_->push_back("loadLoginView");
    loginSuccess = std::move(s);
    loginFailure = std::move(f);
  }
  void LoginOut() override { events_->push_back("LoginOut"); }
  void loadToPayVC(const std::string& roleid, const std::string& money, const std::string& serverid,
                   const std::string& productName, const std::string& productDesc,
                   const std::string& attach, TavikSDK::PaySuccess success,
                   TavikSDK::PayFailure faild) override {
    events_->push_back("loadToPayVC");
    checkout = Checkout{roleid,      money,  serverid,           productName,
                        productDesc, attach, std::move(success), std::move(faild)};
    checkouts.push_back(*checkout);
  }
  void SetUserInfoData(const std::string& roleId, const std::string& roleName,
                       const std::string& roleLevel, const std::string& zoneId,
                       const std::string& zoneName, const std::string& attach,
                       TavikSDK::RoleReport block) override {
    events_->push_back("SetUserInfoData");
    roleReports.push_back(
        {{roleId, roleName, roleLevel, zoneId, zoneName, attach}, std::move(block)});
  }
  void openURL(const std::string& url) override { urls.push_back(url); }

 private:
  std::vector<std::string>* events_;
};

struct Result {
  long long type;
  ns::Value result;
};

class PlatformPluginTest : public ::testing::Test {
 protected:
  PlatformPluginTest();
  ~PlatformPluginTest() override;

  // Runs the loop until `done` holds (real time, bounded).
  bool waitFor(const std::function<bool()>& done) { return world.runUntil(done); }
  // Opens the login window and lets it succeed, so the plugin verifies against the scripted
  // "login" answer; waits for the request to be answered (a result or an alert).
  void platformLogin(const testkit::Reply& answer);
  // A successful login with this "data" and a complete role.
  void loginWithRole(
      const std::string& dataJson = R"({"uid":"u1","puid":"p1","pfid":7,"token":"t"})");
  static ns::Dictionary validRole();
  // Forms the fake server received for a path.
  std::vector<testkit::FakeGameServer::Form> formsFor(const std::string& path) const;
  std::size_t resultCount() const { return results.size(); }
  // The shown alert view's tag (0 when none).
  long alertTag() const;

  // Statistics requests the server received, and those whose answer was handled (each ends in
  // one "Analytics" log line).
  std::size_t statisticsSent() const;
  std::size_t statisticsDone() const;
  // Statistics answered with a non-zero code leave no log line; tests that script one count it.
  std::size_t silentStatistics = 0;
  // Waits until the server received `sent` statistics requests and each was answered.
  bool waitForStatistics(std::size_t sent) {
    return waitFor(
        [&] { return statisticsSent() >= sent && statisticsDone() >= statisticsSent(); });
  }

  roadtest::World world;
  ns::LogCapture log;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> window;
  std::vector<std::string> events;
  std::vector<Result> results;
  std::shared_ptr<RecordingTavik> tavik = std::make_shared<RecordingTavik>(&events);
  std::shared_ptr<SPlatformWrapper> wrapper = std::make_shared<SPlatformWrapper>();
};

inline PlatformPluginTest::PlatformPluginTest() {
  SRequestCacheManager::resetForTesting();
  window = ui.showWindow();
  window->setRootViewController(std::make_shared<ui::ViewController>());
  SWindowManager::resetForTesting();
  ui::Application::sharedApplication()->clearOpenedURLs();
  // "isHuTong" "1" gives the platform key the fake server serves under.
  SDataCenter::getInstance()->setSDKParams(ns::Dictionary{{"isHuTong", "1"}});
  SPluginManager::getInstance()->setPlugins({wrapper});
  TavikSDK::setImplementation(tavik);
  auto module = DAZIVPlatform::getInstance();
  module->setCallBackCaches({});
  module->setCallback([this](long long type, const ns::Value& result) {
    events.push_back("callback " + std::to_string(type));
    results.push_back({type, result});
  });
}

inline PlatformPluginTest::~PlatformPluginTest() {
  // No exchange may outlive the test: the next one would receive its answer.
  waitFor([&] { return statisticsDone() >= statisticsSent(); });
  auto module = DAZIVPlatform::getInstance();
  module->setCallback(nullptr);
  module->setCallBackCaches({});
  TavikSDK::setImplementation(nullptr);
  SDataCenter::getInstance()->setSDKParams(ns::Value());
  SWindowManager::resetForTesting();
  SRequestCacheManager::resetForTesting();
}

inline void PlatformPluginTest::platformLogin(const testkit::Reply& answer) {
  world.server.answer("login", answer);
  wrapper->initSDK();
  wrapper->doLogin();
  ASSERT_TRUE(tavik->loginSuccess);
  const std::size_t before = results.size();
  const std::size_t forms = formsFor("login").size();
  tavik->loginSuccess("1700000000", "user1", "sig1", "1");
  ASSERT_TRUE(waitFor([&] { return results.size() > before || ui.alertView() != nullptr; }));
  EXPECT_EQ(formsFor("login").size(), forms + 1);
}

inline void PlatformPluginTest::loginWithRole(const std::string& dataJson) {
  platformLogin(testkit::FakeGameServer::envelope(0, "ok", dataJson));
  ASSERT_FALSE(wrapper->getUser().isNil());
  const std::size_t sent = statisticsSent();
  wrapper->setRoleInfo(validRole());
  ASSERT_TRUE(wrapper->roleInfo());
  ASSERT_TRUE(waitForStatistics(sent + 1));
}

inline ns::Dictionary PlatformPluginTest::validRole() {
  return ns::Dictionary{{"roleId", "r1"},    {"roleName", "Hero"}, {"roleLevel", 12},
                        {"roleVipLevel", 1}, {"zoneId", "5"},      {"zoneName", "S5"},
                        {"balance", 10},     {"isNewRole", 1},     {"fightValue", "900"}};
}

inline std::vector<testkit::FakeGameServer::Form> PlatformPluginTest::formsFor(
    const std::string& path) const {
  std::vector<testkit::FakeGameServer::Form> out;
  for (auto& form : world.server.forms())
    if (form.path == path) out.push_back(form);
  return out;
}

inline std::size_t PlatformPluginTest::statisticsSent() const {
  std::size_t n = 0;
  for (auto& form : world.server.forms())
    for (const char* label : {"init", "role", "gamelevelchange", "rolenamechange", "certification"})
      if (form.path == label) ++n;
  return n;
}

inline std::size_t PlatformPluginTest::statisticsDone() const {
  std::size_t n = 0;
  for (auto& line : log.lines())
    if (line.find("Analytics ") != std::string::npos) ++n;
  return n + silentStatistics;
}

inline long PlatformPluginTest::alertTag() const {
  auto alert = ui.alertView();
  return alert ? alert->tag() : 0;
}

}  // namespace plugintest
