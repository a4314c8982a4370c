// The payment SDK's dialogs, loading overlays, progress line, toolbar and view tools, driven
// through the headless view layer on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <vector>

#include "PayFixture.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/ui/APayAlertView.h"
#include "paylane/pay/ui/APayAutoRotateView.h"
#include "paylane/pay/ui/APayH5WapViewToolbar.h"
#include "paylane/pay/ui/APayLoadView.h"
#include "paylane/pay/ui/MMPTools.h"
#include "paylane/pay/ui/MQPWebProgress.h"
#include "paylane/pay/ui/UIKit+APEX.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "testing/UiDriver.h"

namespace {

// Keeps the clicked indices in order, so a test can tell a missing call from a repeated one.
class Recorder : public APayAlertViewDelegate {
 public:
  std::vector<long> clicks;
  void alertViewClickedButtonAtIndex(APayAlertView&, long index) override { clicks.push_back(index); }
};

class PayViewsTest : public paytest::PayTest {
 protected:
  PayViewsTest() { window = ui_.showWindow(); }
  // Dismissing the overlay is posted to a later turn, so settle() must follow it. The window
  // lookup and the screen overrides are shared state that would otherwise reach the next test.
  ~PayViewsTest() override {
    APayLoadView::dismissLoading();
    APEX::setTargetWindowLookup(nullptr);
    ui_.settle();
    ui::Screen::mainScreen()->resetOverrides();
  }
  // Looks at direct subviews only, and matches classes derived from T as well.
  template <typename T>
  std::vector<ui::View::Ptr> subviewsOf(const ui::View::Ptr& view) {
    std::vector<ui::View::Ptr> out;
    for (const auto& v : view->subviews()) {
      if (std::dynamic_pointer_cast<T>(v)) out.push_back(v);
    }
    return out;
  }
  testkit::UiDriver ui_;
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
};

// ---- Tools ----

TEST(MMPToolsTest, HexColours) {
  // Each pair of digits is one channel over 255: 10 is 16, 8e is 142 and e9 is 233. Alpha is 1.
  auto c = MMPTools::colorWithHexStr(ns::Value("#108ee9"));
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->red, 16 / 255.0);
  EXPECT_DOUBLE_EQ(c->green, 142 / 255.0);
  EXPECT_DOUBLE_EQ(c->blue, 233 / 255.0);
  EXPECT_DOUBLE_EQ(c->alpha, 1);
  auto upper = MMPTools::colorWithHexStr(ns::Value("X108EE9"));  // the first character is not read
  ASSERT_TRUE(upper);
  EXPECT_DOUBLE_EQ(upper->blue, 233 / 255.0);
  // The string must have exactly seven characters, so six without the leading one and eight are
  // both refused, as are the empty string, a number and nil.
  for (const ns::Value& bad : {ns::Value("108ee9"), ns::Value("#108ee9a"), ns::Value(""), ns::Value(7), ns::Value()}) {
    EXPECT_FALSE(MMPTools::colorWithHexStr(bad)) << bad.stringValue();
  }
  // Reading stops at the first character that is not a hex digit, and the result is divided by
  // 255: ff gives 255/255, 1g gives 1/255 and zz has no digits, so 0.
  EXPECT_DOUBLE_EQ(MMPTools::floatWithHexStr("ff"), 1.0);
  EXPECT_DOUBLE_EQ(MMPTools::floatWithHexStr("1g"), 1 / 255.0);
  EXPECT_DOUBLE_EQ(MMPTools::floatWithHexStr("zz"), 0);
}

