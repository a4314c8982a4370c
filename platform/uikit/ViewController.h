// A view controller: a lazily loaded root view (loadView, then viewDidLoad), appearance events in
// the platform's order, presentation (present and dismiss, animated or not, with completions),
// child controllers, and the answers about orientation and the status bar.
//
// Appearance order: presenting B over A (full screen) gives A willDisappear, B willAppear,
// B didAppear, A didDisappear; dismissing gives B willDisappear, A willAppear, A didAppear,
// B didDisappear. Styles that keep the presenter visible (over full screen, custom, alerts) leave A
// without events. Animated transitions send the "did" events and run the completion when the
// clock passes kTransitionDuration; others finish before the call returns. Presentations and
// dismissals in one window run one at a time: one asked for while another runs waits for it and is
// judged when its turn comes (a present then finds the presenter free again, a dismiss finds what
// it meant to dismiss still there or gone). Dismissing what is already on its way out is refused.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/View.h"

namespace ui {

class NavigationController;
class TabBarController;
class Window;

enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, Custom = 4,
                                    OverFullScreen = 5, OverCurrentContext = 6, Popover = 7, None = -1,
                                    Automatic = -2 };
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };
enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

class ViewController : public Responder {
 public:
  using Ptr = std::shared_ptr<ViewController>;
  static constexpr double kTransitionDuration = 0.3;

  ViewController();  // out of line: its many members are initialised once, not in every user
  ~ViewController() override;
  std::string className() const override { return "UIViewController"; }
  Ptr self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

  // The root view, loaded on first access.
  View::Ptr view();
  void setView(const View::Ptr& view);
  bool isViewLoaded() const { return view_ != nullptr; }
  View::Ptr viewIfLoaded() const { return view_; }
  void loadViewIfNeeded() { view(); }

  // Overridable steps of the lifecycle.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void awakeFromNib() {}

  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& title);
  const std::shared_ptr<NavigationItem>& navigationItem();
  const std::shared_ptr<TabBarItem>& tabBarItem();
  void setTabBarItem(const std::shared_ptr<TabBarItem>& item) { tabBarItem_ = item; }

  // Presentation.
  virtual void presentViewController(const Ptr& controller, bool animated, std::function<void()> completion);
  virtual void dismissViewControllerAnimated(bool animated, std::function<void()> completion);
  Ptr presentedViewController() const { return presented_; }
  Ptr presentingViewController() const { return presenting_.lock(); }
  ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle s) { modalStyle_ = s; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }

  // Containment.
  const std::vector<Ptr>& childViewControllers() const { return children_; }
  Ptr parentViewController() const { return parent_.lock(); }
  virtual void addChildViewController(const Ptr& child);
  virtual void removeFromParentViewController();
  virtual void willMoveToParentViewController(const Ptr& parent) { (void)parent; }
  virtual void didMoveToParentViewController(const Ptr& parent) { (void)parent; }
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;
  bool hidesBottomBarWhenPushed = false;
  bool automaticallyAdjustsScrollViewInsets = true;
  // Whether the view reaches under a translucent navigation bar at the top (the platform's
  // default) or starts below it (the top edge left out of the extended layout).
  bool extendsLayoutUnderTopBar = true;
  bool definesPresentationContext = false;

  // Orientation and status bar.
  virtual bool shouldAutorotate() const { return true; }
  virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }
  virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
    return InterfaceOrientation::Portrait;
  }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
  int statusBarAppearanceUpdates() const { return statusBarUpdates_; }

  // The appearance state: whether the view is on screen as far as the events go.
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
  Appearance appearance() const { return appearance_; }
  bool isAppeared() const { return appearance_ == Appearance::Appeared; }

  // Responder chain: the root view's superview comes next (or the presenting controller).
  std::shared_ptr<Responder> nextResponder() const override;

  // Internal to containers and windows: appearance transitions (forwarded to children whose views
  // are in this controller's view) and hosting.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  void rootViewDidMoveToWindow(bool inWindow);
  void setWindowHost(const std::shared_ptr<Window>& w) { windowHost_ = w; }
  // The window this controller's view is in (or its presenter's).
  std::shared_ptr<Window> hostWindow() const;
  // Whether this style keeps the presenter's view and leaves it without appearance events.
  bool keepsPresenterVisible() const;

 protected:
  // Children that get appearance events with this controller (default: those whose views are in
  // this controller's view).
  virtual std::vector<Ptr> appearanceChildren() const;
  void setParent(const Ptr& parent) { parent_ = parent; }

 private:
  void finishDismiss(const Ptr& presenter, const Ptr& presented, bool animated, std::function<void()> completion);

  View::Ptr view_;
  bool loading_ = false;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  Ptr presented_;
  std::weak_ptr<ViewController> presenting_;
  ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  // A dismissal asked for while another transition ran in the window, waiting for its turn.
  bool dismissalWaiting_ = false;
  std::vector<Ptr> children_;
  std::weak_ptr<ViewController> parent_;
  std::weak_ptr<Window> windowHost_;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  int statusBarUpdates_ = 0;
};

using ViewControllerPtr = ViewController::Ptr;

}  // namespace ui
