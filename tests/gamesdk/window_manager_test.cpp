/*
 * Exercises the manager that lays an extra window over the game's own, together with the consent
 * dialog and web page that use it. Each test starts with a visible game window and a plain root
 * controller, then opens pages and checks which window is key, which controller is current and
 * what remains after removal. The manager, the data center and the user defaults are shared
 * between tests, so whatever a test changes there must be undone. Time moves only when a test
 * advances the UI driver, which is why delayed effects are checked after an explicit step.
 */
#include <gtest/gtest.h>

#include "gamesdk/SDataCenter.h"
#include "gamesdk/SUtils.h"
#include "gamesdk/SWindowManager.h"
#include "gamesdk/ZUBaseLabel.h"
#include "gamesdk/ZUProtocolAlertView.h"
#include "gamesdk/ZUWebViewController.h"
#include "platform/foundation/ExitHook.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "testing/LayoutAudit.h"
#include "testing/TestHomes.h"
#include "testing/UiDriver.h"

namespace {

using VC = ui::ViewController;

class WindowManagerTest : public ::testing::Test {
 protected:
  WindowManagerTest() {
    // The consent flag lives in the user defaults. Left set by one test, it would make the next
    // dialog agree at once and show nothing, so the defaults are reset here and again in the
    // destructor.
    ns::UserDefaults::resetStandardUserDefaults();
    game = ui.showWindow();
    root = std::make_shared<VC>();
    game->setRootViewController(root);
    SWindowManager::resetForTesting();
  }
  ~WindowManagerTest() override {
    // The manager outlives the fixture, so an extra window left up by a test has to be taken down
    // here.
    SWindowManager::getInstance()->removeTopWindow();
    ns::UserDefaults::resetStandardUserDefaults();
  }
  std::shared_ptr<SWindowManager> manager() { return SWindowManager::getInstance(); }

  h5test::TestHomes homes;
  testkit::UiDriver ui;
  std::shared_ptr<ui::Window> game;
  std::shared_ptr<VC> root;
};

TEST_F(WindowManagerTest, CurrentWindowSkipsAlertLevelAndSmallWindows) {
  EXPECT_EQ(manager()->keyWindow(), game);
  auto small = std::make_shared<ui::Window>(cg::Rect{{0, 0}, {100, 100}});
  // Being key is not enough to be current: this window takes key status but is only 100 by 100, so
  // the game window is still returned.
  small->makeKeyAndVisible();
  EXPECT_EQ(SWindowManager::getCurrentWindow(), game);
  auto alert = ui.showWindow();
  // This one has the full size, so its level alone rules it out.
  alert->setWindowLevel(ui::WindowLevelAlert);
  alert->makeKeyAndVisible();
  EXPECT_EQ(SWindowManager::getCurrentWindow(), game);
}

TEST_F(WindowManagerTest, CurrentControllerFollowsPresentedNavigationAndTabs) {
  EXPECT_EQ(manager()->getCurrentVC(), root);

  auto pushed = std::make_shared<VC>();
  auto navigation = std::make_shared<ui::NavigationController>(std::make_shared<VC>());
  navigation->pushViewController(pushed, false);
  game->setRootViewController(navigation);
  ui.settle();
  EXPECT_EQ(manager()->getCurrentVC(), pushed);

  auto tabs = std::make_shared<ui::TabBarController>();
  auto first = std::make_shared<VC>(), second = std::make_shared<VC>();
  auto inner = std::make_shared<ui::NavigationController>(second);
  tabs->setViewControllers({first, inner}, false);
  tabs->setSelectedIndex(1);
  // The search now runs from the navigation controller to pushed, on to the tabs it presents, to
  // the selected tab at index 1, which is inner, and ends at the top of that stack, second.
  pushed->presentViewController(tabs, false, nullptr);
  ui.settle();
  EXPECT_EQ(manager()->getCurrentVC(), second);
}

TEST_F(WindowManagerTest, ExtraWindowWithBackButtonAndItsRemoval) {
  manager()->removeTopWindow();  // none shown: only re-keys the game window
  EXPECT_TRUE(game->isKeyWindow());
  EXPECT_FALSE(manager()->window());

  auto page = std::make_shared<VC>();
  // The page is not made the root directly: the manager wraps it in a navigation controller and
  // gives it the back item checked below.
  manager()->setRootController(page);
  auto extra = manager()->window();
  ASSERT_TRUE(extra);
  EXPECT_TRUE(extra->isKeyWindow());
  EXPECT_EQ(extra->bounds(), game->bounds());
  auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(extra->rootViewController());
  ASSERT_TRUE(navigation);
  EXPECT_EQ(navigation->topViewController(), page);
  auto back = page->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title(), "＜");
  EXPECT_EQ(back->style(), ui::BarButtonItemStyle::Done);

  auto activity = std::make_shared<VC>();
  // Unlike setRootController, this installs the controller as the root itself, with no navigation
  // controller around it.
  manager()->setH5ActivityWebViewController(activity);
  EXPECT_EQ(manager()->window(), extra) << "one extra window, reused";
  EXPECT_EQ(extra->rootViewController(), activity);

