/*
 * Checks toast messages, the choice of the window they land on, the base screen's title and back
 * items, and two navigation controllers, by building real view trees and stepping them with the UI
 * driver. A toast given no parent goes to the window that the top-window lookup returns, so the
 * window tests also explain where toasts appear. Navigation tests put the controller in a shown
 * window and settle before they inspect it, because titles and bar items are made as screens load
 * or appear. Appearances, the window list and the once-only gesture override outlive a single
 * test, so they are reset where they matter.
 */
#include <gtest/gtest.h>

#include "kit_helpers.h"
#include "platform/uikit/Appearance.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextDrawing.h"
#include "platform/uikit/TextField.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/uikit/KPTWindowManager.h"
#include "platformsdk/uikit/TQBaseNav.h"
#include "platformsdk/uikit/TQBaseVC.h"
#include "platformsdk/uikit/TQNavigationController.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"

namespace {

class ScreensTest : public ::testing::Test {
 protected:
  // The checkout navigation sets a process-wide appearance.
  ScreensTest() { ui::resetAppearancesForTesting(); }
  // Resetting on both sides means a test neither inherits styles set elsewhere nor leaves its own
  // behind for later suites.
  ~ScreensTest() override { ui::resetAppearancesForTesting(); }
  kittest::ScopedMainBundle bundle;
  testkit::UiDriver ui;
};

// ---- toast ----

std::shared_ptr<ui::View> toastBox(const ui::ViewPtr& parent) {
  // Takes the last subview, the front-most one, to be the toast, so the parent should not gain
  // other views after the message is shown. An empty parent gives null.
  return parent->subviews().empty() ? nullptr : parent->subviews().back();
}

TEST_F(ScreensTest, ToastLaysOutBelowTheCentreAndGoesAfterItsFade) {
  auto window = ui.showWindow();
  auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {375, 667}});
  window->addSubview(parent);

  KPTMessage::showMessage(std::string("已复制"), parent);
  auto box = toastBox(parent);
  ASSERT_TRUE(box);
  ASSERT_EQ(box->subviews().size(), 1u);
  auto label = std::dynamic_pointer_cast<ui::Label>(box->subviews().front());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "已复制");
  EXPECT_EQ(label->numberOfLines(), 1);
  EXPECT_NEAR(label->frame().origin.x, 10, 1e-9);
  EXPECT_NEAR(label->frame().origin.y, 10, 1e-9);
  cg::Size l = label->frame().size;
  EXPECT_EQ(l.height, ui::ceilToPixel(ui::Font::boldSystemFontOfSize(16).lineHeight()));
  // The label has a margin of 10 on each side, so the box is 20 larger both ways. It is centred
  // across, and the free height is split two to one above and below: with a label 20 high, the top
  // would be at (667 - 20 - 20) / 3 * 2 = 418.
  EXPECT_EQ(box->frame(), (cg::Rect{{(375 - l.width - 20) * 0.5, (667 - l.height - 20) / 3 * 2},
                                    {l.width + 20, l.height + 20}}));
  EXPECT_EQ(box->backgroundColor(), ui::Color::blackColor());
  EXPECT_EQ(box->layer()->cornerRadius, 5);

  // Fades from 0.3 s for 2 s; removed at the end, not before.
  ui.advance(2.29);
  EXPECT_EQ(box->superview(), parent);
  // Brings the total to 2.31 s, just past the end of the fade at 0.3 + 2 = 2.3 s.
  ui.advance(0.02);
  EXPECT_EQ(box->superview(), nullptr);
  EXPECT_TRUE(parent->subviews().empty());
}

