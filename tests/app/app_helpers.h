// Shared pieces of the app suites: a platform plugin that records what reaches it, and a page
// fixture that shows the game page controller over a loopback page whose script keeps every
// call it receives.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/ZUGameWebViewController.h"
#include "gamesdk/SPluginPlatform.h"
#include "testing/FakeServer.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"
#include "testing/UiWebDriver.h"

namespace apptest {

// Records each call as "<name> <argument>" (dictionaries as compact JSON), with whether it ran
// on the main thread.
class RecordingPlatform : public SPluginPlatform {
 public:
  std::string className() const override { return "RecordingPlatform"; }

  bool logined = false;
  bool offMain = false;
  std::vector<std::string> calls;
  std::optional<bool> autorotate;
  std::optional<unsigned long> orientations;

  ns::Value getUser() override;
  std::optional<bool> shouldAutorotate() override { return autorotate; }
  std::optional<unsigned long> applicationSupportedInterfaceOrientationsForWindow(
      ui::Application&, const std::shared_ptr<ui::Window>&) override {
    return orientations;
  }
  void initialize() override { record("initialize"); }
  void applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::ApplicationOptions&) override {
    record("didFinishLaunching");
  }
  void applicationWillResignActive(ui::Application&) override { record("willResignActive"); }
  void applicationDidEnterBackground(ui::Application&) override { record("didEnterBackground"); }
  void applicationWillEnterForeground(ui::Application&) override { record("willEnterForeground"); }
  void applicationDidBecomeActive(ui::Application&) override { record("didBecomeActive"); }
  void applicationWillTerminate(ui::Application&) override { record("willTerminate"); }
  void applicationOpenURL(ui::Application&, const std::string& url,
                          const ui::ApplicationOptions&) override {
    record("openURL " + url);
  }

  void doLogin() override { record("doLogin"); }
  void doAccountSwitch() override { record("doAccountSwitch"); }
  void doPay(const ns::Value& params) override { record("doPay", params); }
  void onRoleLevelUpgrade(unsigned long level) override {
    record("onRoleLevelUpgrade " + std::to_string(level));
  }
  void onRoleNameUpdate(const std::string& name) override { record("onRoleNameUpdate " + name); }
  void setRoleInfo(const ns::Value& params) override { record("setRoleInfo", params); }
  void doShowCloseAccount() override { record("doShowCloseAccount"); }
  void doShowDiscountGift(unsigned long id) override {
    record("doShowDiscountGift " + std::to_string(id));
  }
  void doShowSuperStore(unsigned long id) override {
    record("doShowSuperStore " + std::to_string(id));
  }

 private:
  void record(const std::string& call);
  void record(const std::string& name, const ns::Value& params);
};

// Installs a fresh RecordingPlatform as the only plugin; puts the previous plugins back after.
class ScopedPlatform {
 public:
  ScopedPlatform();
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;
  RecordingPlatform& operator*() const { return *plugin_; }
  RecordingPlatform* operator->() const { return plugin_.get(); }

 private:
  std::shared_ptr<RecordingPlatform> plugin_;
  std::vector<std::shared_ptr<SPlugin>> previous_;
};

// The game page controller in a key window, over a loopback page at the game page's path; the
// network is reported unreachable until a test says otherwise. Waits for the page's first ready
// call.
class GamePageFixture {
 public:
  // The test page: SClientToJs keeps its argument in window.got; send(name, body) posts.
  static const char* pageHtml();

  // `initialFlags`: the reachability flags the network reports from the start.
  explicit GamePageFixture(std::uint32_t initialFlags = 0);
  ~GamePageFixture();

  wk::WebView& web() { return *controller->webView(); }
  // Posts `bodyScript` (a script expression) under `name`, then a marker message, and
  // waits until that one reached the plugin: whatever the first message did has happened by then.
  bool postAndSettle(const std::string& name, const std::string& bodyScript);
  // The page's received calls, in order.
  std::vector<std::string> received();
  // Waits until the page received `count` calls.
  bool waitForReceived(std::size_t count);
  // Each returns once the page controller has taken the change (its reachability queue drained,
  // then the main loop idle).
  void setReachable(bool reachable);
  void setNetworkFlags(std::uint32_t flags);
  // Until every network report so far has reached the page controller.
  void settleNetwork();
  // How many times the game page was fetched.
  std::size_t pageLoads();

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  testkit::UiWebDriver web_driver;
  testkit::FakeServer server;
  ScopedPlatform platform;
  std::shared_ptr<std::atomic<std::uint32_t>> flags;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ZUGameWebViewController> controller;
};

// The controller's bridge handler, for messages whose body the page cannot post.
void deliver(ZUGameWebViewController& controller, const std::string& name, const ns::Value& body);

}  // namespace apptest