  // back() takes the whole extra window down. The test's own reference keeps the window alive, so
  // its hidden state and cleared root can still be checked after the manager has let go.
  manager()->back();
  EXPECT_FALSE(manager()->window());
  EXPECT_TRUE(extra->isHidden());
  EXPECT_FALSE(extra->rootViewController());
  EXPECT_TRUE(game->isKeyWindow());
}

TEST_F(WindowManagerTest, ExitFadesThenEndsWithStatusZero) {
  // Must exist before the exit is requested: it collects the exit status, so the test process goes
  // on and the code can be checked.
  ns::ExitRecorder exits;
  double width = manager()->keyWindow()->bounds().size.width;
  manager()->exitApplication();
  // The view already reports the end values of the fade, while the exit itself waits until time
  // has moved on.
  EXPECT_EQ(game->alpha(), 0);
  EXPECT_EQ(game->frame(), (cg::Rect{{0, width}, {0, 0}}));
  EXPECT_TRUE(exits.codes().empty());
  // The exit request can surface as an exception out of advance(). Catching it lets the recorded
  // status decide the result.
  try {
    ui.advance(0.25);
  } catch (const ns::ExitRequested&) {
  }
  EXPECT_EQ(exits.codes(), std::vector<int>{0});
}

TEST_F(WindowManagerTest, ConsentAgreeIsRememberedAndRefuseOnlyReports) {
  int agreed = 0, refused = 0;
  auto dialog = ZUProtocolAlertView::create();
  // The refuse callback comes first and the agree callback second.
  dialog->showAlertCancelAction([&] { ++refused; }, [&] { ++agreed; });
  EXPECT_EQ(dialog->superview(), root->view());
  EXPECT_NE(dialog->textView()->text().find("《儿童隐私保护指引》"), std::string::npos);

  ui.tap(dialog->diagreeBtn());
  // A second tap shows that refusing does not use the dialog up: the button works again and the
  // count reaches 2.
  ui.tap(dialog->diagreeBtn());
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(dialog->superview(), root->view()) << "refusing leaves the dialog shown";

  ui.advance(1.0);
  ui.tap(dialog->agreeBtn());
  EXPECT_EQ(agreed, 1);
  EXPECT_TRUE(ns::UserDefaults::standardUserDefaults()->boolForKey(ZUProtocolAlertView::kAgreeKey));
  // The callback and the stored flag are checked right after the tap, but the dialog's removal
  // only after this wait.
  ui.advance(1.1);
  EXPECT_FALSE(dialog->superview());

  // Once agreed, the next dialog runs agree at once and shows nothing.
  auto again = ZUProtocolAlertView::create();
  again->showAlertCancelAction([&] { ++refused; }, [&] { ++agreed; });
  EXPECT_EQ(agreed, 2);
  EXPECT_FALSE(again->superview());
}

TEST_F(WindowManagerTest, ConsentLinksOpenTheirPages) {
  auto center = SDataCenter::getInstance();
  center->setPolicyUrl("about:blank#policy");
  center->setPrivacyUrl("about:blank#privacy");
  center->setChildPrivacyUrl("about:blank#child");
  center->setThirdShareListUrl("about:blank#third");
  auto dialog = ZUProtocolAlertView::create();
  // The dialog accepts null callbacks; this test only follows links and presses neither button.
  dialog->showAlertCancelAction(nullptr, nullptr);

  // Each phrase carries its link.
  const auto& text = dialog->textView()->attributedText();
  std::vector<std::string> links;
  // Runs without a link attribute are plain text and are skipped, so links ends up in the order in
  // which the phrases appear.
  for (const auto& run : text.runs())
    if (auto it = run.attributes.find(ui::LinkAttributeName); it != run.attributes.end())
      links.push_back(std::get<std::string>(it->second));
  EXPECT_EQ(links, (std::vector<std::string>{"policy://", "privacy://", "child://", "third://"}));

  struct Case {
    std::string link, url, title;
  } cases[] = {{"policy://", "about:blank#policy", "用户注册协议"},
               {"privacy://", "about:blank#privacy", "用户隐私协议"},
               {"child://", "about:blank#child", "儿童隐私保护指引"},
               {"third://", "about:blank#third", "第三方信息共享清单"}};
  for (const auto& c : cases) {
    EXPECT_EQ(dialog->textViewShouldInteractWithURL(*dialog->textView(), c.link, {}, {}), true);
    // With no extra window the expression yields null, so a link that opened nothing fails the
    // assertion below with its name instead of dereferencing null.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        manager()->window() ? manager()->window()->rootViewController() : nullptr);
    ASSERT_TRUE(navigation) << c.link;
    auto page = std::dynamic_pointer_cast<ZUWebViewController>(navigation->topViewController());
    ASSERT_TRUE(page) << c.link;
    EXPECT_EQ(page->url(), c.url);
    EXPECT_EQ(page->title(), c.title);
    // Each case must start without an extra window, or a page left by the previous link could be
    // taken for this one's. The unknown link after the loop relies on this too.
    manager()->removeTopWindow();
  }
  // An unknown link also returns true, so the return value does not tell whether a page opened;
  // the missing window does.
  EXPECT_EQ(dialog->textViewShouldInteractWithURL(*dialog->textView(), "other://x", {}, {}), true);
  EXPECT_FALSE(manager()->window());

  // A text without a phrase gets no link for it.
  auto custom = ZUProtocolAlertView::create();
  custom->setContentStr("只有《用户隐私协议》");
  custom->showAlertCancelAction(nullptr, nullptr);
  links.clear();
  for (const auto& run : custom->textView()->attributedText().runs())
    if (auto it = run.attributes.find(ui::LinkAttributeName); it != run.attributes.end())
      links.push_back(std::get<std::string>(it->second));
  EXPECT_EQ(links, std::vector<std::string>{"privacy://"});
}

