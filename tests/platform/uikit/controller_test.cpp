/*
 * Pins down the exact order of appearance events as controllers are shown, presented, pushed,
 * switched between tabs and taken away again. The recording controllers write to one log owned by
 * the fixture, so events of different controllers interleave in a single list that is compared as
 * a whole. Most tests put a root on screen through `host`, which empties the log, then perform one
 * operation and compare. Animated transitions deliver their first events inside the call and the
 * rest once the driver's clock has moved by kTransitionDuration.
 */
#include "platform/uikit/ViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"
#include "testing/UiDriver.h"

namespace {

using Log = std::vector<std::string>;

// Logs its lifecycle as "<name> <event>".
class Recorder : public ui::ViewController {
 public:
  // Keeps a plain pointer to a log it does not own. The log must outlive the controller, because
  // hiding a window still sends events.
  Recorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_->push_back(name_ + " viewDidLoad"); }
  void viewWillAppear(bool) override { log_->push_back(name_ + " willAppear"); }
  void viewDidAppear(bool) override { log_->push_back(name_ + " didAppear"); }
  void viewWillDisappear(bool) override { log_->push_back(name_ + " willDisappear"); }
  void viewDidDisappear(bool) override { log_->push_back(name_ + " didDisappear"); }

 private:
  std::string name_;
  Log* log_;
};

class ControllerTest : public ::testing::Test {
 protected:
  // Every controller made here shares the fixture's log; the order between two controllers could
  // not be seen with a log for each.
  std::shared_ptr<Recorder> make(const std::string& name) { return std::make_shared<Recorder>(name, &log); }
  // Shows `root` in a key window and forgets the events of showing it.
  std::shared_ptr<ui::Window> host(const ui::ViewControllerPtr& root) {
    // The window is already showing when the root is set, so the load and appear events are logged
    // during that call and the clear has to follow it. Callers may ignore the result and reach the
    // window through its controllers.
    auto w = ui.showWindow();
    w->setRootViewController(root);
    log.clear();
    return w;
  }
  Log log;  // outlives the driver, which hides its windows on the way out
  testkit::UiDriver ui;
};

TEST_F(ControllerTest, ViewLoadsLazilyOnceAndRootAppearsWithItsWindow) {
  auto a = make("A");
  EXPECT_FALSE(a->isViewLoaded());
  EXPECT_TRUE(log.empty());
  // Built directly and not through the driver, because the test needs a window that is still
  // hidden when its root is set.
  auto w = std::make_shared<ui::Window>();
  w->setRootViewController(a);
  EXPECT_EQ(log, (Log{"A viewDidLoad"})) << "a hidden window loads the view but shows nothing";
  w->makeKeyAndVisible();
  EXPECT_EQ(log, (Log{"A viewDidLoad", "A willAppear", "A didAppear"}));
  EXPECT_EQ(a->view()->superview(), w);
  EXPECT_EQ(a->view()->frame(), w->bounds());
  log.clear();
  // Hiding the window counts as leaving the screen, though the root controller stays in place.
  w->setHidden(true);
  EXPECT_EQ(log, (Log{"A willDisappear", "A didDisappear"}));
}

