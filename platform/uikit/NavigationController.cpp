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

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
  if (!bar_) bar_ = std::make_shared<NavigationBar>();
  return bar_;
}

const std::shared_ptr<PanGestureRecognizer>& NavigationController::interactivePopGestureRecognizer() {
  if (!popGesture_) {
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
  if (pan->translationInView(view()).x > view()->bounds().size.width / 2)
    popViewControllerAnimated(true);
}

void NavigationController::loadView() {
  adopt();
  auto v = std::make_shared<View>(Screen::mainScreen()->bounds());
  setView(v);
  auto& bar = navigationBar();
  bar->setHidden(barHidden_);
  v->addSubview(bar);
  if (auto top = topViewController()) placeContent(top);
  updateBar();
}

void NavigationController::viewDidLayoutSubviews() {
  if (!isViewLoaded()) return;
  cg::Rect b = view()->bounds();
  double top = Application::sharedApplication()->statusBarHeight();
  bar_->setFrame(cg::RectMake(0, top, b.size.width, NavigationBar::kHeight));
  if (auto c = stack_.empty() ? nullptr : stack_.back()) {
    if (c->isViewLoaded() && c->view()->superview() == view()) c->view()->setFrame(contentFrame(c));
  }
}

cg::Rect NavigationController::contentFrame(const ViewControllerPtr& c) const {
  auto v = viewIfLoaded();
  cg::Rect b = v ? v->bounds() : Screen::mainScreen()->bounds();
  // Content extends under a translucent bar unless the controller asks not to; an opaque bar
  // pushes it below (the platform's default of not extending the layout under opaque bars).
  const bool under = bar_ && bar_->translucent && (!c || c->extendsLayoutUnderTopBar);
  if (barHidden_ || !bar_ || under) return b;
  const double bar = Application::sharedApplication()->statusBarHeight() + NavigationBar::kHeight;
  return cg::RectMake(b.origin.x, b.origin.y + bar, b.size.width, std::max(0.0, b.size.height - bar));
}

void NavigationController::placeContent(const ViewControllerPtr& c) {
  auto v = view();
  auto cv = c->view();
  cv->setFrame(contentFrame(c));
  cv->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  if (cv->superview() != v) v->insertSubviewBelowSubview(cv, navigationBar());
}

std::vector<ViewControllerPtr> NavigationController::appearanceChildren() const {
  if (stack_.empty()) return {};
  return {stack_.back()};
}

bool NavigationController::onScreen() const {
  return isViewLoaded() && (appearance() == Appearance::Appeared || appearance() == Appearance::Appearing);
}

void NavigationController::updateBar() {
  if (auto tab = tabBarController(); tab && tab->selectedViewController() == self()) {
    tab->updateTabBarHidden();
  }
  if (!bar_ || stack_.empty()) return;
  auto top = stack_.back();
  std::shared_ptr<NavigationItem> back;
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

void NavigationController::transition(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated,
                                      bool toIsBelow, std::vector<ViewControllerPtr> leaving) {
  auto keep = self();
  if (!onScreen() || from == to) {
    // Off screen: views are swapped without events.
    if (isViewLoaded()) {
      if (from && from != to && from->isViewLoaded() && from->view()->superview() == view()) from->view()->removeFromSuperview();
      if (to) placeContent(to);
    }
    for (auto& c : leaving) c->removeFromParentViewController();
    updateBar();
    return;
  }
  transitioning_ = true;
  to->view();  // loaded before any appearance event
  if (auto d = delegate()) d->willShowViewController(*this, to, animated);
  if (from) from->beginAppearanceTransition(false, animated);
  to->beginAppearanceTransition(true, animated);
  placeContent(to);
  if (toIsBelow && from && from->isViewLoaded()) view()->insertSubviewBelowSubview(to->view(), from->view());
  updateBar();
  std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
  auto finish = [weak, from, to, animated, leaving] {
    auto nav = weak.lock();
    if (from) {
      if (from->isViewLoaded() && nav && from->view()->superview() == nav->view() && from != to) {
        from->view()->removeFromSuperview();
      }
      from->endAppearanceTransition();
    }
    to->endAppearanceTransition();
    for (auto& c : leaving) c->removeFromParentViewController();
    if (!nav) return;
    nav->transitioning_ = false;
    if (auto d = nav->delegate()) d->didShowViewController(*nav, to, animated);
  };
  if (animated) {
    loop::after(kTransitionDuration, std::move(finish));
  } else {
    finish();
  }
}

void NavigationController::pushViewController(const ViewControllerPtr& controller, bool animated) {
  adopt();
  if (!controller) return;
  if (std::find(stack_.begin(), stack_.end(), controller) != stack_.end() || controller->parentViewController() ||
      std::dynamic_pointer_cast<NavigationController>(controller)) {
    log("Pushing the same view controller instance more than once, or a navigation controller, is not supported");
    return;
  }
  if (transitioning_) {
    log("Warning: pushing " + controller->className() + " while a transition is in progress");
  }
  auto from = stack_.empty() ? nullptr : stack_.back();
  addChildViewController(controller);
  stack_.push_back(controller);
  controller->didMoveToParentViewController(self());
  transition(from, controller, animated, false, {});
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
  adopt();
  if (stack_.size() <= 1) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  transition(from, stack_.back(), animated, true, {from});
  return from;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewControllerPtr& controller,
                                                                         bool animated) {
  adopt();
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  transition(from, stack_.back(), animated, true, popped);
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated) {
  adopt();
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

void NavigationController::setViewControllers(const std::vector<ViewControllerPtr>& controllers, bool animated) {
  adopt();
  auto from = stack_.empty() ? nullptr : stack_.back();
  std::vector<ViewControllerPtr> leaving;
  for (auto& c : stack_) {
    if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) leaving.push_back(c);
  }
  stack_.clear();
  for (const auto& c : controllers) {
    if (!c || std::find(stack_.begin(), stack_.end(), c) != stack_.end()) continue;
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(self());
    }
    stack_.push_back(c);
  }
  if (stack_.empty()) {
    if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
    for (auto& c : leaving) c->removeFromParentViewController();
    return;
  }
  transition(from, stack_.back(), animated, false, leaving);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  navigationBar()->setHidden(hidden);
  if (isViewLoaded()) view()->setNeedsLayout();
}

}  // namespace ui
