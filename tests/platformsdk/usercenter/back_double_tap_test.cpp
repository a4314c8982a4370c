// A quick second tap on a bar's back item: while the navigation controller moves back, its bar
// already shows the screen below with its own back item, and a touch there is ignored, as on the
// platform; once the transition has ended a tap goes back again. On the platform's own bar and on
// the user centre's bookings (预约 → 我的预约, whose back items are its own buttons).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/uikit/NavigationController.h"
#include "platformsdk/usercenter/TQSuOrderVC.h"
#include "user_centre_window_fixture.h"

namespace {

class BackDoubleTapTest : public uctest::UserCentreWindowTest {
 public:
  // Three screens on the platform's navigation controller in the game window.
  std::shared_ptr<ui::NavigationController> platformStack() {
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    for (const char* title : {"第二页", "第三页"}) {
      auto screen = std::make_shared<ui::ViewController>();
      screen->navigationItem()->setTitle(title);
      nav->pushViewController(screen, false);
    }
    game->setRootViewController(nav);
    flow();
    return nav;
  }

  // The user centre's home, its bookings and the account's bookings.
  std::shared_ptr<ui::NavigationController> bookings() {
    if (!open()) return nullptr;
    auto nav = tab(0);
    auto opener = std::make_shared<ui::Button>();
    opener->setTag(13);
    home()->goToOtherVC(*opener);
    ui.advance(1);
    flow();
    auto order = std::dynamic_pointer_cast<TQSuOrderVC>(nav->topViewController());
    if (!order) return nullptr;
    order->goToMyOrderVc();
    ui.advance(1);
    flow();
    return nav;
  }
};

// The back item of the screen on top: the bar's back button, or the screen's own left item.
ui::View::Ptr backItem(ui::NavigationController& nav) {
  if (auto left = nav.topViewController()->navigationItem()->leftBarButtonItem()) return left->customView();
  return nav.navigationBar()->backButton();
}

TEST_F(BackDoubleTapTest, ASecondBackDuringTheTransitionPopsNothing) {
  struct Stack {
    const char* name;
    std::function<std::shared_ptr<ui::NavigationController>(BackDoubleTapTest&)> open;
  };
  struct Moment {
    const char* name;
    double second;  // when the second tap comes, after the first
    bool taken;
  };
  const Stack stacks[] = {{"the platform's bar", &BackDoubleTapTest::platformStack},
                          {"the user centre's bookings", &BackDoubleTapTest::bookings}};
  const Moment moments[] = {{"0.15 s", 0.15, false},
                            {"just after the transition", ui::ViewController::kTransitionDuration + 0.01, true}};
  for (const auto& stack : stacks) {
    for (const auto& moment : moments) {
      SCOPED_TRACE(std::string(stack.name) + ", second tap at " + moment.name);
      auto nav = stack.open(*this);
      ASSERT_TRUE(nav);
      ASSERT_EQ(nav->viewControllers().size(), 3u) << ui.describe();
      auto root = nav->viewControllers().front();
      auto middle = nav->viewControllers()[1];

      ASSERT_TRUE(ui.tap(backItem(*nav))) << ui.describe();
      ASSERT_EQ(nav->topViewController(), middle);
      ui.advance(moment.second);
      auto second = backItem(*nav);
      ASSERT_TRUE(second) << "the screen below shows its back item at once";
      EXPECT_EQ(ui.tap(second), moment.taken);
      ui.advance(1);
      flow();
      EXPECT_EQ(nav->topViewController(), moment.taken ? root : middle) << ui.describe();
      EXPECT_FALSE(nav->isTransitioning());

      if (auto b = KPTHelperBtn::shared(); b->keyWindow) b->destoryWindow();
      ui.advance(1);
      KPTHelperBtn::show();
      game->setRootViewController(nullptr);
      flow();
    }
  }
}

}  // namespace
