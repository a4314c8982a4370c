/*
 * Drives a stack of child controllers along one path: pushes, pops and replacements edit stack_,
 * note what they took out in leaving_ and end in stackChanged, which refreshes the bar and goes on
 * to showTop. showTop compares the top of stack_ with shown_ and does nothing, swaps the views or
 * starts a transition. A transition ends in transitionFinished, which calls showTop again to catch
 * up with changes made meanwhile. adopt has to run before stack_ is read, so the stack methods
 * call it first.
 */
#include "platform/uikit/NavigationController.h"

#include <algorithm>

#include "platform/uikit/Application.h"
#include "platform/uikit/Log.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/UiLoop.h"

namespace ui {

void NavigationController::adopt() {
  if (adopted_) return;
  // Set before the root is added, so a call back into this controller from the child hooks does
  // not adopt twice.
  adopted_ = true;
  if (pendingRoot_) {
    auto root = std::move(pendingRoot_);
    pendingRoot_.reset();
    addChildViewController(root);
    stack_.push_back(root);
    root->didMoveToParentViewController(self());
  }
}

std::vector<ViewControllerPtr> NavigationController::viewControllers() {
  adopt();
  return stack_;
}

ViewControllerPtr NavigationController::topViewController() {
  adopt();
  return stack_.empty() ? nullptr : stack_.back();
}

ViewControllerPtr NavigationController::visibleViewController() {
  auto top = topViewController();
  if (auto p = presentedViewController()) return p;
  return top;
}

// Made on first request, which is why other methods test bar_ for null.
const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
  if (!bar_) bar_ = std::make_shared<NavigationBar>();
  return bar_;
}

const std::shared_ptr<PanGestureRecognizer>& NavigationController::interactivePopGestureRecognizer() {
  if (!popGesture_) {
    // The controller owns the recognizer, so its callback holds the controller weakly to avoid a
    // cycle.
    std::weak_ptr<NavigationController> weak =
        std::static_pointer_cast<NavigationController>(self());
    popGesture_ = std::make_shared<PanGestureRecognizer>([weak](GestureRecognizer& g) {
      if (auto me = weak.lock()) me->handleNavigationTransition(g);
    });
  }
  return popGesture_;
}

void NavigationController::handleNavigationTransition(GestureRecognizer& recognizer) {
  auto* pan = dynamic_cast<PanGestureRecognizer*>(&recognizer);
  if (!pan || pan->state() != GestureRecognizerState::Ended) return;
  if (transitioning_ || viewControllers().size() < 2 || !isViewLoaded()) return;
  // In a view 320 wide the pan must cover more than 160; exactly 160 stays on the screen.
  if (pan->translationInView(view()).x > view()->bounds().size.width / 2)
    popViewControllerAnimated(true);
}

void NavigationController::loadView() {
  adopt();
  auto v = std::make_shared<View>(Screen::mainScreen()->bounds());
  setView(v);
  auto& bar = navigationBar();
  bar->setHidden(barHidden_);
  // The bar goes in before the content because placeContent inserts the content's view below it.
  v->addSubview(bar);
  shown_ = topViewController();
  if (shown_) placeContent(shown_);
  releaseLeaving();
  updateBar();
}

void NavigationController::viewDidLayoutSubviews() {
  if (!isViewLoaded()) return;
  cg::Rect b = view()->bounds();
  double top = Application::sharedApplication()->statusBarHeight();
  bar_->setFrame(cg::RectMake(0, top, b.size.width, NavigationBar::kHeight));
  if (auto c = shown_) {
    // Only a view that sits directly in this one is framed; one moved elsewhere is left alone.
    if (c->isViewLoaded() && c->view()->superview() == view()) c->view()->setFrame(contentFrame(c));
  }
}

cg::Rect NavigationController::contentFrame(const ViewControllerPtr& c) const {
  auto v = viewIfLoaded();
  cg::Rect b = v ? v->bounds() : Screen::mainScreen()->bounds();
  // Content extends under a translucent bar unless the controller asks not to; an opaque bar
  // pushes it below (the platform's default of not extending the layout under opaque bars).
  const bool under = bar_ && bar_->translucent && (!c || c->extendsLayoutUnderTopBar);
  // With a status bar of 20 and a view of 320 by 568, an opaque bar takes 20 + 44 = 64, so the
  // content starts at 64 and is 504 high. A hidden or missing bar leaves it the whole view.
  if (barHidden_ || !bar_ || under) return b;
  const double bar = Application::sharedApplication()->statusBarHeight() + NavigationBar::kHeight;
  return cg::RectMake(b.origin.x, b.origin.y + bar, b.size.width, std::max(0.0, b.size.height - bar));
}