// Two messages in quick succession in one window, the first on a screen's view and the second on
// the window, or the other way round: the second takes the first's place instead of being drawn
// over or under it, and the first's fade does not take it away.
TEST_F(ScreensTest, ANewToastTakesThePlaceOfOneStillShowing) {
  for (bool windowFirst : {false, true}) {
    SCOPED_TRACE(windowFirst ? "window, then a screen's view" : "a screen's view, then the window");
    auto window = ui.showWindow();
    auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {375, 667}});
    window->addSubview(parent);
    // The two branches have different pointer types, so one is converted explicitly to give the
    // conditional a common type.
    const ui::ViewPtr first = windowFirst ? ui::ViewPtr(window) : parent;
    const ui::ViewPtr second = windowFirst ? parent : ui::ViewPtr(window);
    KPTMessage::showMessage(std::string("请输入姓名"), first);
    // The first toast would end at 2.3 s and the second, shown at 1.0 s, at 3.3 s. The checks at
    // 2.5 s and 3.5 s therefore fall between the two ends and after both.
    ui.advance(1.0);
    KPTMessage::showMessage(std::string("服务器错误"), second);
    EXPECT_FALSE(ui.findByText("请输入姓名"));
    ASSERT_TRUE(ui.findByText("服务器错误"));
    ui.advance(1.5);  // past the first toast's end, within the second's
    EXPECT_TRUE(ui.findByText("服务器错误"));
    ui.advance(1.0);
    EXPECT_FALSE(ui.findByText("服务器错误"));
    // Takes this round's window off the screen, so that the next round's text searches and toasts
    // do not meet it.
    window->setHidden(true);
  }
}

TEST_F(ScreensTest, LongToastWrapsAtTheParentWidthLessForty) {
  // The parent is in no window, and the toast is still laid out in it.
  auto parent = std::make_shared<ui::View>(cg::Rect{{0, 0}, {200, 400}});
  KPTMessage::showMessage(std::string("这是一条非常非常长的提示消息，一行放不下"), parent);
  auto box = toastBox(parent);
  ASSERT_TRUE(box);
  auto label = std::dynamic_pointer_cast<ui::Label>(box->subviews().front());
  // This is the cap on lines, not the number in use. A message that fits on one line had a cap of
  // 1.
  EXPECT_EQ(label->numberOfLines(), 6);
  // The limit is the parent's width less forty: 200 - 40 = 160.
  EXPECT_LE(label->frame().size.width, 160);
  // More than two line heights shows that the text really wrapped and was not merely allowed to.
  EXPECT_GT(label->frame().size.height, 2 * ui::Font::boldSystemFontOfSize(16).lineHeight());
  EXPECT_EQ(box->frame().size.width, label->frame().size.width + 20);
}

// A toast on the top window, on phones of several shapes: the audit finds nothing, and a message
// of a few lines shows whole; one past the line cap ends in an ellipsis inside the safe area.
TEST_F(ScreensTest, ToastFitsItsTextOnEveryScreen) {
  struct Device {
    const char* name;
    cg::Size size;
    cg::EdgeInsets safe;  // top, left, bottom, right
  } devices[] = {
      {"small", {320, 568}, {20, 0, 0, 0}},
      {"notched", {375, 812}, {44, 0, 34, 0}},
      {"landscape", {812, 375}, {0, 44, 21, 44}},
  };
  std::string endless;
  // Long enough to go past the line cap on every device in the table, including the widest.
  for (int i = 0; i < 30; ++i) endless += "服务器返回的数据无法读取，请稍后再试。";
  struct Message {
    const char* name;
    std::string text;
    bool whole;  // every character shows
  } messages[] = {
      {"empty", "", true},
      {"short", "已复制", true},
      {"long Chinese", "未能读取该数据，因为它的格式不正确。请检查网络连接后重新登录，或稍后再试。",
       true},
      {"long mixed",
       "支付失败：Request failed: internal server error (500)，请联系客服 QQ 800-123-4567 "
       "或稍后再试。",
       true},
      {"two short lines", "支付失败\n请稍后再试", true},
      {"endless", endless, false},
  };
  for (const auto& device : devices) {
    for (const auto& message : messages) {
      SCOPED_TRACE(std::string(device.name) + ", " + message.name);
      auto screen = ui::Screen::mainScreen();
      // Size and safe area are set before the window is made, so the window and the toast are laid
      // out for this device and not for the previous one.
      screen->setBounds({{0, 0}, device.size});
      screen->setSafeAreaInsets(device.safe);
      auto window = ui.showWindow();
      window->setBackgroundColor(ui::Color::whiteColor());
      // No parent is given, so the toast also depends on the new window being the top one. The
      // window of each earlier round has been hidden for that reason.
      KPTMessage::showMessage(message.text);
      ui.settle();
      auto findings = testkit::LayoutAudit::check("toast");
      EXPECT_TRUE(findings.empty()) << testkit::LayoutAudit::report(findings);
      if (message.text.empty()) {
        EXPECT_TRUE(window->subviews().empty());
      } else if (auto label = std::dynamic_pointer_cast<ui::Label>(ui.findByText(message.text))) {
        // Measures the text as the label would draw it, because a label can hold the full string
        // and still show only part of it. Both flags must be set for the endless message and clear
        // for the others.
        const ui::TextDrawing drawn = ui::TextDrawing::of(*label);
        EXPECT_EQ(drawn.cut, !message.whole);
        EXPECT_EQ(drawn.truncated, !message.whole);
      } else {
        // Records the failure without leaving the test, so the window below is still hidden and
        // the remaining combinations run.
        ADD_FAILURE() << "no toast\n" << ui.describe();
      }
      window->setHidden(true);
    }
  }
}