TEST_F(WindowManagerTest, WebPagePanelsAndPortraitForLandscapeGames) {
  // Direction 0 is the landscape game here: the page has to switch to portrait and give landscape
  // back when it goes.
  SDataCenter::getInstance()->setAppInfo(std::make_shared<SAppInfo>(ns::Dictionary{{"direction", 0}}));
  // Start from a clean device, because the list of requested orientations is compared as a whole
  // and must hold just the one from opening the page.
  ui::Device::currentDevice()->reset();
  SUtils::openWebView("about:blank", "页面");
  ui.settle();
  auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(manager()->window()->rootViewController());
  auto page = std::dynamic_pointer_cast<ZUWebViewController>(navigation->topViewController());
  ASSERT_TRUE(page);
  EXPECT_TRUE(SDataCenter::getInstance()->isRotatePortrait());
  EXPECT_EQ(ui::Device::currentDevice()->requestedOrientations(),
            std::vector<ui::DeviceOrientation>{ui::DeviceOrientation::Portrait});
  EXPECT_EQ(page->supportedInterfaceOrientations(), ui::InterfaceOrientationMaskPortrait);

  // Being optional, it tells "not answered yet" from "answered no": an unset value does not equal
  // false, so a callback that never runs fails the check.
  std::optional<bool> confirmed;
  page->webViewRunJavaScriptConfirmPanelWithMessage(*page->webView(), "确定吗", {},
                                                    [&](bool yes) { confirmed = yes; });
  ui.advance(1.0);
  EXPECT_EQ(ui.alertTitle(), "提示");
  EXPECT_TRUE(ui.answerAlert("取消"));
  ui.advance(1.0);
  EXPECT_EQ(confirmed, false);

  std::optional<std::string> typed;
  page->webViewRunJavaScriptTextInputPanelWithPrompt(*page->webView(), "名字", std::string("预设"), {},
                                                     [&](std::optional<std::string> t) { typed = t; });
  ui.advance(1.0);
  EXPECT_EQ(ui.alertTitle(), "名字");
  // Nothing is typed, so finishing must hand back the preset text. The prompt itself serves as the
  // title here, whereas the confirm panel has a fixed one.
  EXPECT_TRUE(ui.answerAlert("完成"));
  ui.advance(1.0);
  EXPECT_EQ(typed, "预设");

  // Called directly to stand for the page closing, which clears the portrait flag and turns the
  // device back to landscape.
  page->viewWillDisappear(false);
  EXPECT_FALSE(SDataCenter::getInstance()->isRotatePortrait());
  EXPECT_EQ(ui::Device::currentDevice()->orientation(), ui::DeviceOrientation::LandscapeLeft);
  // The fixture does not clear the data center, so the landscape setting would otherwise carry
  // over into later tests.
  SDataCenter::getInstance()->setAppInfo(nullptr);
}

// The back item of the game's own pages is what takes the player back: a 44 pt target whose "＜"
// reads on the bar.
TEST_F(WindowManagerTest, WebPageBackItemPassesTheLayoutAudit) {
  SUtils::openWebView("about:blank", "用户协议");
  ui.settle();
  auto back = ui.findByText("＜");
  ASSERT_TRUE(back);
  auto findings = testkit::LayoutAudit::check("game web page");
  EXPECT_TRUE(findings.empty()) << testkit::LayoutAudit::report(findings);
  // Tapping the item must follow the same path as back(): the extra window goes and the game
  // window becomes key again.
  ASSERT_TRUE(ui.tap(back));
  EXPECT_FALSE(manager()->window());
  EXPECT_TRUE(game->isKeyWindow());
}

TEST(BaseLabel, TextSitsAtTheTop) {
  ZUBaseLabel label(cg::Rect{{0, 0}, {200, 100}});
  label.setText("公告");
  cg::Rect bounds{{0, 10}, {200, 100}};
  // The qualified call bypasses the override and gives the base label's rectangle for comparison.
  // The override may change only the vertical origin, which must be the 10 of the bounds passed
  // in, not 0; size and horizontal origin stay as the base computes them.
  cg::Rect plain = label.ui::Label::textRectForBounds(bounds, 0);
  cg::Rect top = label.textRectForBounds(bounds, 0);
  EXPECT_EQ(top.origin.y, 10);
  EXPECT_EQ(top.size, plain.size);
  EXPECT_EQ(top.origin.x, plain.origin.x);
}

}  // namespace