void NavigationController::placeContent(const ViewControllerPtr& c) {
  auto v = view();
  auto cv = c->view();
  cv->setFrame(contentFrame(c));
  cv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // A view already in place keeps its position among the subviews; transition relies on reordering
  // it separately when going back.
  if (cv->superview() != v) v->insertSubviewBelowSubview(cv, navigationBar());
}

std::vector<ViewControllerPtr> NavigationController::appearanceChildren() const {
  if (!shown_) return {};
  return {shown_};
}

// Appearing counts as on screen, so a push made while this controller appears runs as a transition
// with events; one made while it disappears becomes a swap.
bool NavigationController::onScreen() const {
  return isViewLoaded() && (appearance() == Appearance::Appeared || appearance() == Appearance::Appearing);
}

void NavigationController::updateBar() {
  // Comes before the early return, so the tab bar is brought up to date even when there is no
  // navigation bar yet.
  if (auto tab = tabBarController(); tab && tab->selectedViewController() == self()) {
    tab->updateTabBarHidden();
  }
  if (!bar_ || stack_.empty()) return;
  auto top = stack_.back();
  std::shared_ptr<NavigationItem> back;
  // The back title is the title of the controller below, or "Back" when that is empty. At the
  // root, back stays null and the bar shows no back button.
  std::string backTitle = "Back";
  if (stack_.size() > 1) {
    auto below = stack_[stack_.size() - 2];
    back = below->navigationItem();
    if (!below->navigationItem()->title().empty()) backTitle = below->navigationItem()->title();
  }
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  bar_->showItem(top->navigationItem(), back, backTitle, [weak] {
    if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
  });
}

void NavigationController::stackChanged(bool animated) {
  // Delegate and appearance callbacks below may drop the last outside reference, so the controller
  // holds itself until the call returns.
  auto keep = self();
  updateBar();
  if (transitioning_) {
    nextAnimated_ = animated;
    return;
  }
  showTop(animated);
}

void NavigationController::showTop(bool animated) {
  auto top = stack_.empty() ? nullptr : stack_.back();
  // Before the view is loaded shown_ is left as it is, since loadView picks the top itself. An
  // unchanged top needs no transition, but controllers removed beneath it still have to be
  // released.
  if (!isViewLoaded() || top == shown_) {
    releaseLeaving();
    return;
  }
  if (!top || !onScreen()) {
    // This is the member function, not std::swap: class scope is searched first. Its parameters
    // are copies, so assigning shown_ inside does not change `from`.
    swap(shown_, top);
    return;
  }
  transition(shown_, top, animated);
}

void NavigationController::swap(ViewControllerPtr from, ViewControllerPtr to) {
  if (from) {
    if (from->isViewLoaded() && from->view()->superview() == view()) from->view()->removeFromSuperview();
    // Caught half-way by the controller's own disappearance: it ends now, as it leaves.
    if (from->appearance() != Appearance::Disappeared) {
      from->beginAppearanceTransition(false, false);
      from->endAppearanceTransition();
    }
  }
  shown_ = to;
  if (to) placeContent(to);
  // Has to follow the change of shown_, because releaseLeaving keeps whatever is still shown.
  releaseLeaving();
}

void NavigationController::releaseLeaving() {
  // The list is moved out first, so a pop made from a removal hook adds to a fresh leaving_ and
  // does not disturb this loop.
  auto gone = std::move(leaving_);
  leaving_.clear();
  for (auto& c : gone) {
    if (c == shown_ || std::find(stack_.begin(), stack_.end(), c) != stack_.end()) continue;
    // A controller that has found another parent meanwhile is not touched.
    if (c->parentViewController().get() == this) c->removeFromParentViewController();
  }
}