TEST_F(ControllerTest, AppearanceOrderAcrossPresentDismissPushAndPop) {
  struct Case {
    const char* name;
    bool animated;
  };
  // Both rounds must end with the same lists. Animation changes when the later events arrive, not
  // which events come or their order.
  for (Case c : {Case{"not animated", false}, Case{"animated", true}}) {
    SCOPED_TRACE(c.name);
    auto a = make("A"), b = make("B");
    auto w = host(a);
    bool presented = false;
    a->presentViewController(b, c.animated, [&] { presented = true; });
    // While the transition runs, the outgoing controller has been told it will go and the incoming
    // one that it will come. Both "did" events and the completion wait for the duration to pass.
    if (c.animated) {
      EXPECT_EQ(log, (Log{"B viewDidLoad", "A willDisappear", "B willAppear"}));
      EXPECT_FALSE(presented);
      ui.advance(ui::ViewController::kTransitionDuration);
    }
    // In a presentation the new controller's didAppear comes before the old one's didDisappear.
    // The push further down has these two the other way round, so the lists are not
    // interchangeable.
    EXPECT_EQ(log, (Log{"B viewDidLoad", "A willDisappear", "B willAppear", "B didAppear", "A didDisappear"}));
    EXPECT_TRUE(presented);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), a);
    EXPECT_EQ(w->subviews(), (std::vector<ui::View::Ptr>{b->view()})) << "full screen: A's view leaves the window";

    log.clear();
    bool dismissed = false;
    // Called on the presented controller itself. B presents nothing, so the request takes B away
    // and returns to its presenter, A.
    b->dismissViewControllerAnimated(c.animated, [&] { dismissed = true; });
    if (c.animated) ui.advance(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(log, (Log{"B willDisappear", "A willAppear", "A didAppear", "B didDisappear"}));
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(w->subviews(), (std::vector<ui::View::Ptr>{a->view()}));

    // Push and pop inside a navigation controller.
    auto n1 = make("N1"), n2 = make("N2");
    auto nav = std::make_shared<ui::NavigationController>(n1);
    // Shows the navigation controller in a window of its own and drops N1's first appearance
    // events, so the list below starts with the push.
    host(nav);
    nav->pushViewController(n2, c.animated);
    if (c.animated) {
      EXPECT_EQ(log, (Log{"N2 viewDidLoad", "N1 willDisappear", "N2 willAppear"}));
      ui.advance(ui::ViewController::kTransitionDuration);
    }
    EXPECT_EQ(log, (Log{"N2 viewDidLoad", "N1 willDisappear", "N2 willAppear", "N1 didDisappear", "N2 didAppear"}));
    EXPECT_EQ(nav->viewControllers(), (std::vector<ui::ViewControllerPtr>{n1, n2}));
    EXPECT_EQ(n2->navigationController(), nav);
    log.clear();
    // The popped controller is returned at once even when animated; its didDisappear follows when
    // the transition ends.
    EXPECT_EQ(nav->popViewControllerAnimated(c.animated), n2);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the stack changes at once";
    if (c.animated) ui.advance(ui::ViewController::kTransitionDuration);
    EXPECT_EQ(log, (Log{"N2 willDisappear", "N1 willAppear", "N2 didDisappear", "N1 didAppear"}));
    EXPECT_EQ(n2->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewControllerAnimated(c.animated), nullptr) << "the root is never popped";
    log.clear();
  }
}

