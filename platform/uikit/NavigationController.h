// A navigation controller: a stack of controllers with push, pop, pop to a controller or to the
// root, a navigation bar showing the top controller's item (with a back button that pops), and the
// platform's appearance order (A willDisappear, B willAppear, A didDisappear, B didAppear).
// When the controller is not on screen the stack changes without appearance events. A root given
// to the constructor joins the stack on first use (the stack, the view or a push), since a
// controller cannot hand out references to itself while it is being constructed.
// The stack changes at once; the screen follows it one transition at a time: a push or pop asked
// for while a transition runs waits for its end, and the next transition goes from what is shown
// then to the top of the stack then (a push and a pop in quick succession come back to where
// they began). A popped controller stays a child until its view has left.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController&, const ViewControllerPtr&, bool animated) { (void)animated; }
  virtual void didShowViewController(NavigationController&, const ViewControllerPtr&, bool animated) { (void)animated; }
};

class NavigationController : public ViewController {
 public:
  NavigationController() = default;
  explicit NavigationController(ViewControllerPtr root) : pendingRoot_(std::move(root)) {}
  std::string className() const override { return "UINavigationController"; }

  std::vector<ViewControllerPtr> viewControllers();
  virtual void setViewControllers(const std::vector<ViewControllerPtr>& controllers, bool animated);
  ViewControllerPtr topViewController();
  // The top controller, or what it presents.
  ViewControllerPtr visibleViewController();

  virtual void pushViewController(const ViewControllerPtr& controller, bool animated);
  virtual ViewControllerPtr popViewControllerAnimated(bool animated);
  virtual std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
  virtual std::vector<ViewControllerPtr> popToViewController(const ViewControllerPtr& controller, bool animated);
  bool isTransitioning() const { return transitioning_; }

  const std::shared_ptr<NavigationBar>& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  void setNavigationBarHidden(bool hidden) { setNavigationBarHidden(hidden, false); }
  // The swipe-back gesture. Its one target is handleNavigationTransition; the stand-in does not
  // attach it to a view of its own (there are no screen-edge touches here), but a recognizer wired
  // to its target goes back as it would.
  const std::shared_ptr<PanGestureRecognizer>& interactivePopGestureRecognizer();
  // The swipe-back handler: a pan that ends more than half the view's width to the right of where
  // it began pops the top screen, animated (only with more than one screen and no transition
  // running).
  void handleNavigationTransition(GestureRecognizer& recognizer);

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NavigationControllerDelegate>& d) { delegate_ = d; }

  void loadView() override;
  void viewDidLayoutSubviews() override;

 protected:
  std::vector<ViewControllerPtr> appearanceChildren() const override;

 private:
  void adopt();
  // The stack changed: the bar follows at once, the content when no transition runs.
  void stackChanged(bool animated);
  // Brings the shown controller in line with the top of the stack.
  void showTop(bool animated);
  void transition(ViewControllerPtr from, ViewControllerPtr to, bool animated);
  void transitionFinished(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated);
  // Off screen, or to an empty stack: views swap without a transition.
  void swap(ViewControllerPtr from, ViewControllerPtr to);
  // Popped controllers whose views are gone leave the children.
  void releaseLeaving();
  void updateBar();
  void placeContent(const ViewControllerPtr& c);
  // Where a controller's view goes: the whole view, or below the bar.
  cg::Rect contentFrame(const ViewControllerPtr& c) const;
  bool onScreen() const;

  ViewControllerPtr pendingRoot_;
  bool adopted_ = false;
  std::vector<ViewControllerPtr> stack_;
  // The controller whose view is the content (or is becoming it, while a transition runs).
  ViewControllerPtr shown_;
  std::vector<ViewControllerPtr> leaving_;
  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
  bool transitioning_ = false;
  std::shared_ptr<void> transitionMark_;
  // Whether the transition that follows the running one is animated (the last change asked).
  bool nextAnimated_ = false;
  std::shared_ptr<PanGestureRecognizer> popGesture_;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace ui
