/*
 * Opens the user centre from the floating button over a game window and checks what it builds and
 * how it closes. Each opening makes a new window that presents a container of five tabs. Going
 * back, from home or from another tab's root, fades that window out and brings the button back
 * unless it is switched off; a logout also reports to the game, stops the timer and leaves the
 * button hidden. Closing takes clock time, so tests advance the clock before they look at the
 * result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/device/DeviceProfile.h"
#include "platform/uikit/AlertController.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/usercenter/TQSuPagerVC.h"
#include "platformsdk/usercenter/TQSuStrategyVC.h"
#include "platformsdk/usercenter/TQSuWelfareVC.h"
#include "platformsdk/uikit/TQNavigationController.h"
#include "user_centre_window_fixture.h"

namespace {

using testkit::FakePlatformServer;
using uctest::str;

// TEST_F pastes the fixture's name into a class name, so it needs one without a namespace
// qualifier.
class UserCentreWindowTest : public uctest::UserCentreWindowTest {};

TEST_F(UserCentreWindowTest, ATapOpensTheUserCentreInAWindowOfItsOwn) {
  auto button = KPTHelperBtn::shared();
  auto c = open();
  ASSERT_TRUE(c);
  auto w = window();
  EXPECT_NE(w, game);
  EXPECT_FALSE(w->isHidden());
  // The centre lies above the game and the status bar without becoming the key window.
  EXPECT_FALSE(w->isKeyWindow());
  EXPECT_EQ(w->windowLevel(), ui::WindowLevelStatusBar + 1);
  EXPECT_EQ(w->frame(), ui::Screen::mainScreen()->bounds());
  EXPECT_EQ(c->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
  EXPECT_TRUE(button->isHidden());

  std::vector<std::string> titles;
  for (const auto& t : c->viewControllers()) {
    titles.push_back(t->tabBarItem()->title);
    EXPECT_TRUE(std::dynamic_pointer_cast<TQNavigationController>(t)) << t->tabBarItem()->title;
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"我的", "福利", "任务", "攻略", "客服"}));
  EXPECT_EQ(c->selectedIndex(), 0u);
  ASSERT_TRUE(home());
  EXPECT_EQ(requests("sdkhomexiaov2/index"), 1u);
  EXPECT_FALSE(c->shouldAutorotate());
}

TEST_F(UserCentreWindowTest, TheWelfareAndGuideTabsAreTheirScreens) {
  auto c = open();
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->unroutedScenes.empty());
  EXPECT_TRUE(std::dynamic_pointer_cast<TQSuWelfareVC>(tab(1)->viewControllers().front()));
  EXPECT_TRUE(std::dynamic_pointer_cast<TQSuStrategyVC>(tab(3)->viewControllers().front()));
}

TEST_F(UserCentreWindowTest, TaskAndServicePagesCarryEncodedValuesAndARawSign) {
  // The name is percent-encoded as UTF-8, so "&" becomes %26 and cannot start a new parameter, and
  // 张 becomes its three bytes %E5%BC%A0. The sign stands in the address as it is.
  struct Case {
    const char* user;
    const char* username;  // as the address carries it
    const char* sign;
  } cases[] = {
      {"alice", "alice", "67866d6caa0c1d2a79bbf8d4f530bdab"},
      {"a b&c#d+张", "a%20b%26c%23d%2B%E5%BC%A0", "6841c970283c4afb86a8f07c777bcb59"},
  };
  // The task page names the system's advertising identifier even with tracking off.
  dev::DeviceProfile profile = *dev::DeviceProfile::current();
  profile.advertisingTrackingEnabled = false;
  dev::DeviceProfile::setCurrent(profile);
  for (const auto& k : cases) {
    // Set before opening, because the addresses are expected to carry the name of this case.
    ShareVale::sharedInstance()->setUserName(str(k.user));
    auto c = open();
    ASSERT_TRUE(c) << k.user;
    auto task = std::dynamic_pointer_cast<TQSuWebVC>(tab(2)->viewControllers().front());
    auto service = std::dynamic_pointer_cast<TQSuWebVC>(tab(4)->viewControllers().front());
    ASSERT_TRUE(task && service);
    EXPECT_EQ(task->name, "任务");
    EXPECT_FALSE(task->isShowSuperVc || task->isShowMore);
    EXPECT_EQ(task->url, server.apiBase() + "Agreement/rw?username=" + k.username +
                             "&device=ios&imel=" + kAdId +
                             "&gameid=g7&logintime=1735689600&sign=" + k.sign);
    EXPECT_EQ(service->name, "客服");
    EXPECT_EQ(service->url, server.apiBase() + "sdkservicesdk/sdk_kefu_index?username=" +
                                k.username + "&type=ios&cpsId=ch9&appid=app3");
    // Closes the centre, so that the next case builds new pages for its own user.
    home()->goBack();
    ui.advance(0.5);
  }
}

TEST_F(UserCentreWindowTest, LogoutReachesTheGameStopsTheReportAndClosesTheWindow) {
  auto button = KPTHelperBtn::shared();
  std::vector<std::pair<std::string, std::string>> failures;
  button->FailedBlock = [&](const std::string& m, const std::string& code) {
    failures.emplace_back(m, code);
  };
  server.answer("login/setTime", FakePlatformServer::zbc(1));
  button->startTimer();
  auto c = open();
  auto w = window();
  home()->doLogout();
  // Checked before the clock moves: the game hears of the logout during the call, not after the
  // fade.
  EXPECT_EQ(failures, (std::vector<std::pair<std::string, std::string>>{{"注销", "-9"}}));
  EXPECT_FALSE(button->timer);
  EXPECT_TRUE(c->isShouldDismiss);
  EXPECT_TRUE(c->isBeingDismissed()) << "the container is dismissed after the creator's block";
  ui.advance(0.3);
  EXPECT_TRUE(w->isHidden());
  EXPECT_FALSE(w->rootViewController());
  EXPECT_FALSE(button->keyWindow);
  EXPECT_TRUE(button->isHidden()) << "stays hidden until the next login";
  // Four minutes in steps of one, giving a timer that was still running several chances to send
  // its report.
  for (int i = 0; i < 4; ++i) ui.advance(60);
  settle();
  EXPECT_EQ(requests("login/setTime"), 0u);
}

TEST_F(UserCentreWindowTest, LogoutWithoutAFailureBlockStillCloses) {
  open();
  auto w = window();
  home()->doLogout();
  ui.advance(0.3);
  EXPECT_TRUE(w->isHidden());
}

TEST_F(UserCentreWindowTest, BackClosesAndBringsTheButtonBackUnlessSwitchedOff) {
  // The order matters: the switched-off pass leaves the button hidden, so a further opening by tap
  // would find nothing to hit.
  for (bool switchedOff : {false, true}) {
    ShareVale::sharedInstance()->isHideSuspend = switchedOff;
    auto c = open();
    auto w = window();
    home()->goBack();
    EXPECT_FALSE(c->isBeingDismissed()) << "the dismissal after the back block is ignored";
    ui.advance(0.3);
    EXPECT_TRUE(w->isHidden());
    EXPECT_FALSE(window());
    EXPECT_EQ(KPTHelperBtn::shared()->isHidden(), switchedOff);
    EXPECT_EQ(ui.frontWindow(), game);
  }
}

TEST_F(UserCentreWindowTest, OnlyALogoutOrSomethingPresentedGetsTheContainerDismissed) {
  auto c = open();
  int completions = 0;
  // With nothing presented over it the container ignores the call and drops the completion too, so
  // the count stays at zero.
  c->dismissViewControllerAnimated(true, [&] { ++completions; });
  ui.advance(1);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(container(), c);

  // Puts an alert over the container, so the same call now has something to dismiss and runs its
  // completion once.
  home()->doShowOrHideSuspenBtn(*home()->suspendStatusBtn);
  ui.advance(1);
  ASSERT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(c->presentedViewController()));
  c->dismissViewControllerAnimated(true, [&] { ++completions; });
  ui.advance(1);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(c->presentedViewController());
  EXPECT_EQ(container(), c) << "only the alert went";
}

TEST_F(UserCentreWindowTest, ATabRootsBackButtonClosesTheWholeUserCentre) {
  for (std::size_t index : {1u, 2u, 3u, 4u}) {
    for (bool switchedOff : {false, true}) {
      SCOPED_TRACE(testing::Message() << "tab " << index << (switchedOff ? " switched off" : ""));
      ShareVale::sharedInstance()->isHideSuspend = switchedOff;
      // A switched-off pass leaves the button hidden, and open() needs it on screen to tap it.
      KPTHelperBtn::show();  // as after a restart of the game
      auto c = open();
      ASSERT_TRUE(c);
      auto w = window();
      c->setSelectedIndex(index);
      ui.settle();
      auto root = tab(index)->viewControllers().front();
      // Tabs 2 and 4 hold web pages and go back by a call; tabs 1 and 3 are pagers with a button
      // to tap.
      if (auto web = std::dynamic_pointer_cast<TQSuWebVC>(root)) {
        web->goBack();
      } else {
        auto pager = std::dynamic_pointer_cast<TQSuPagerVC>(root);
        ASSERT_TRUE(pager);
        ui.tap(pager->backBtn());
      }
      ui.advance(0.3);
      EXPECT_TRUE(w->isHidden()) << "no white window is left over the game";
      EXPECT_FALSE(window());
      EXPECT_EQ(ui.frontWindow(), game);
      EXPECT_EQ(KPTHelperBtn::shared()->isHidden(), switchedOff);
      ui.advance(1);
    }
  }
}

TEST_F(UserCentreWindowTest, EachOpeningHasItsOwnWindowAndContainer) {
  auto first = open();
  auto firstWindow = window();
  home()->goBack();
  ui.advance(0.3);
  auto second = open();
  ASSERT_TRUE(second);
  // `first` and `firstWindow` keep the old objects alive, so a new one cannot get the same address
  // and the comparisons mean something.
  EXPECT_NE(second, first);
  EXPECT_NE(window(), firstWindow);
  EXPECT_TRUE(firstWindow->isHidden());
  EXPECT_FALSE(window()->isHidden());
}

TEST_F(UserCentreWindowTest, AReopeningDuringTheFadeKeepsItsWindow) {
  open();
  auto first = window();
  home()->goBack();
  // Part of the way through the fade, which the other tests give 0.3 to finish.
  ui.advance(0.1);
  // The fading window still covers the game, so only a call can get here now.
  KPTHelperBtn::shared()->doShowHelperVC();
  flow();
  auto second = window();
  ASSERT_NE(second, first);
  // Lets the first fade run to its end. Its clean-up must hide only its own window and must not
  // clear `keyWindow`, which by now belongs to the second opening.
  ui.advance(0.5);
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(KPTHelperBtn::shared()->keyWindow, second);
  EXPECT_FALSE(second->isHidden());
}

}  // namespace