TEST(MMPToolsTest, JsonAndEscaping) {
  EXPECT_TRUE(MMPTools::dictFromStr(ns::Value("")).isNil());
  EXPECT_TRUE(MMPTools::dictFromStr(ns::Value("{oops")).isNil());
  EXPECT_TRUE(MMPTools::dictFromData(ns::Value("{}")).isNil());  // text is not data
  ns::Value dict = MMPTools::dictFromStr(ns::Value(R"({"a":[1,"b"]})"));
  ASSERT_TRUE(dict.isDictionary());
  // An array is refused even though it could be written as JSON, since the function takes
  // dictionaries.
  EXPECT_TRUE(MMPTools::dataFromDict(ns::Value(ns::Array{})).isNil());
  ns::Value data = MMPTools::dataFromDict(dict);
  ASSERT_TRUE(data.isData());
  EXPECT_EQ(MMPTools::dictFromData(data), dict);
  // Letters and the marks - . _ ~ pass unchanged, the rest becomes percent escapes. Escaping works
  // on UTF-8 bytes, so é turns into two of them, C3 and A9.
  EXPECT_EQ(MMPTools::urlEncode("a b-._~!*'();:@&=+$,/?%#[]é"),
            "a%20b-._~%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%C3%A9");
}

TEST_F(PayViewsTest, ScreenRectAndKeyWindow) {
  // Landscape bounds with a fractional side: the result puts the shorter side first, as in
  // portrait, and drops the fraction, giving 375 by 812.
  ui::Screen::mainScreen()->setBounds({{0, 0}, {812.5, 375}});
  cg::Rect r = MMPTools::screenRect();
  EXPECT_EQ(r.size.width, 375);
  EXPECT_EQ(r.size.height, 812);
  ui::Screen::mainScreen()->resetOverrides();
  EXPECT_EQ(MMPTools::keyWindow(), window);

  // A smaller first window is passed over for the key window.
  window->setFrame({{0, 0}, {100, 100}});
  auto other = ui_.showWindow(true);
  EXPECT_EQ(MMPTools::keyWindow(), other);

  // A full-screen window above the key one (a checkout over the game) is where the user looks; a
  // hidden one, or one at the alert level or above (the keyboard's), is not.
  auto checkout = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  // One above the status bar level but still below the alert level, the range in which a covering
  // window is accepted.
  checkout->setWindowLevel(ui::WindowLevelStatusBar + 1);
  checkout->setHidden(false);
  auto keyboard = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  keyboard->setWindowLevel(ui::WindowLevelAlert);
  keyboard->setHidden(false);
  EXPECT_EQ(MMPTools::keyWindow(), checkout);
  checkout->setHidden(true);
  EXPECT_EQ(MMPTools::keyWindow(), other);
}

// ---- Dialog ----

TEST_F(PayViewsTest, DialogButtonsIndicesAndDelegate) {
  auto alert = APayAlertView::create("提示", "需要下载钱包", delegate, std::optional<std::string>("取消"),
                                               std::vector<std::string>{"确定", "下载"});
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  EXPECT_EQ(alert->totalIndex(), 3);
  EXPECT_EQ(alert->actionWithTitle(std::nullopt, 0), -1);
  alert->show();
  ui_.advance(1);
  EXPECT_EQ(ui_.alertTitle(), "提示");
  EXPECT_EQ(ui_.alertMessage(), "需要下载钱包");
  EXPECT_EQ(ui_.alertButtons(), (std::vector<std::string>{"取消", "确定", "下载"}));

  ASSERT_TRUE(ui_.answerAlert("下载"));
  ui_.settle();
  EXPECT_EQ(delegate->clicks, std::vector<long>{2});
  EXPECT_EQ(ui_.alertController(), nullptr);

  // A button ends the watch on resign-active.
  ui::Application::sharedApplication()->becomeActive();
  ui::Application::sharedApplication()->resignActive();
  ui_.settle();
  EXPECT_EQ(delegate->clicks, std::vector<long>{2});
}

