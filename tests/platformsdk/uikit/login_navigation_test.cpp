// The login window's agreement links push a page onto the window's navigation; the page's back
// item, tapped however soon after the link, brings the login card back. A pop that overtook the
// push used to leave the window in front of the game, dimmed and empty, for good.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit_helpers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQLoginVC.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "platformsdk/core/TavikSDK.h"
#include "testing/FakePlatformServer.h"
#include "testing/UiDriver.h"

namespace {

constexpr double kDuration = ui::ViewController::kTransitionDuration;

class LoginNavigationTest : public ::testing::Test {
 protected:
  LoginNavigationTest() : server({"k"}) {
    ns::UserDefaults::resetStandardUserDefaults();
    ShareVale::distroyInstance();
    TQApi::setApiBase(server.apiBase());  // the agreement pages load from loopback
    TavikPlatformSDK::install();
    // The real web page screen, without the floating button beside the window.
    auto companions = TQLoginVC::companions();
    companions.hideHelper = companions.showHelper = nullptr;
    TQLoginVC::setCompanions(companions);
    game = ui.showWindow();
  }
  ~LoginNavigationTest() override {
    for (auto& open : TQLoginVC::openControllers()) open->goBackToPreviousWindow();
    ui.advance(1);
    TQLoginVC::setCompanions({});
    TavikSDK::setImplementation(nullptr);
    TQApi::resetAddresses();
    ShareVale::distroyInstance();
    ns::UserDefaults::resetStandardUserDefaults();
  }

  std::shared_ptr<TQLoginVC> openLogin() {
    TavikSDK::loadLoginViewResultSuccess([](auto&&...) {}, [](auto&&...) {});
    ui.advance(1);  // dimming and slide-in
    auto open = TQLoginVC::openControllers();
    return open.empty() ? nullptr : open.back();
  }
  // The link of that title on the panel in view.
  static ui::View::Ptr link(const ui::View::Ptr& root, const std::string& title) {
    if (auto b = std::dynamic_pointer_cast<ui::Button>(root); b && b->currentTitle() == title)
      return b;
    for (const auto& sub : root->subviews())
      if (auto found = link(sub, title)) return found;
    return nullptr;
  }

  kittest::ScopedMainBundle bundle;
  testkit::FakePlatformServer server;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> game;
};

TEST_F(LoginNavigationTest, BackFromAnAgreementPageAtAnyMomentBringsTheCardBack) {
  struct Case {
    const char* link;
    double after;  // from the link's tap to the back tap, on the clock
  };
  for (const Case& c : {Case{"《隐私协议》", 0}, Case{"《隐私协议》", kDuration / 2},
                        Case{"《用户协议》", kDuration - 1e-3}, Case{"《用户协议》", kDuration}}) {
    SCOPED_TRACE(std::string(c.link) + " back after " + std::to_string(c.after) + " s");
    auto login = openLogin();
    ASSERT_TRUE(login);
    auto nav = login->navigationController();
    ASSERT_TRUE(ui.tap(link(login->phoneView(), c.link))) << ui.failureReport("login-link");
    auto page = std::dynamic_pointer_cast<TQSuWebVC>(nav->topViewController());
    ASSERT_TRUE(page);
    if (c.after > 0) ui.advance(c.after);
    if (c.after < kDuration) {
      // A touch while the page slides in is ignored; the back road itself, run at that moment
      // (its button's action), must still bring the card back.
      EXPECT_FALSE(ui.tap(page->backBtn())) << "a touch during the push";
      page->backBtn()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    } else {
      ASSERT_TRUE(ui.tap(page->backBtn())) << ui.failureReport("login-page-back");
    }
    ui.advance(1);

    EXPECT_EQ(nav->viewControllers(), (std::vector<ui::ViewControllerPtr>{login}));
    EXPECT_EQ(ui.frontWindow(), login->keyWindow);
    EXPECT_TRUE(login->isAppeared());
    EXPECT_TRUE(nav->navigationBar()->isHidden()) << "the login screen hides the bar again";
    // The card is there and takes the player's taps.
    EXPECT_TRUE(login->loginView->window() == login->keyWindow)
        << ui.failureReport("login-after-back");
    EXPECT_TRUE(ui.tapText("账号登录")) << ui.failureReport("login-tabs");
    EXPECT_EQ(login->nowBtn.lock()->currentTitle(), "账号登录");

    login->goBackToPreviousWindow();
    ui.advance(1);
    EXPECT_EQ(ui.frontWindow(), game);
  }
}

}  // namespace