void NavigationController::transition(ViewControllerPtr from, ViewControllerPtr to, bool animated) {
  auto keep = self();
  // Set before any outside code runs: a push or pop from loading the view, the delegate or an
  // appearance event is then queued by stackChanged instead of starting a second transition inside
  // this one.
  transitioning_ = true;
  transitionMark_ = loop::transitionBegins();
  shown_ = to;
  to->view();  // loaded before any appearance event
  if (auto d = delegate()) d->willShowViewController(*this, to, animated);
  if (from) from->beginAppearanceTransition(false, animated);
  to->beginAppearanceTransition(true, animated);
  placeContent(to);
  // Going back (the shown controller was popped, or sits above the new top): the new top slides
  // in from below it.
  auto at = [this](const ViewControllerPtr& c) { return std::find(stack_.begin(), stack_.end(), c); };
  const bool back = from && (at(from) == stack_.end() || at(from) > at(to));
  // placeContent has put the new view just below the bar, above the old one, so going back moves
  // it underneath.
  if (back && from->isViewLoaded() && from->view()->superview() == view())
    view()->insertSubviewBelowSubview(to->view(), from->view());
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  // Holds both controllers strongly, so a popped one lives until its end event. If the navigation
  // controller is gone by then, the appearance calls begun above are still ended.
  auto finish = [weak, from, to, animated] {
    if (auto nav = weak.lock()) {
      nav->transitionFinished(from, to, animated);
      return;
    }
    if (from) from->endAppearanceTransition();
    to->endAppearanceTransition();
  };
  if (animated) {
    loop::after(kTransitionDuration, std::move(finish));
  } else {
    // Without animation the end comes within this call, so didShowViewController is sent before
    // the push or pop returns.
    finish();
  }
}

void NavigationController::transitionFinished(const ViewControllerPtr& from, const ViewControllerPtr& to,
                                              bool animated) {
  auto keep = self();
  if (from) {
    if (from != shown_ && from->isViewLoaded() && from->view()->superview() == view()) {
      from->view()->removeFromSuperview();
    }
    from->endAppearanceTransition();
  }
  to->endAppearanceTransition();
  // Cleared after the end events, so changes asked for in them wait for showTop below, but before
  // the delegate call, so a push from there starts at once. If that one is still running, showTop
  // is left to its end.
  transitioning_ = false;
  transitionMark_.reset();
  if (auto d = delegate()) d->didShowViewController(*this, to, animated);
  // What was asked for meanwhile; when nothing was, this only lets the popped go.
  if (!transitioning_) showTop(nextAnimated_);
}

void NavigationController::pushViewController(const ViewControllerPtr& controller, bool animated) {
  adopt();
  if (!controller) return;
  // A controller popped a moment ago and still on its way out may come back.
  auto out = std::find(leaving_.begin(), leaving_.end(), controller);
  // Still being a child tells that its view has not been released, so it can rejoin the stack
  // without being added again.
  const bool returning = out != leaving_.end() && controller->parentViewController().get() == this;
  // A refused push is logged and leaves the stack and the children as they were; a null controller
  // is ignored silently.
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() ||
      (controller->parentViewController() && !returning) ||
      std::dynamic_pointer_cast<NavigationController>(controller)) {
    log("Pushing the same view controller instance more than once, or a navigation controller, is not supported");
    return;
  }
  if (returning) {
    leaving_.erase(out);
  } else {
    addChildViewController(controller);
    controller->didMoveToParentViewController(self());
  }
  stack_.push_back(controller);
  stackChanged(animated);
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
  adopt();
  // The root cannot be popped; the result is then null.
  if (stack_.size() <= 1) return nullptr;
  auto popped = stack_.back();
  stack_.pop_back();
  // Noted before stackChanged, which may finish the whole pop and release the controller at once.
  leaving_.push_back(popped);
  stackChanged(animated);
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewControllerPtr& controller,
                                                                         bool animated) {
  adopt();
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  // An unknown controller and one already on top both give an empty result. From A, B, C, D,
  // popping to B returns C, D, in stack order.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  leaving_.insert(leaving_.end(), popped.begin(), popped.end());
  stackChanged(animated);
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated) {
  adopt();
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<ViewControllerPtr>& controllers, bool animated) {
  adopt();
  for (auto& c : stack_) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving_.push_back(c);
  }
  stack_.clear();
  for (const auto& c : controllers) {
    // Nulls and repeats are skipped and the first place counts: A, B, A becomes A, B with B on
    // top.
    if (!c || std::find(stack_.begin(), stack_.end(), c) != stack_.end()) continue;
    // A controller popped earlier and still on its way out is wanted again, so it must not stay
    // listed as leaving.
    leaving_.erase(std::remove(leaving_.begin(), leaving_.end(), c), leaving_.end());
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(self());
    }
    stack_.push_back(c);
  }
  stackChanged(animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  navigationBar()->setHidden(hidden);
  // The new layout pass gives the content the bar's area or takes it back. Before loading,
  // loadView applies barHidden_ instead.
  if (isViewLoaded()) view()->setNeedsLayout();
}

}  // namespace ui
