/*
 * Drives the plugin layer from both ends: modules that call plugin methods by name and hand
 * results back to the game callback, and application events that fan out to the registered
 * plugins. Two recording plugins write into one shared event list, so a test can compare the order
 * in which different plugins were reached. The managers and the data center are singletons, so the
 * fixture puts them back to an empty state before and after each test. Callback tests use a local
 * SModule instead and watch its queue, which fills while no callback is set and drains when one
 * is.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SModule.h"
#include "gamesdk/SModuleManager.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SPluginPlatform.h"
#include "gamesdk/SPluginShare.h"
#include "gamesdk/SPluginWrapper.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/Window.h"
#include "tests/gamesdk/gamesdk_helpers.h"

namespace {

using ns::Dictionary;
using ns::Value;
using Delivered = std::vector<std::pair<long long, Value>>;

// A platform plugin that records what reaches it.
class RecordingPlatform : public SPluginPlatform {
 public:
  std::string className() const override { return "SPlatformWrapper"; }
  void initialize() override { events->push_back("platform initialize"); }
  void applicationDidBecomeActive(ui::Application&) override {
    events->push_back("platform active");
  }
  void applicationOpenURL(ui::Application&, const std::string& url,
                          const ui::ApplicationOptions&) override {
    events->push_back("platform open " + url);
  }
  void doPay(const Value& params) override {
    events->push_back("pay " + params["productId"].stringValue());
  }
  void doLogin() override { events->push_back("login"); }
  // The orientation test expects 2 once portrait is forced and this mask before that, so the two
  // answers show who decided.
  std::optional<unsigned long> applicationSupportedInterfaceOrientationsForWindow(
      ui::Application&, const std::shared_ptr<ui::Window>&) override {
    return ui::InterfaceOrientationMaskLandscape;
  }
  std::optional<bool> shouldAutorotate() override { return false; }
  // Instances hold the same list rather than one each, because plugins loaded by class name are
  // created by a factory and the test has no handle on them.
  std::shared_ptr<std::vector<std::string>> events = sharedEvents();
  // The function-local static is made on first use and outlives the individual tests, so entries
  // stay until SetUp clears them.
  static std::shared_ptr<std::vector<std::string>>& sharedEvents() {
    static auto events = std::make_shared<std::vector<std::string>>();
    return events;
  }
};

// Shares the platform recorder's list so that order across the two plugins is visible. It leaves
// URL opening to the base class, which is why a URL event shows up once even with both plugins
// registered.
class RecordingShare : public SPluginShare {
 public:
  void initialize() override { RecordingPlatform::sharedEvents()->push_back("share initialize"); }
  void applicationDidBecomeActive(ui::Application&) override {
    RecordingPlatform::sharedEvents()->push_back("share active");
  }
};

class PluginFramework : public ::testing::Test {
 protected:
  // Registered plugins, modules and the portrait flag live in singletons and would otherwise leak
  // from one test into the next.
  void SetUp() override {
    RecordingPlatform::sharedEvents()->clear();
    SPluginManager::getInstance()->setPlugins({});
    SModuleManager::getInstance()->resetForTesting();
    SDataCenter::getInstance()->setIsRotatePortrait(false);
  }
  // Repeats the reset so that suites running later in the same program do not meet these recorders
  // or a forced portrait flag.
  void TearDown() override {
    SPluginManager::getInstance()->setPlugins({});
    SModuleManager::getInstance()->resetForTesting();
    SDataCenter::getInstance()->setIsRotatePortrait(false);
  }
  std::vector<std::string>& events() { return *RecordingPlatform::sharedEvents(); }
};

// The returned callback holds a reference to `into`, so the vector must live for as long as the
// callback can still be called.
SCallback recorder(Delivered& into) {
  return [&into](long long action, const Value& result) { into.emplace_back(action, result); };
}

// Without a callback, three results queue up; setting one delivers them in the order raised and
// empties the queue. The nil result of action 0 is queued and delivered like the others.
TEST_F(PluginFramework, CallbacksRaisedBeforeTheGameCallbackArriveInOrderWhenItIsSet) {
  SModule module(0);
  module.callbackWithAction(0, Value());
  module.callbackWithAction(2, Dictionary{{"userId", "u"}});
  module.callbackWithAction(7, Dictionary{{"code", "21"}});
  EXPECT_EQ(module.callBackCaches().size(), 3u);

  Delivered got;
  module.setCallback(recorder(got));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, 0);
  EXPECT_TRUE(got[0].second.isNil());
  EXPECT_EQ(got[1].first, 2);
  EXPECT_EQ(got[1].second["userId"], Value("u"));
  EXPECT_EQ(got[2].first, 7);
  EXPECT_TRUE(module.callBackCaches().empty());

  // The action may also be a Value holding text: "6" arrives as the number 6.
  module.callbackWithAction(Value("6"), Value());
  ASSERT_EQ(got.size(), 4u) << "with a callback set, delivery is immediate";
  EXPECT_EQ(got[3].first, 6);

  // Action 4 is raised with no callback set, so `got` stays at 4 entries and the queue holds 1.
  // Setting the callback again brings it in as the fifth entry.
  module.setCallback(nullptr);
  module.callbackWithAction(4, Value());
  EXPECT_EQ(got.size(), 4u) << "setting nil queues again";
  EXPECT_EQ(module.callBackCaches().size(), 1u);
  module.setCallback(recorder(got));
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[4].first, 4);
}

// Action 9 is raised while 1 is being handled and 2 still waits. Delivering it at once would give
// 1, 9, 2; it has to join the end of the queue, giving 1, 2, 9.
TEST_F(PluginFramework, ACallbackRaisedWhileTheQueueDrainsIsNeitherLostNorEarly) {
  SModule module(0);
  module.callbackWithAction(1, Value());
  module.callbackWithAction(2, Value());
  std::vector<long long> order;
  module.setCallback([&](long long action, const Value&) {
    order.push_back(action);
    if (action == 1) module.callbackWithAction(9, Value());  // raised from inside the game callback
  });
  EXPECT_EQ(order, (std::vector<long long>{1, 2, 9}));
  EXPECT_TRUE(module.callBackCaches().empty());
}

// The drain has to notice after each delivery that the callback is gone. Here 1 is delivered, 2
// and 3 stay queued with 2 in front, and the next callback continues from there without seeing 1
// again.
TEST_F(PluginFramework, UnsettingTheCallbackDuringTheDrainKeepsTheRestQueued) {
  SModule module(0);
  for (long long a : {1, 2, 3}) module.callbackWithAction(a, Value());
  std::vector<long long> order;
  module.setCallback([&](long long action, const Value&) {
    order.push_back(action);
    if (action == 1) module.setCallback(nullptr);
  });
  EXPECT_EQ(order, (std::vector<long long>{1}));
  ASSERT_EQ(module.callBackCaches().size(), 2u);
  EXPECT_EQ(module.callBackCaches().front()->action(), 2);
  module.setCallback([&](long long action, const Value&) { order.push_back(action); });
  EXPECT_EQ(order, (std::vector<long long>{1, 2, 3}));
}

// The first entry for a tag wins and later ones are dropped. Three modules with tags 0, 0 and 1
// leave two, and tag 0 still gives the first.
TEST_F(PluginFramework, RegistriesKeepOnePerTag) {
  auto modules = SModuleManager::getInstance();
  auto first = std::make_shared<SModule>(0);
  modules->addModule(first);
  modules->addModule(std::make_shared<SModule>(0));
  modules->addModule(std::make_shared<SModule>(1));
  EXPECT_EQ(modules->modules().size(), 2u);
  EXPECT_EQ(modules->getModule(0), first);
  EXPECT_EQ(modules->getModule(2), nullptr);
  // A module's tag need not equal its plugin tag: 5 maps to plugin 0, while 1 stays 1.
  EXPECT_EQ(SModule(5).getPluginTag(), 0);
  EXPECT_EQ(SModule(1).getPluginTag(), 1);

  auto plugins = SPluginManager::getInstance();
  auto platform = std::make_shared<RecordingPlatform>();
  plugins->addPlugin(platform);
  // The plain base class carries tag 0 as well, so it does not displace the recorder.
  plugins->addPlugin(std::make_shared<SPluginPlatform>());
  EXPECT_EQ(plugins->plugins().size(), 1u);
  EXPECT_EQ(plugins->getPlugin(0), platform);
  EXPECT_EQ(plugins->getPlugin(1), nullptr);
}

TEST_F(PluginFramework, LoadsPluginsByClassNameAndSkipsAMissingClass) {
  // Makes the lookup of the share class fail for this scope, so loading must carry on with the
  // platform plugin alone.
  ns::ScopedClassRemoval noShare("SShareWrapper");
  gamesdktest::ScopedClass platform("SPlatformWrapper",
                                    [] { return std::make_shared<RecordingPlatform>(); });
  auto plugins = SPluginManager::getInstance();
  plugins->loadAllPlugins();
  ASSERT_EQ(plugins->plugins().size(), 1u);
  EXPECT_EQ(plugins->plugins()[0]->tag(), 0);
  EXPECT_TRUE(std::dynamic_pointer_cast<RecordingPlatform>(plugins->getPlugin(0)));
}

TEST_F(PluginFramework, InitializeAndEventsReachEveryPluginInRegistrationOrder) {
  gamesdktest::ScopedClass platform("SPlatformWrapper",
                                    [] { return std::make_shared<RecordingPlatform>(); });
  gamesdktest::ScopedClass share("SShareWrapper",
                                 [] { return std::make_shared<RecordingShare>(); });
  SPluginManager::getInstance()->loadAllPlugins();
  SPluginManager::getInstance()->initialize();
  auto& app = *ui::Application::sharedApplication();
  SPluginWrapper::applicationDidBecomeActive(app);
  SPluginWrapper::applicationOpenURL(app, "game://back", ui::ApplicationOptions{});
  SPluginWrapper::applicationWillTerminate(app);  // the bases do nothing
  EXPECT_EQ(events(),
            (std::vector<std::string>{"platform initialize", "share initialize", "platform active",
                                      "share active", "platform open game://back"}));
}

TEST_F(PluginFramework, OrientationAndAutorotateComeFromThePlatformPluginUnlessPortraitIsForced) {
  auto& app = *ui::Application::sharedApplication();
  // These two checks look for an empty optional, which differs from an answer of zero or false.
  EXPECT_FALSE(SPluginWrapper::applicationSupportedInterfaceOrientationsForWindow(app, nullptr))
      << "no plugin, no answer";
  EXPECT_FALSE(SPluginWrapper::shouldAutorotate());

  SPluginManager::getInstance()->addPlugin(std::make_shared<RecordingPlatform>());
  EXPECT_EQ(SPluginWrapper::applicationSupportedInterfaceOrientationsForWindow(app, nullptr),
            ui::InterfaceOrientationMaskLandscape);
  // An empty optional does not equal false, so this passes only if the plugin's own false came
  // through.
  EXPECT_EQ(SPluginWrapper::shouldAutorotate(), false);

  SDataCenter::getInstance()->setIsRotatePortrait(true);
  EXPECT_EQ(SPluginWrapper::applicationSupportedInterfaceOrientationsForWindow(app, nullptr), 2u);
}

TEST_F(PluginFramework, ModulesCallPluginMethodsByName) {
  SModule module(0);
  EXPECT_FALSE(module.isFunctionSupported("doLogin")) << "no plugin yet";
  // With no plugin the call has no effect; the final event list holds a single "login", from the
  // later call.
  module.callFunction("doLogin");
  SPluginManager::getInstance()->addPlugin(std::make_shared<RecordingPlatform>());
  EXPECT_TRUE(module.isFunctionSupported("doLogin"));
  // The trailing colon belongs to the name and marks a method that takes an argument, as in
  // Objective-C selectors.
  EXPECT_TRUE(module.isFunctionSupported("doPay:"));
  EXPECT_FALSE(module.isFunctionSupported(""));
  EXPECT_FALSE(module.isFunctionSupported("noSuchMethod"));
  module.callFunction("doLogin");
  module.callFunction("doPay:", Dictionary{{"productId", "p9"}});
  module.callFunction("noSuchMethod");
  EXPECT_EQ(events(), (std::vector<std::string>{"login", "pay p9"}));
}

TEST_F(PluginFramework, BasePluginsWriteDebugLinesOnlyInDebugMode) {
  SPluginPlatform platform;
  SPluginShare share;
  EXPECT_EQ(platform.tag(), 0);
  EXPECT_EQ(share.tag(), 1);
  {
    // This capture ends with its block, so the one below starts with no lines of its own.
    ns::LogCapture log;
    platform.doLogin();
    EXPECT_TRUE(log.lines().empty());
  }
  SDataCenter::getInstance()->setDebugEnabled(true);
  ns::LogCapture log;
  platform.doLogin();
  platform.onRoleLevelUpgrade(12);
  platform.setHoverButtonHidden(true);
  share.doShareWithContents(Value(), 3);
  // The fixture does not touch the debug flag, so the test has to switch it off itself.
  SDataCenter::getInstance()->setDebugEnabled(false);
  // Comparing the full list also fixes the format of arguments: a nil value prints as (null) and
  // true as 1.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "DAZIV:-[SPluginPlatform doLogin]",
                "DAZIV:-[SPluginPlatform onRoleLevelUpgrade:] newRoleLevel=12",
                "DAZIV:-[SPluginPlatform setHoverButtonHidden:] isHidden=1",
                "DAZIV:-[SPluginShare doShareWithContents:toSocial:] contents=(null)  social=3",
            }));
}

}  // namespace
