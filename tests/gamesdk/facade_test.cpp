/*
 * Drives the public entry points of the SDK, DAZIV with its platform and share modules, against
 * the plugin supplied by the World fixture. Calls go from the facade to a module and on to a
 * plugin, and the tests read the plugin's counters or the raised ns::Exception to see where they
 * ended. Much of the state sits in process-wide singletons, so it is reset or put back around the
 * tests. The last test walks through both answers to the consent dialog on a simulated screen.
 */
#include <gtest/gtest.h>

#include "gamesdk/DAZIV.h"
#include "gamesdk/DAZIVPlatform.h"
#include "gamesdk/DAZIVShare.h"
#include "gamesdk/SDataCenter.h"
#include "gamesdk/SModuleManager.h"
#include "gamesdk/SPluginManager.h"
#include "gamesdk/SRequestCacheManager.h"
#include "gamesdk/SWindowManager.h"
#include "gamesdk/ZUProtocolAlertView.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/ExitHook.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Screen.h"
#include "testing/UiDriver.h"
#include "tests/gamesdk/server_road_helpers.h"

namespace {

using ns::Dictionary;
using ns::Value;

// Fails if the call returns normally. Only ns::Exception is caught, so another exception type
// leaves the helper and is reported by the test framework.
template <class F>
void expectException(F call, const std::string& name, const std::string& reason) {
  try {
    call();
    ADD_FAILURE() << "no exception " << name;
  } catch (const ns::Exception& e) {
    EXPECT_EQ(e.name(), name);
    EXPECT_EQ(e.reason(), reason);
  }
}

class FacadeTest : public ::testing::Test {
 protected:
  // The world member is built before this body runs and destroyed after the destructor's body, so
  // it exists during both resets.
  FacadeTest() { SRequestCacheManager::resetForTesting(); }
  ~FacadeTest() override { SRequestCacheManager::resetForTesting(); }
  roadtest::World world;
};

TEST_F(FacadeTest, StartRegistersBothModules) {
  auto sdk = DAZIV::getInstance();
  EXPECT_EQ(sdk->getSDKVersion(), "2.9");
  // Kind 0 must be the platform module and kind 1 the share module; comparing pointers proves they
  // are the same shared instances that getInstance returns.
  EXPECT_EQ(SModuleManager::getInstance()->getModule(0), DAZIVPlatform::getInstance());
  EXPECT_EQ(SModuleManager::getInstance()->getModule(1), DAZIVShare::getInstance());
  sdk->setDebug(true);
  EXPECT_TRUE(SDataCenter::getInstance()->debugEnabled());
  // The flag lives in the shared data center, so it is switched off again for later tests.
  sdk->setDebug(false);
}

TEST_F(FacadeTest, InitWithParamsChecksThenStartsEverything) {
  // Kept to show that a refused call leaves the stored description untouched: the same pointer
  // must still be there afterwards.
  auto before = SDataCenter::getInstance()->appInfo();
  // Nil, an empty dictionary and a value that is not a dictionary are refused alike, and before
  // the plugin or the reachability objects are started.
  for (const Value& empty : {Value(), Value(Dictionary{}), Value("text")})
    expectException([&] { DAZIV::getInstance()->initWithParams(empty); }, "init", "初始化参数为空");
  EXPECT_EQ(SDataCenter::getInstance()->appInfo(), before);
  EXPECT_EQ(world.plugin->initialized, 0);
  EXPECT_FALSE(SRequestCacheManager::getInstance()->hostReachability());

  // Set to true first, so that the false expected after direction 0 can only come from
  // initWithParams.
  SDataCenter::getInstance()->setIsRotatePortrait(true);
  DAZIV::getInstance()->initWithParams(Dictionary{{"shortName", "g2"}, {"direction", 0}});
  EXPECT_EQ(SDataCenter::getInstance()->appInfo()->shortName(), "g2");
  EXPECT_FALSE(SDataCenter::getInstance()->isRotatePortrait());
  EXPECT_EQ(world.plugin->initialized, 1);
  EXPECT_TRUE(SRequestCacheManager::getInstance()->internetReachability());
}

TEST_F(FacadeTest, ModulesForwardToTheirPluginOrRaise) {
  auto platform = DAZIVPlatform::getInstance();
  EXPECT_FALSE(platform->isLogined());
  platform->doLogin();
  EXPECT_EQ(world.plugin->logins, 1);
  // isLogined follows the user held by the plugin: it was false without one and turns true without
  // another login call.
  world.plugin->user = Dictionary{{"uid", "1"}};
  EXPECT_TRUE(platform->isLogined());
  // Both questions are answered from the plugin's single userCenter setting, so they change
  // together.
  for (bool center : {false, true}) {
    world.plugin->userCenter = center;
    EXPECT_EQ(platform->hasPlatformUserEnter(), center);
    EXPECT_EQ(platform->hasPlatformUserCenter(), center);
  }

  // No share plugin is present here, so the share call raises while the platform calls above work.
  // The two reasons differ only in the word for platform or share.
  expectException([] { DAZIVShare::getInstance()->doShareWithContents(Dictionary{}); }, "getPlugin",
                  "请确保在Xcode工程中导入分享所需的framework并在Build Settings->Other Linker "
                  "Flags中配置-ObjC或-all_load");
  // The same module logged in a moment ago and must now raise, so the plugin is looked up for each
  // call and not kept from an earlier one.
  SPluginManager::getInstance()->setPlugins({});
  expectException([&] { platform->doLogin(); }, "getPlugin",
                  "请确保在Xcode工程中导入平台所需的framework并在Build Settings->Other Linker "
                  "Flags中配置-ObjC或-all_load");
}

TEST_F(FacadeTest, ConsentDialogRoutes) {
  testkit::UiDriver ui;
  auto window = ui.showWindow();
  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  // Window and consent state left by earlier tests is dropped, because the dialog must really
  // appear in the first half.
  SWindowManager::resetForTesting();
  ns::UserDefaults::resetStandardUserDefaults();

  // Refuse: the application ends with status 0 after the fade.
  ns::ExitRecorder exits;
  DAZIV::getInstance()->doShowProtocolDialogAgreeCallback([] { ADD_FAILURE() << "not agreed"; });
  auto dialog = ui.find<ZUProtocolAlertView>();
  ASSERT_TRUE(dialog);
  // The exit is simulated by an exception thrown while the clock advances through the fade. An
  // exit that never happens is still noticed, because the recorded codes are compared afterwards.
  try {
    ui.tap(dialog->diagreeBtn());
    ui.advance(0.3);
  } catch (const ns::ExitRequested&) {
  }
  EXPECT_EQ(exits.codes(), std::vector<int>{0});
  // The process goes on after the simulated exit, so the dialog and the faded window are still
  // there and are put back by hand before the second half.
  dialog->removeFromSuperview();
  window->setAlpha(1);
  window->setFrame(ui::Screen::mainScreen()->bounds());

  // Agree: the block runs once and the next start shows nothing.
  int agreed = 0;
  DAZIV::getInstance()->doShowProtocolDialogAgreeCallback([&] { ++agreed; });
  dialog = ui.find<ZUProtocolAlertView>();
  ASSERT_TRUE(dialog);
  ui.tap(dialog->agreeBtn());
  // Checked before the clock moves: the block runs with the tap and does not wait for the dialog
  // to leave.
  EXPECT_EQ(agreed, 1);
  ui.advance(1.1);
  // Agreement is remembered, so the block runs inside this call and agreed reaches 2 without a
  // dialog.
  DAZIV::getInstance()->doShowProtocolDialogAgreeCallback([&] { ++agreed; });
  EXPECT_EQ(agreed, 2);
  EXPECT_FALSE(ui.find<ZUProtocolAlertView>());
  EXPECT_EQ(exits.codes().size(), 1u);
}

}  // namespace