// Leaving the foreground answers the dialog as if cancelled: the delegate gets 0 when there is a
// cancel button and -1 when there is none.
TEST_F(PayViewsTest, ResignActiveDismissesWithCancelIndex) {
  struct Case {
    std::optional<std::string> cancel;
    long expected;
  };
  for (const Case& c : {Case{"取消", 0}, Case{std::nullopt, -1}}) {
    delegate->clicks.clear();
    auto alert = APayAlertView::create("t", "m", delegate, c.cancel, std::vector<std::string>{"确定", "下载"});
    EXPECT_EQ(alert->cancelButtonIndex(), c.expected);
    // Returns the index of the button just added: with cancel 0 and two others at 1 and 2 it is 3,
    // without cancel 2.
    EXPECT_EQ(alert->actionWithTitle("再来", 0), c.cancel ? 3 : 2);
    alert->show();
    ui_.advance(1);
    ASSERT_NE(ui_.alertController(), nullptr);
    // Taken while the dialog is up, so that its removal from the window can still be checked after
    // the dialog has let go of it.
    auto bottom = alert->bottomContrller()->view();
    EXPECT_EQ(bottom->superview(), window);

    ui::Application::sharedApplication()->becomeActive();
    ui::Application::sharedApplication()->resignActive();
    ui_.settle();
    EXPECT_EQ(delegate->clicks, std::vector<long>{c.expected});
    EXPECT_EQ(ui_.alertController(), nullptr);
    EXPECT_EQ(bottom->superview(), nullptr);
    EXPECT_EQ(alert->alertContrller(), nullptr);
  }
}

// Three ways for a dialog to go: released while shown, dismissed in code, and released during its
// presentation. The delegate hears only of the dismissal in code.
TEST_F(PayViewsTest, ReleasingAShownDialogTakesItDownSilently) {
  auto alert = APayAlertView::create("t", "m", delegate, std::optional<std::string>("取消"),
                                               std::vector<std::string>{"确定"});
  alert->show();
  ui_.advance(1);
  auto bottom = alert->bottomContrller()->view();
  ASSERT_NE(ui_.alertController(), nullptr);
  alert.reset();
  ui_.settle();
  EXPECT_EQ(ui_.alertController(), nullptr);
  EXPECT_EQ(bottom->superview(), nullptr);
  EXPECT_TRUE(delegate->clicks.empty());

  // Dismissing in code tells the delegate, on a later turn.
  alert = APayAlertView::create("t", "m", delegate, std::nullopt, std::vector<std::string>{"确定"});
  alert->show();
  ui_.advance(1);
  alert->dismissWithClickedButtonIndex(0, true);
  // The dialog is already gone at this point while the delegate's call is still pending; settle()
  // delivers it.
  EXPECT_TRUE(delegate->clicks.empty());
  EXPECT_EQ(ui_.alertController(), nullptr);
  ui_.settle();
  EXPECT_EQ(delegate->clicks, std::vector<long>{0});
  delegate->clicks.clear();

  // Released while it slides in: it leaves when the presentation ends.
  alert = APayAlertView::create("t", "m", delegate, std::nullopt, std::vector<std::string>{"确定"});
  alert->show();
  // Settles without moving the clock, which starts the presentation but leaves its animation
  // unfinished. The advance below then completes it with the dialog already released.
  ui_.settle();
  alert.reset();
  ui_.advance(1);
  EXPECT_EQ(ui_.alertController(), nullptr);
  EXPECT_EQ(bottom->superview(), nullptr);
  ui::Application::sharedApplication()->becomeActive();
  ui::Application::sharedApplication()->resignActive();
  ui_.settle();
  EXPECT_TRUE(delegate->clicks.empty());
}