TEST_F(ControllerTest, PresentationRefusalsAndStylesThatKeepThePresenter) {
  auto a = make("A"), b = make("B"), c = make("C");
  auto offscreen = make("Off");
  bool ran = false;
  // The refusal is silent: no completion runs and no link to B is set, so B stays free to be
  // presented by another controller below.
  offscreen->presentViewController(b, false, [&] { ran = true; });
  EXPECT_FALSE(ran) << "a controller outside any window cannot present";
  EXPECT_EQ(offscreen->presentedViewController(), nullptr);

  host(a);
  a->presentViewController(b, false, nullptr);
  log.clear();
  // A controller can present one other at a time. The second request leaves B in place and drops
  // its own completion, so `ran` keeps the false it started with.
  a->presentViewController(c, false, [&] { ran = true; });
  EXPECT_FALSE(ran) << "already presenting";
  EXPECT_EQ(a->presentedViewController(), b);
  // A must be free again before it can present C below.
  b->dismissViewControllerAnimated(false, nullptr);

  log.clear();
  // The style is read from the controller being presented, so it is set on C, before the call.
  c->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
  a->presentViewController(c, false, nullptr);
  EXPECT_EQ(log, (Log{"C viewDidLoad", "C willAppear", "C didAppear"})) << "the presenter stays, without events";
  // A's view still sits directly in the window. A full-screen presentation would have taken it
  // out.
  EXPECT_EQ(a->view()->superview(), a->view()->window());
  log.clear();
  // Called on the presenter this time. Dismissal works from either end of the link.
  a->dismissViewControllerAnimated(false, nullptr);
  EXPECT_EQ(log, (Log{"C willDisappear", "C didDisappear"}));

  // Dismissing with nothing presented still runs the completion.
  ran = false;
  // The completion runs inside the call although animation was asked for: there is no transition
  // to wait for, so the clock is not moved.
  a->dismissViewControllerAnimated(true, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(ControllerTest, DismissingTheMiddleOfAChainTakesEverythingAbove) {
  auto a = make("A"), b = make("B"), c = make("C");
  auto w = host(a);
  a->presentViewController(b, false, nullptr);
  // Builds the chain A, B, C, in which C alone is on screen.
  b->presentViewController(c, false, nullptr);
  log.clear();
  a->dismissViewControllerAnimated(false, nullptr);
  // B was already off screen under C: it gets no events.
  EXPECT_EQ(log, (Log{"C willDisappear", "A willAppear", "A didAppear", "C didDisappear"}));
  EXPECT_EQ(w->subviews(), (std::vector<ui::View::Ptr>{a->view()}));
  // B was not asked to dismiss anything, yet its link to C is cleared along with A's link to B.
  EXPECT_EQ(b->presentedViewController(), nullptr);
}

TEST_F(ControllerTest, NavigationBarBackButtonPopsAndCustomItemsReplaceIt) {
  auto n1 = make("N1"), n2 = make("N2");
  n1->setTitle("Home");
  n2->setTitle("Detail");
  auto nav = std::make_shared<ui::NavigationController>(n1);
  host(nav);
  nav->pushViewController(n2, false);
  ui.settle();
  auto bar = nav->navigationBar();
  // ASSERT and not EXPECT, because the next line dereferences the button.
  ASSERT_NE(bar->backButton(), nullptr);
  EXPECT_EQ(bar->backButton()->currentTitle(), "Home") << "the previous controller's title";
  ASSERT_NE(ui.findByText("Detail"), nullptr) << ui.describe();
  EXPECT_TRUE(ui.tap(bar->backButton()));
  ui.advance(ui::ViewController::kTransitionDuration);
  EXPECT_EQ(nav->topViewController(), n1);

  // A custom left item takes the back button's place; its action runs on tap.
  auto n3 = make("N3");
  int taps = 0;
  auto item = std::make_shared<ui::BarButtonItem>("＜", ui::BarButtonItemStyle::Done, nullptr,
                                                  [&](ui::BarButtonItem&) { ++taps; });
  // The item belongs to the controller and is set before the push; the bar shows it once N3 is on
  // top.
  n3->navigationItem()->setLeftBarButtonItem(item);
  auto titleView = ui::make<ui::Label>();
  // The tag lets the search below find the label from the navigation controller's view, however
  // deep the bar places it.
  titleView->setTag(10001);
  n3->navigationItem()->setTitleView(titleView);
  nav->pushViewController(n3, false);
  ui.settle();
  EXPECT_EQ(bar->backButton(), nullptr);
  EXPECT_EQ(nav->view()->viewWithTag(10001), titleView) << "the title view is inside the bar";
  EXPECT_TRUE(ui.tapText("＜")) << ui.describe();
  EXPECT_EQ(taps, 1);
  // The custom item runs its own action and nothing else: unlike the back button, it does not pop.
  EXPECT_EQ(nav->topViewController(), n3);

  // Pop to root skips the middle controllers' events.
  auto n4 = make("N4");
  // The stack is now N1, N3, N4. Popping to the root returns N3 and N4 from the bottom up, but
  // events go to N4, which was showing, and to N1, which comes back.
  nav->pushViewController(n4, false);
  log.clear();
  auto popped = nav->popToRootViewControllerAnimated(false);
  EXPECT_EQ(popped, (std::vector<ui::ViewControllerPtr>{n3, n4}));
  EXPECT_EQ(log, (Log{"N4 willDisappear", "N1 willAppear", "N4 didDisappear", "N1 didAppear"}));
}

TEST_F(ControllerTest, TabsSwitchWithAppearanceEventsAndAskTheDelegate) {
  auto tabs = std::make_shared<ui::TabBarController>();
  auto t1 = make("T1"), t2 = make("T2");
  // Titles are set before the controllers become tabs; the taps below find the tabs by this text.
  t1->tabBarItem()->title = "首页";
  t2->tabBarItem()->title = "我的";
  tabs->addChildViewController(t1);
  tabs->addChildViewController(t2);
  auto w = ui.showWindow();
  w->setRootViewController(tabs);
  EXPECT_EQ(tabs->selectedViewController(), t1);
  EXPECT_EQ(log, (Log{"T1 viewDidLoad", "T1 willAppear", "T1 didAppear"})) << "only the first tab appears";

  // Answers every selection request with `allow` and counts the selections it is told about, so a
  // refused tap can be seen to count nothing.
  struct Refuser : ui::TabBarControllerDelegate {
    int selected = 0;
    bool allow = false;
    std::optional<bool> shouldSelectViewController(ui::TabBarController&, const ui::ViewControllerPtr&) override {
      return allow;
    }
    void didSelectViewController(ui::TabBarController&, const ui::ViewControllerPtr&) override { ++selected; }
  };
  auto d = std::make_shared<Refuser>();
  tabs->setDelegate(d);
  ui.settle();
  // Forgets T1's first appearance, so the comparison after both taps also shows that the refused
  // one caused no event.
  log.clear();
  // True means the touch landed on something that takes it, not that the tab changed. The refusal
  // shows in the index.
  EXPECT_TRUE(ui.tapText("我的"));
  EXPECT_EQ(tabs->selectedIndex(), 0u) << "the delegate refused";
  d->allow = true;
  EXPECT_TRUE(ui.tapText("我的"));
  EXPECT_EQ(tabs->selectedViewController(), t2);
  EXPECT_EQ(d->selected, 1);
  // T2's view is loaded here, on first selection, and not when it was added as a tab. The
  // remaining events follow the order of a push.
  EXPECT_EQ(log, (Log{"T2 viewDidLoad", "T1 willDisappear", "T2 willAppear", "T1 didDisappear", "T2 didAppear"}));
  log.clear();
  tabs->setSelectedIndex(0);
  EXPECT_EQ(d->selected, 1) << "selection in code does not call the delegate";
  EXPECT_EQ(log, (Log{"T2 willDisappear", "T1 willAppear", "T2 didDisappear", "T1 didAppear"}));
}

// A controller pushed with hidesBottomBarWhenPushed hides the tab bar while it, or anything pushed
// above it, shows in the selected tab; popping back or choosing another tab brings the bar back.
TEST_F(ControllerTest, TabBarHidesForControllersPushedToHideIt) {
  auto tabs = std::make_shared<ui::TabBarController>();
  auto root = make("R");
  root->hidesBottomBarWhenPushed = true;  // never pushed: does not count
  auto nav = std::make_shared<ui::NavigationController>(root);
  auto other = make("O");
  tabs->addChildViewController(nav);
  tabs->addChildViewController(other);
  host(tabs);
  EXPECT_FALSE(tabs->tabBar()->isHidden());

  auto plain = make("P");
  // Pushing a controller without the flag changes nothing, although the root beneath it has the
  // flag set.
  nav->pushViewController(plain, false);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  auto hiding = make("H");
  hiding->hidesBottomBarWhenPushed = true;
  nav->pushViewController(hiding, false);
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  nav->pushViewController(make("A"), false);
  EXPECT_TRUE(tabs->tabBar()->isHidden()) << "still above a hiding controller";

  // The other tab holds no hiding controller, so the bar returns. The first tab's stack is
  // untouched meanwhile, which is why selecting it again hides the bar.
  tabs->setSelectedIndex(1);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
  tabs->setSelectedIndex(0);
  EXPECT_TRUE(tabs->tabBar()->isHidden());
  // Takes H and the controller above it off the stack. What remains is R and P, and neither was
  // pushed with the flag.
  nav->popToViewController(plain, false);
  EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(ControllerTest, ChildViewsAddedToAVisibleParentGetEvents) {
  auto parent = make("P"), child = make("C");
  host(parent);
  parent->addChildViewController(child);
  // Asking for the child's view loads it, and adding that view under a parent already on screen
  // makes the child appear. The log is compared after all three calls, so it also shows that none
  // of them repeats an event.
  parent->view()->addSubview(child->view());
  child->didMoveToParentViewController(parent);
  EXPECT_EQ(log, (Log{"C viewDidLoad", "C willAppear", "C didAppear"}));
  log.clear();
  // The view goes first, while the child still belongs to its parent; detaching the controller
  // afterwards adds no second pair of events.
  child->view()->removeFromSuperview();
  child->removeFromParentViewController();
  EXPECT_EQ(log, (Log{"C willDisappear", "C didDisappear"}));
}

TEST_F(ControllerTest, TouchesGoUpTheResponderChainThroughControllers) {
  struct Toucher : ui::ViewController {
    int began = 0;
    void touchesBegan(const ui::Touches&, const ui::Event*) override { ++began; }
  };
  auto c = std::make_shared<Toucher>();
  auto w = host(c);
  auto inner = ui::make<ui::View>(cg::RectMake(10, 10, 100, 100));
  // A plain view does not handle touches itself, so the tap on it has to travel upwards to reach
  // the counter.
  c->view()->addSubview(inner);
  EXPECT_TRUE(ui.tap(inner));
  EXPECT_EQ(c->began, 1) << "inner view -> root view -> its controller";
  EXPECT_EQ(inner->nextResponder(), c->view());
  EXPECT_EQ(c->view()->nextResponder(), c);
  // The root controller hands on to the window, so an unhandled touch leaves the view tree there.
  EXPECT_EQ(c->nextResponder(), w);
}

}  // namespace