TEST_F(ScreensTest, ToastWithoutMessageOrParentShowsNothing) {
  auto window = ui.showWindow();
  KPTMessage::showMessage(std::nullopt, window);
  KPTMessage::showMessage(std::string(""), window);  // servers often reply with an empty message
  // An explicit null parent shows nothing, whereas leaving the argument out, as below, selects the
  // top window.
  KPTMessage::showMessage(std::string("x"), nullptr);
  EXPECT_TRUE(window->subviews().empty());
  KPTMessage::showMessage(std::string("on the top window"));
  EXPECT_TRUE(ui.findByText("on the top window"));
  // Empty text is measured as the one character 无, and a last argument of 0 counts as 13, so both
  // calls give the same width.
  EXPECT_EQ(KPTMessage::getWidthWithText("", 0, 0), KPTMessage::getWidthWithText("无", 0, 13));
}

// ---- top window ----

TEST_F(ScreensTest, TopWindowIsTheFrontMostVisibleOpaqueFullScreenWindow) {
  // Describes one window of a case. The flags vary independently, so each rule of the lookup can
  // be broken by itself.
  struct Win {
    ui::WindowLevel level;
    bool fullScreen, visible, opaque, key;
  };
  // One level above the status bar, so such a window is in front of normal ones whatever the order
  // in which they were shown.
  constexpr ui::WindowLevel platform = ui::WindowLevelStatusBar + 1;
  struct Case {
    // The lookup prefers a qualifying window over the key window. The key window is only the
    // fallback, returned even when it is small, and with no windows the result is null.
    const char* name;
    std::vector<Win> windows;  // in the order shown
    int expected;              // index into windows, -1 for none
  } cases[] = {
      {"only the game window", {{0, true, true, true, true}}, 0},
      {"a platform window in front of the key game window",
       {{0, true, true, true, true}, {platform, true, true, true, false}},
       1},
      {"the login window, normal level, shown later and not key",
       {{0, true, true, true, true}, {0, true, true, true, false}},
       1},
      {"a hidden window in front",
       {{0, true, true, true, true}, {platform, true, false, true, false}},
       0},
      {"a transparent window in front",
       {{0, true, true, true, true}, {platform, true, true, false, false}},
       0},
      {"a small key window in front",
       {{0, true, true, true, false}, {0, false, true, true, true}},
       0},
      {"none qualifies: the key window", {{0, false, true, true, true}}, 0},
      {"no window at all", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the application's state, so that windows from the previous case cannot win in this
    // one.
    ui::Application::resetForTesting();
    std::vector<std::shared_ptr<ui::Window>> windows;
    for (const auto& w : c.windows) {
      // A window built without a frame fills the screen. The other kind, 100 by 100, fails the
      // full-screen condition.
      auto window = w.fullScreen ? std::make_shared<ui::Window>()
                                 : std::make_shared<ui::Window>(cg::RectMake(0, 0, 100, 100));
      window->setWindowLevel(w.level);
      window->setOpaque(w.opaque);
      window->setHidden(false);
      if (w.key) window->makeKeyWindow();
      // A hidden window is first shown, and made key if asked, and only then hidden, so it has
      // been through the same steps as a visible one and differs only in being hidden.
      if (!w.visible) window->setHidden(true);
      // The vector keeps the windows alive until the lookup has been compared and they are hidden
      // again.
      windows.push_back(window);
    }
    auto expected = c.expected < 0 ? nullptr : windows[static_cast<std::size_t>(c.expected)];
    EXPECT_EQ(KPTWindowManager::topWindow(), expected);
    for (auto& w : windows) w->setHidden(true);
  }
}

TEST_F(ScreensTest, ToastFromAPlatformWindowLandsOnIt) {
  auto game = ui.showWindow();  // the key window
  // A platform window: shown over the game at status-bar level plus one, never made key.
  auto platformWindow = std::make_shared<ui::Window>();
  platformWindow->setWindowLevel(ui::WindowLevelStatusBar + 1);
  platformWindow->setBackgroundColor(ui::Color::whiteColor());
  platformWindow->setHidden(false);
  // Checks the premise: the game window is still key, so a toast that simply followed the key
  // window would land on the wrong one.
  ASSERT_TRUE(game->isKeyWindow());

  KPTMessage::showMessage(std::string("复制成功"));
  auto label = ui.findByText("复制成功");
  ASSERT_TRUE(label) << ui.describe();
  EXPECT_EQ(label->window(), platformWindow);
  EXPECT_TRUE(game->subviews().empty());

  // With a keyboard up, the keyboard's window is in front but never the top window.
  auto field = std::make_shared<ui::TextField>(cg::RectMake(0, 0, 100, 30));
  platformWindow->addSubview(field);
  // Becoming first responder is what brings the keyboard up. It is asserted, since without a
  // keyboard the next check would prove nothing.
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_EQ(KPTWindowManager::topWindow(), platformWindow);
  field->resignFirstResponder();
  platformWindow->setHidden(true);
}

// ---- base controller ----

class Screen : public TQBaseVC {
 public:
  std::string className() const override { return "KitScreen"; }
  // Landscape only, and no rotation below, so that the checkout navigation test can recognise
  // these answers as coming from the top screen.
  unsigned supportedInterfaceOrientations() const override {
    return ui::InterfaceOrientationMaskLandscape;
  }
  bool shouldAutorotate() const override { return false; }
};

// A screen titled before it is pushed (the WeChat page, say) shows that title from its first
// appearance; each appearance makes a new label.
TEST_F(ScreensTest, TitleSetBeforeTheFirstAppearanceShowsFromIt) {
  auto screen = std::make_shared<Screen>();
  auto nav = std::make_shared<TQNavigationController>(screen);
  // Loads the view without an appearance, which is the situation of a screen that is titled before
  // it is pushed.
  screen->loadViewIfNeeded();
  screen->setTitle("登录");
  // The text is kept until the screen appears: there is no title view yet, and the controller's
  // own title stays empty.
  EXPECT_EQ(screen->navigationItem()->titleView(), nullptr);
  EXPECT_EQ(screen->title(), "");

  ui.showWindow()->setRootViewController(nav);
  ui.settle();
  auto first = screen->titlelable();
  ASSERT_TRUE(first);
  EXPECT_EQ(screen->navigationItem()->titleView(), first);
  EXPECT_EQ(first->text(), "登录");
  EXPECT_EQ(first->frame().size, (cg::Size{95, 30}));  // centred in the bar
  // Once the screen has appeared, a new title changes the text of the existing label instead of
  // making another.
  screen->setTitle("注册");
  EXPECT_EQ(screen->navigationItem()->titleView(), first);
  EXPECT_EQ(first->text(), "注册");

  // A custom title view is not replaced by an earlier plain title on the next appearance.
  screen->SetBarTitleViewWithTitle("充值中心", nullptr);
  auto custom = screen->navigationItem()->titleView();
  // Stands in for a second appearance. It makes a new label, as the last check shows, yet the
  // custom view stays in the bar.
  screen->viewWillAppear(false);
  EXPECT_EQ(screen->navigationItem()->titleView(), custom);
  EXPECT_NE(screen->titlelable(), first);
}

TEST_F(ScreensTest, BackItemPopsADeeperStack) {
  auto root = std::make_shared<Screen>();
  auto second = std::make_shared<Screen>();
  auto nav = std::make_shared<TQNavigationController>(root);
  ui.showWindow()->setRootViewController(nav);
  ui.settle();
  nav->pushViewController(second, true);
  // Lets the push finish, so that the later pop does not start in the middle of a transition.
  ui.advance(1);

  // With an icon the title view holds two subviews, the second being the icon. Its tag is what the
  // search in the bar below relies on.
  second->SetBarTitleViewWithTitle("收银台",
                                   ui::Image::imageWithColor(ui::Color::redColor(), {20, 20}));
  ui.settle();
  auto titleView = second->navigationItem()->titleView();
  ASSERT_TRUE(titleView);
  EXPECT_EQ(titleView->tag(), TQBaseVC::kBarTitleViewTag);
  ASSERT_EQ(titleView->subviews().size(), 2u);
  EXPECT_EQ(titleView->subviews()[1]->center().y, 15);  // the icon on the label's centre line

  // The pushed screen's view loads during the push, so its own back item replaces the
  // navigation controller's button.
  auto item = second->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(item && item->customView());
  ASSERT_EQ(item->customView()->subviews().size(), 1u);

  // With two screens on the stack this pops. With a single one the same back button dismisses the
  // whole stack, as the next test shows.
  second->popAction();
  ui.advance(1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // The search by tag makes sure the popped screen's custom title does not linger in the shared
  // bar.
  EXPECT_FALSE(nav->navigationBar()->viewWithTag(TQBaseVC::kBarTitleViewTag));
  auto hidden = second->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(hidden && hidden->customView());
  EXPECT_TRUE(hidden->customView()->subviews().empty());  // the back button is gone
}

TEST_F(ScreensTest, BackItemDismissesASingleScreenStack) {
  auto game = std::make_shared<ui::ViewController>();
  ui.showWindow()->setRootViewController(game);
  auto screen = std::make_shared<Screen>();
  auto nav = std::make_shared<TQNavigationController>(screen);
  // The navigation controller is presented and holds one screen, so there is nothing to pop and
  // going back has to close the presentation.
  game->presentViewController(nav, false, nullptr);
  ui.settle();

  // The base controller's own back item: a button in a 70-point container.
  auto container = screen->navigationItem()->leftBarButtonItem()->customView();
  ASSERT_TRUE(container);
  EXPECT_EQ(container->frame().size, (cg::Size{70, 30}));
  auto button = std::dynamic_pointer_cast<ui::Button>(container->subviews().at(0));
  ASSERT_TRUE(button && button->currentImage());
  EXPECT_EQ(button->currentImage()->name(), "TQSDK.bundle/TQ_nav_back");

  // A tap through the driver rather than a direct call, so the button must be reachable on screen
  // as well as wired to its action.
  ASSERT_TRUE(ui.tap(button));
  ui.advance(1);
  EXPECT_EQ(game->presentedViewController(), nullptr);
}

TEST_F(ScreensTest, ReturnKeyAndTapOutsideCloseTheKeyboard) {
  auto screen = std::make_shared<Screen>();
  ui.showWindow()->setRootViewController(std::make_shared<TQNavigationController>(screen));
  ui.settle();
  auto field = std::make_shared<ui::TextField>(cg::Rect{{20, 200}, {200, 40}});
  // The screen itself is the field's delegate, so it is the one that handles the return key.
  field->setDelegate(screen);
  screen->view()->addSubview(field);

  ASSERT_TRUE(ui.typeInto(field, "ab"));
  // The newline is refused: insertion returns false, the text stays "ab", and editing ends.
  EXPECT_FALSE(field->insertText("\n"));
  EXPECT_EQ(field->text(), "ab");
  EXPECT_FALSE(field->isEditing());

  ASSERT_TRUE(ui.tap(field));
  EXPECT_TRUE(field->isEditing());
  // The field spans x from 20 to 220, so a point at x = 300 lies outside it at any height.
  ui.tapAt({300, 400});
  EXPECT_FALSE(field->isEditing()) << ui.describe();
}

// ---- navigation controllers ----

TEST_F(ScreensTest, NavigationControllerAlwaysAnimatesAndGivesBackButtons) {
  auto root = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<TQNavigationController>(root);
  ui.showWindow()->setRootViewController(nav);
  ui.settle();
  EXPECT_EQ(nav->navigationBar()->shadowImage->fillColor(),
            XTExtention::colorWithHexString("#f0f0f0"));
  EXPECT_EQ(nav->navigationBar()->barTintColor, ui::Color::whiteColor());
  // The root screen gets neither a back button nor the flag that hides the bottom bar, because
  // there is nothing to go back to. Both apply from the first pushed screen on.
  EXPECT_FALSE(root->navigationItem()->leftBarButtonItem());
  EXPECT_FALSE(root->hidesBottomBarWhenPushed);

  auto pushed = std::make_shared<ui::ViewController>();
  nav->pushViewController(pushed, false);
  EXPECT_TRUE(nav->isTransitioning());  // animated although asked not to be
  EXPECT_TRUE(pushed->hidesBottomBarWhenPushed);
  ui.advance(1);
  EXPECT_TRUE(pushed->isAppeared());

  auto back = std::dynamic_pointer_cast<ui::Button>(
      pushed->navigationItem()->leftBarButtonItem()->customView());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frame().size, (cg::Size{25, 25}));
  // Sends the control event directly, which tests the action without depending on where the button
  // is drawn.
  back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  // Going back is animated as well, so the stack is checked only after the transition has had a
  // second to finish.
  EXPECT_TRUE(nav->isTransitioning());
  ui.advance(1);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(ScreensTest, CheckoutNavigationDefersToItsTopScreen) {
  auto screen = std::make_shared<Screen>();
  auto nav = std::make_shared<TQBaseNav>(screen);
  ui.showWindow()->setRootViewController(nav);
  ui.settle();
  EXPECT_EQ(nav->supportedInterfaceOrientations(),
            static_cast<unsigned>(ui::InterfaceOrientationMaskLandscape));
  EXPECT_FALSE(nav->shouldAutorotate());
  EXPECT_EQ(nav->navigationBar()->barTintColor, ui::Color::whiteColor());

  // A free-standing recogniser attached to no view. The three answers below change with the depth
  // of the stack and the running transition, not with this object.
  ui::PanGestureRecognizer pan;
  EXPECT_EQ(nav->gestureRecognizerShouldBegin(pan), false);  // the root screen cannot go back
  nav->pushViewController(std::make_shared<ui::ViewController>(), true);
  EXPECT_EQ(nav->gestureRecognizerShouldBegin(pan), false);  // mid-transition
  ui.advance(1);
  EXPECT_EQ(nav->gestureRecognizerShouldBegin(pan), true);
  // The new top screen is a plain controller with the default mask, so the answer changed together
  // with the stack.
  EXPECT_EQ(nav->supportedInterfaceOrientations(),
            static_cast<unsigned>(ui::InterfaceOrientationMaskAllButUpsideDown));
}

TEST_F(ScreensTest, OverriddenGestureSwipesBackFromAnywhereOncePerProcess) {
  // The override takes effect once per process, so an earlier test could already have used it up.
  // It is reset here and again at the end for whichever test comes next.
  TQBaseNav::resetOverrideGestureForTesting();
  auto root = std::make_shared<ui::ViewController>();
  auto nav = std::make_shared<TQBaseNav>(root);
  ui.showWindow()->setRootViewController(nav);
  ui.settle();
  nav->overrideGesture();
  ASSERT_TRUE(nav->fullScreenPopGesture());
  // The system's edge gesture is turned off when the full-screen one takes over, so the two do not
  // compete for the same swipe.
  EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());

  // On the root screen the controller refuses the gesture.
  ui.drag(nav->view(), {250, 0});
  EXPECT_EQ(nav->topViewController(), root);

  auto second = std::make_shared<ui::ViewController>();
  nav->pushViewController(second, true);
  ui.advance(1);
  ui.drag(second->view(), {60, 0});  // too short: stays
  EXPECT_EQ(nav->topViewController(), second);
  ui.drag(second->view(), {250, 10});  // from the middle of the screen, not the edge
  ui.advance(1);
  EXPECT_EQ(nav->topViewController(), root);

  // A second checkout navigation keeps the system gesture: the override ran once.
  auto other = std::make_shared<TQBaseNav>(std::make_shared<ui::ViewController>());
  // Loads the view before the override is requested, as had already happened for the first
  // controller when it was shown.
  other->view();
  other->overrideGesture();
  EXPECT_FALSE(other->fullScreenPopGesture());
  EXPECT_TRUE(other->interactivePopGestureRecognizer()->isEnabled());
  TQBaseNav::resetOverrideGestureForTesting();
}

TEST_F(ScreensTest, CheckoutNavigationMakesEveryBarItemTitleBlack) {
  auto plainScreen = std::make_shared<ui::ViewController>();
  plainScreen->navigationItem()->setRightBarButtonItem(
      std::make_shared<ui::BarButtonItem>("完成", ui::BarButtonItemStyle::Plain, nullptr, nullptr));
  auto own =
      std::make_shared<ui::BarButtonItem>("取消", ui::BarButtonItemStyle::Plain, nullptr, nullptr);
  // This item carries its own colour, so it can show whether the shared style overrides or yields.
  own->setTitleTextAttributes({{ui::ForegroundColorAttributeName, ui::Color::redColor()}},
                              ui::ControlStateNormal);
  plainScreen->navigationItem()->setLeftBarButtonItem(own);
  // Searches the views on screen for a button by its normal title and returns the colour actually
  // in effect. The result is empty if no such button exists.
  auto titleColour = [this](const std::string& title) {
    auto button = std::dynamic_pointer_cast<ui::Button>(ui.findFirst([&](const ui::View& v) {
      const auto* b = dynamic_cast<const ui::Button*>(&v);
      return b && b->titleForState(ui::ControlStateNormal) == title;
    }));
    return button ? button->titleColorForState(ui::ControlStateNormal) : std::nullopt;
  };

  // A plain navigation controller, so whatever changes its items later must come from the shared
  // appearance and not from its own class.
  ui.showWindow()->setRootViewController(std::make_shared<ui::NavigationController>(plainScreen));
  ui.settle();
  EXPECT_NE(titleColour("完成"), ui::Color::blackColor());  // the system's own tint

  // A checkout navigation set up anywhere reaches the items of every other bar shown after it.
  auto checkout = std::make_shared<TQBaseNav>(std::make_shared<Screen>());
  // Loading the view is enough to set the appearance; this controller is never put on screen.
  checkout->view();
  // The item is replaced by an identical new one, so that its button is built after the appearance
  // was set.
  plainScreen->navigationItem()->setRightBarButtonItem(
      std::make_shared<ui::BarButtonItem>("完成", ui::BarButtonItemStyle::Plain, nullptr, nullptr));
  ui.settle();
  EXPECT_EQ(titleColour("完成"), ui::Color::blackColor());
  EXPECT_EQ(titleColour("取消"), ui::Color::redColor());  // an item's own attributes stand
}

}  // namespace