TEST_F(PayViewsTest, WithoutAlertControllersTheOlderAlertViewServes) {
  // Hides the class from the registry for this scope, so that the dialog picks the older alert
  // view instead of a controller.
  ns::ScopedClassRemoval noControllers("UIAlertController");
  auto alert = APayAlertView::create("标题", "内容", delegate, std::optional<std::string>("取消"),
                                     std::vector<std::string>{"确定"});
  ASSERT_NE(alert->alertView(), nullptr);
  EXPECT_EQ(alert->alertContrller(), nullptr);
  // The alert view numbers its own buttons, with the same indices as the other mode.
  EXPECT_EQ(alert->actionWithTitle("下载", 0), -1);
  EXPECT_EQ(alert->actionWithTitle(std::nullopt, 0), -1);
  EXPECT_EQ(alert->cancelButtonIndex(), 0);
  alert->show();
  ASSERT_EQ(ui_.alertView(), alert->alertView());
  EXPECT_EQ(ui_.alertTitle(), "标题");
  EXPECT_EQ(ui_.alertButtons(), (std::vector<std::string>{"取消", "确定", "下载"}));
  ASSERT_TRUE(ui_.answerAlert("下载"));  // settles: the delegate hears on a later turn
  EXPECT_EQ(delegate->clicks, std::vector<long>{2});
  EXPECT_EQ(ui_.alertView(), nullptr);
  delegate->clicks.clear();

  // Resigning active dismisses with the cancel index; without a cancel button (-1) it still goes.
  for (const auto& cancel : {std::optional<std::string>("取消"), std::optional<std::string>()}) {
    alert = APayAlertView::create("t", "m", delegate, cancel, std::vector<std::string>{"确定"});
    alert->show();
    ASSERT_NE(ui_.alertView(), nullptr);
    ui::Application::sharedApplication()->becomeActive();
    ui::Application::sharedApplication()->resignActive();
    ui_.settle();
    // The delegate still gets an index without a cancel button, namely -1, just as with the
    // controller.
    EXPECT_EQ(delegate->clicks, std::vector<long>{cancel ? 0 : -1});
    EXPECT_EQ(ui_.alertView(), nullptr);
    EXPECT_EQ(alert->alertView(), nullptr);
    delegate->clicks.clear();
  }

  // Released while shown: taken down without a word to the delegate.
  alert = APayAlertView::create("t", "m", delegate, std::nullopt, std::vector<std::string>{"确定"});
  alert->show();
  ASSERT_NE(ui_.alertView(), nullptr);
  alert.reset();
  ui_.settle();
  EXPECT_EQ(ui_.alertView(), nullptr);
  EXPECT_TRUE(delegate->clicks.empty());
}

// ---- Loading overlays ----

TEST_F(PayViewsTest, LoadingBoxShowsOnceAndDismisses) {
  APayLoadView::dismissLoading();  // nothing shown: nothing happens
  ui_.settle();
  APayLoadView::showLoading();
  EXPECT_TRUE(subviewsOf<APayLoadView>(window).empty());  // posted, not done inline
  // Called while the first request is still pending, the case in which a second box could slip in.
  APayLoadView::showLoading();
  ui_.settle();
  auto boxes = subviewsOf<APayLoadView>(window);
  ASSERT_EQ(boxes.size(), 1u);
  auto box = std::static_pointer_cast<APayLoadView>(boxes[0]);
  EXPECT_EQ(box->center(), window->center());
  EXPECT_EQ(box->bounds().size, (cg::Size{90, 34}));
  ASSERT_NE(box->label(), nullptr);
  EXPECT_EQ(box->label()->text(), "加载中");
  auto mask = APayLoadView::currentMaskView();
  ASSERT_EQ(mask->superview(), window);
  EXPECT_EQ(mask->frame(), window->bounds());

  // A box that lost its place (its window went away) is put back rather than held off screen.
  box->removeFromSuperview();
  mask->removeFromSuperview();
  APayLoadView::showLoading();
  ui_.settle();
  EXPECT_EQ(box->superview(), window);
  EXPECT_EQ(mask->superview(), window);
  EXPECT_EQ(subviewsOf<APayLoadView>(window).size(), 1u);

  APayLoadView::dismissLoading();
  ui_.settle();
  EXPECT_EQ(box->superview(), nullptr);
  EXPECT_EQ(mask->superview(), nullptr);
  EXPECT_EQ(APayLoadView::currentLoadView(), nullptr);

  // The stored payment type chooses the label: with "wap" it is the English text instead of the
  // Chinese one.
  ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("wap"), APPayKeys::kPaymentType);
  APayLoadView::showLoading();
  ui_.settle();
  ASSERT_NE(APayLoadView::currentLoadView(), nullptr);
  EXPECT_EQ(APayLoadView::currentLoadView()->label()->text(), "loading");
}

// Unlike the box above, which is let go on dismissal, this one stays associated with its window.
// Showing it again puts the same object back.
TEST_F(PayViewsTest, SecondOverlayReusesItsBoxPerWindow) {
  APEX::showLoading();
  APEX::showLoading();
  ui_.settle();
  auto box = APEX::loadingBoxOfWindow(window);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(subviewsOf<APayLoadView>(window).size(), 1u);
  APEX::dismissLoading();
  ui_.settle();
  EXPECT_EQ(box->superview(), nullptr);
  APEX::showLoading();
  ui_.settle();
  EXPECT_EQ(APEX::loadingBoxOfWindow(window), box);
  EXPECT_EQ(box->superview(), window);
  APEX::dismissLoading();
  ui_.settle();
}

TEST_F(PayViewsTest, CurrentWindowAndTopController) {
  auto tabs = std::make_shared<ui::TabBarController>();
  auto first = std::make_shared<ui::ViewController>();
  auto second = std::make_shared<ui::ViewController>();
  tabs->setViewControllers({first, second}, false);
  // Selects the second tab, so that an answer which just took the first child would fail.
  tabs->setSelectedIndex(1);
  window->setRootViewController(tabs);
  ui_.settle();
  EXPECT_EQ(APEX::apCurrentTopViewController(), second);

  auto root = std::make_shared<ui::ViewController>();
  window->setRootViewController(root);
  ui_.settle();
  auto modal = std::make_shared<ui::ViewController>();
  auto sheet = std::make_shared<ui::ViewController>();
  root->presentViewController(modal, false, nullptr);
  // The first presentation has to be complete before the second starts from it. The search must
  // then follow the chain from root through modal to sheet.
  ui_.settle();
  modal->presentViewController(sheet, false, nullptr);
  ui_.settle();
  EXPECT_EQ(APEX::apCurrentTopViewController(), sheet);

  auto target = ui_.showWindow(false);
  // The lookup overrides the normal choice, as target is not the key window. The lambda holds the
  // window by value and so keeps it alive until the fixture clears the lookup.
  APEX::setTargetWindowLookup([target] { return target; });
  EXPECT_EQ(APEX::apCurrentWindow(), target);
}

TEST_F(PayViewsTest, AutoRotateViewsFollowTheStatusBar) {
  auto image = ui::make<APayAutoRotateImageView>(cg::Rect{{0, 0}, {10, 10}});
  auto box = ui::make<APayAutoRotateView>(cg::Rect{{0, 0}, {10, 10}});
  window->addSubview(box);
  ui::Application::sharedApplication()->setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
  // Landscape right is a quarter turn, whose b entry is sin(π/2) = 1. The comparison needs a
  // tolerance because the angle is a floating-point value.
  auto expected = cg::AffineTransformMakeRotation(std::numbers::pi / 2);
  EXPECT_NEAR(image->transform().b, expected.b, 1e-9);
  EXPECT_EQ(box->center(), window->center());
  window->setFrame({{0, 0}, {320, 480}});
  // In landscape the window's sides are swapped, 320 by 480 becoming 480 by 320.
  EXPECT_EQ(box->getMainViewRect(ui::InterfaceOrientation::LandscapeLeft).size, (cg::Size{480, 320}));
  EXPECT_EQ(box->getMainViewRect(ui::InterfaceOrientation::Portrait).size, (cg::Size{320, 480}));
  // The orientation is kept by the shared application object, so it is put back for later tests.
  ui::Application::sharedApplication()->setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
}

// ---- Progress line ----

TEST_F(PayViewsTest, ProgressLineCreepsWaitsAndFades) {
  auto line = MQPWebProgress::create(cg::Rect{{0, 0}, {300, 2}});
  window->addSubview(line);
  std::weak_ptr<MQPWebProgress> weak = line;
  line->startProgress();
  EXPECT_FLOAT_EQ(line->progress(), 0.001f);
  ui_.advance(1.0);  // 50 steps of 0.006
  EXPECT_NEAR(line->progress(), 0.001 + 50 * 0.006, 1e-4);
  ui_.advance(20.0);
  const float waiting = line->progress();
  EXPECT_GT(waiting, 0.9f);
  // Progress halts at the first step that passes 0.9, so it may overshoot by less than one of the
  // small late steps.
  EXPECT_LT(waiting, 0.9f + 0.0014f);
  ui_.advance(5.0);
  EXPECT_EQ(line->progress(), waiting);
  EXPECT_NEAR(line->progressBarView()->frame().size.width, 300 * waiting, 1e-3);

  // The running timer keeps the line alive.
  line->removeFromSuperview();
  // Neither the window nor this variable holds the line any more, so the lock below can succeed
  // only through the timer.
  line.reset();
  auto held = weak.lock();
  ASSERT_NE(held, nullptr);
  held->stopProgress();
  EXPECT_FLOAT_EQ(held->progress(), 1.0f);
  // Stopping drops the timer and with it the reference that kept the line alive; held is now the
  // last owner, as the expiry check at the end shows.
  EXPECT_EQ(held->timer(), nullptr);
  EXPECT_EQ(held->progressBarView()->frame().size.width, 300);
  ui_.advance(0.4);  // 0.1 s delay then the 0.27 s fade
  EXPECT_EQ(held->progressBarView()->alpha(), 0);
  // After the fade the bar is also reset to zero width and not just made invisible.
  EXPECT_EQ(held->progressBarView()->frame().size.width, 0);
  held.reset();
  EXPECT_TRUE(weak.expired());

  // A line that goes while its fade still runs takes its bar with it: the fade does not hold it.
  auto fading = MQPWebProgress::create(cg::Rect{{0, 0}, {300, 2}});
  std::weak_ptr<ui::View> bar = fading->progressBarView();
  fading->stopProgress();
  // Released before the clock moves, so the fade is still pending when the line goes.
  fading.reset();
  EXPECT_TRUE(bar.expired());
}

// ---- Toolbar ----

TEST_F(PayViewsTest, ToolbarButtonsRunTheirBlocks) {
  // One image present in the bundle folder, the others missing.
  const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                               0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                               0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                               0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::filesystem::create_directories(bundleDir + "/PaylaneSDK.bundle");
  // The temporary stream closes at the end of the statement, so the image is fully on disk before
  // the toolbar looks for it.
  std::ofstream(bundleDir + "/PaylaneSDK.bundle/bar.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);

  auto bar = APayH5WapViewToolbar::create(cg::Rect{{0, 400}, {320, 44}}, "PaylaneSDK.bundle");
  window->addSubview(bar);
  ui_.settle();
  EXPECT_NE(bar->bgImageView()->image(), nullptr);
  // An image that is not in the bundle gives null, and the toolbar is still built without it.
  EXPECT_EQ(APayH5WapViewToolbar::imageNamedInBundle("shutdown", "PaylaneSDK.bundle"), nullptr);
  EXPECT_NE(APEX::apex_imageFromBundleWithName("bar"), nullptr);
  // The 22-point buttons are centred in the 44-point bar: (44 - 22) / 2 = 11. The right one keeps
  // a margin of 20, so its x is 320 - 20 - 22 = 278.
  EXPECT_EQ(bar->shutDownButton()->frame(), (cg::Rect{{20, 11}, {22, 22}}));
  EXPECT_EQ(bar->refreshButton()->frame(), (cg::Rect{{278, 11}, {22, 22}}));

  EXPECT_TRUE(ui_.tap(bar->shutDownButton()));  // no blocks yet: nothing runs
  std::vector<std::string> log;
  bar->setShutDownRefresh([&] { log.push_back("shut"); }, [&] { log.push_back("refresh"); });
  EXPECT_TRUE(ui_.tap(bar->refreshButton()));
  EXPECT_TRUE(ui_.tap(bar->shutDownButton()));
  // The order matches the taps and not the order of the blocks in the call, so each button is tied
  // to its own block.
  EXPECT_EQ(log, (std::vector<std::string>{"refresh", "shut"}));

  bar->setFrame({{0, 400}, {400, 44}});
  ui_.settle();
  // After widening to 400 the right margin is kept: 400 - 20 - 22 = 358.
  EXPECT_EQ(bar->refreshButton()->frame(), (cg::Rect{{358, 11}, {22, 22}}));
  EXPECT_EQ(bar->bgImageView()->frame(), bar->bounds());
}

}  // namespace
