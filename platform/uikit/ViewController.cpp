/*
 * Drives a controller through view loading, appearance events, modal presentation and containment.
 * view() loads the root view, and the appearance calls move one state variable, appearance_, and
 * pass the change down to children. Presenting and dismissing each have two halves: the first sets
 * the links and sends the "will" events, and a finish closure sends the "did" events, drops views,
 * ends the window's turn and runs the completion. The window arbitrates: while a turn taken with
 * presentationBegins() is open, new requests queue and are checked again when they run.
 * Controllers own what they present and their children, while links back to presenters and parents
 * are weak.
 */
#include "platform/uikit/ViewController.h"

#include <algorithm>

#include "platform/uikit/Log.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/Window.h"

namespace ui {

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

// loading_ stops recursion: a loadView that itself asks for view() gets whatever is set so far,
// possibly null, rather than loading again. It is cleared before viewDidLoad, which may therefore
// use view() freely.
View::Ptr ViewController::view() {
  if (view_ || loading_) return view_;
  loading_ = true;
  loadView();
  // An override of loadView may leave no view. Callers use the result without a null check, so a
  // plain one the size of the screen fills in.
  if (!view_) setView(std::make_shared<View>(Screen::mainScreen()->bounds()));
  loading_ = false;
  viewDidLoad();
  return view_;
}

// Keeps both ends of the link in step. The old view is detached only if it still names this
// controller, so a view already handed to another one keeps its new owner. self() needs a
// controller already held by a shared_ptr, which rules out calls from a constructor.
void ViewController::setView(const View::Ptr& view) {
  if (view_ == view) return;
  if (view_ && view_->viewController().get() == this) view_->setViewController(nullptr);
  view_ = view;
  if (view_) view_->setViewController(self());
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::mainScreen()->bounds())); }

// The navigation item is created here if need be, but the tab item is not: tabBarItem() copies
// title_ when it first builds one.
void ViewController::setTitle(const std::string& title) {
  title_ = title;
  navigationItem()->setTitle(title);
  if (tabBarItem_) tabBarItem_->title = title;
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    navigationItem_->setTitle(title_);
  }
  return navigationItem_;
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->title = title_;
  }
  return tabBarItem_;
}

// Returns a fresh list, so an event handler that adds or removes children does not disturb the
// loop over it. A child whose view is not loaded is left out rather than made to load it.
std::vector<ViewController::Ptr> ViewController::appearanceChildren() const {
  std::vector<Ptr> out;
  if (!view_) return out;
  for (const auto& c : children_) {
    auto v = c->viewIfLoaded();
    if (v && v->isDescendantOfView(view_.get())) out.push_back(c);
  }
  return out;
}

// Repeating the current direction does nothing, but reversing midway is allowed: from Appearing, a
// call with false moves to Disappearing, and the later end call sends viewDidDisappear without a
// viewDidAppear. The state changes before the hook runs, so a nested call from the hook in the
// same direction returns at once.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  auto keep = self();
  if (appearing) {
    if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
    appearance_ = Appearance::Appearing;
    appearanceAnimated_ = animated;
    // Loads the view first, so viewDidLoad precedes viewWillAppear and appearanceChildren() has a
    // view to test against.
    view();
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
    appearance_ = Appearance::Disappearing;
    appearanceAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (const auto& c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  auto keep = self();
  // Copied before the hooks, since a hook that starts another transition overwrites the field.
  bool animated = appearanceAnimated_;
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(animated);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(animated);
  } else {
    return;
  }
  // Goes through children_ and not appearanceChildren(): a child whose view left the tree since
  // the transition began still gets its closing event, while one with nothing under way returns
  // from the branch above.
  for (const auto& c : children_) c->endAppearanceTransition();
}

void ViewController::rootViewDidMoveToWindow(bool inWindow) {
  // Children placed with addSubview follow their parent's appearance (transitions that manage the
  // events themselves have already moved the state on, so this does nothing for them).
  auto parent = parent_.lock();
  if (!parent) return;
  // Acts on settled states alone. A controller that is Appearing or Disappearing is left to the
  // code that began the transition, so its events are not sent twice.
  if (inWindow && appearance_ == Appearance::Disappeared &&
      (parent->appearance_ == Appearance::Appeared || parent->appearance_ == Appearance::Appearing)) {
    beginAppearanceTransition(true, false);
    endAppearanceTransition();
  } else if (!inWindow && appearance_ == Appearance::Appeared) {
    beginAppearanceTransition(false, false);
    endAppearanceTransition();
  }
}

// The view's real window comes first. A controller whose view is out of the tree, such as a
// presenter covered by a full screen one, is still found through its recorded host, then its
// parent, then its presenter.
std::shared_ptr<Window> ViewController::hostWindow() const {
  if (view_) {
    if (auto w = view_->window()) return w;
  }
  if (auto w = windowHost_.lock()) return w;
  if (auto p = parent_.lock()) return p->hostWindow();
  if (auto p = presenting_.lock()) return p->hostWindow();
  return nullptr;
}

bool ViewController::keepsPresenterVisible() const {
  switch (modalStyle_) {
    case ModalPresentationStyle::Custom:
    case ModalPresentationStyle::OverFullScreen:
    case ModalPresentationStyle::OverCurrentContext:
    case ModalPresentationStyle::Popover:
    case ModalPresentationStyle::None:
      return true;
    // FullScreen, the sheets, CurrentContext and Automatic land here: the presenter gets
    // disappearance events and its view leaves the window.
    default:
      return false;
  }
}

void ViewController::presentViewController(const Ptr& controller, bool animated, std::function<void()> completion) {
  if (!controller) return;
  auto keep = self();
  // The outermost container does the presenting: a controller inside a navigation controller
  // inside a tab controller presents from the tab controller. The refusals below log and return
  // without running the completion.
  Ptr presenter = self();
  while (auto p = presenter->parentViewController()) presenter = p;
  auto window = presenter->hostWindow();
  if (!window) {
    log("Warning: Attempt to present " + controller->className() + " on " + presenter->className() +
        " whose view is not in the window hierarchy");
    return;
  }
  if (window->presentationRunning()) {
    // It follows the presentation or dismissal that runs now, and is judged when its turn comes.
    window->afterPresentation([keep, controller, animated, completion = std::move(completion)] {
      // Starts over from the original controller, so the presenter, the window and the checks are
      // worked out anew.
      keep->presentViewController(controller, animated, completion);
    });
    return;
  }
  if (presenter->presented_) {
    log("Warning: Attempt to present " + controller->className() + " on " + presenter->className() +
        " which is already presenting " + presenter->presented_->className());
    return;
  }
  if (controller->presentingViewController() || controller->parentViewController() || controller.get() == presenter.get()) {
    log("Application tried to present modally an active controller " + controller->className());
    return;
  }
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  controller->windowHost_ = window;
  controller->beingPresented_ = true;
  // The turn opens before the view loads and the hooks run, so a presentation requested from
  // viewDidLoad or viewWillAppear queues behind this one.
  auto running = window->presentationBegins();
  bool keepPresenter = controller->keepsPresenterVisible();
  controller->view();  // loaded before any appearance event, as on the device
  if (!keepPresenter) presenter->beginAppearanceTransition(false, animated);
  controller->beginAppearanceTransition(true, animated);
  auto v = controller->view();
  v->setFrame(window->bounds());
  v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  window->addSubview(v);
  std::weak_ptr<Window> weakWindow = window;
  auto finish = [presenter, controller, keepPresenter, weakWindow, running, completion = std::move(completion)]() mutable {
    controller->beingPresented_ = false;
    controller->endAppearanceTransition();
    if (!keepPresenter) {
      // Taken out at the end, so the presenter stays visible beneath during the animation. If it
      // no longer presents this controller, its view stays.
      if (presenter->isViewLoaded() && presenter->presented_ == controller) presenter->view()->removeFromSuperview();
      presenter->endAppearanceTransition();
    }
    // The turn closes before the completion runs, so the completion can present or dismiss at once
    // instead of queueing.
    Window::presentationEnds(running);
    if (completion) completion();
    if (auto w = weakWindow.lock()) w->runWaitingPresentations();
  };
  if (animated) {
    loop::after(kTransitionDuration, std::move(finish));
  } else {
    finish();
  }
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  auto keep = self();
  Ptr root = self();
  while (auto p = root->parentViewController()) root = p;
  Ptr presenter, presented;
  // What the root presents goes before the root itself. With A presenting B and B presenting C, a
  // call on A removes B and C, while a call on B or on C removes just C.
  if (root->presented_) {
    presenter = root;
    presented = root->presented_;
  } else if (auto p = root->presenting_.lock()) {
    presenter = p;
    presented = root;
  } else {
    // Nothing to dismiss: the completion still runs, so flows waiting on it go on.
    if (completion) completion();
    return;
  }
  if (presented->beingDismissed_ || presented->dismissalWaiting_) {
    log("Warning: Attempt to dismiss " + presented->className() + " while its dismissal is in progress");
    return;
  }
  auto window = presented->hostWindow();
  if (!window) window = presenter->hostWindow();
  if (window && window->presentationRunning()) {
    // Dismissed once the running presentation or dismissal ends; what it meant to dismiss may be
    // gone by then, and the completion still runs.
    presented->dismissalWaiting_ = true;
    window->afterPresentation([presenter, presented, animated, completion = std::move(completion)] {
      presented->dismissalWaiting_ = false;
      if (presenter->presented_ != presented || presented->beingDismissed_) {
        if (completion) completion();
        return;
      }
      presenter->finishDismiss(presenter, presented, animated, completion);
    });
    return;
  }
  finishDismiss(presenter, presented, animated, std::move(completion));
}

void ViewController::finishDismiss(const Ptr& presenter, const Ptr& presented, bool animated,
                                   std::function<void()> completion) {
  std::vector<Ptr> chain;
  // Gathers the dismissed controller and those stacked on it. The loops below run backwards, so
  // the topmost leaves first. One already covered by a full screen controller is Disappeared, and
  // the state check spares it a second round of events.
  for (Ptr c = presented; c; c = c->presented_) chain.push_back(c);
  bool keepPresenter = presented->keepsPresenterVisible();
  auto window = presented->hostWindow();
  if (!window) window = presenter->hostWindow();
  std::shared_ptr<Window::PresentationTurn> running = window ? window->presentationBegins() : nullptr;
  presented->beingDismissed_ = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->beginAppearanceTransition(false, animated);
  if (!keepPresenter) {
    presenter->beginAppearanceTransition(true, animated);
    auto pv = presenter->view();
    // The presenter's view was taken out when the presentation finished. It goes back under the
    // departing view so that it is there to be uncovered.
    if (window && !pv->superview()) {
      pv->setFrame(window->bounds());
      if (presented->isViewLoaded() && presented->view()->superview() == window) {
        window->insertSubviewBelowSubview(pv, presented->view());
      } else {
        window->addSubview(pv);
      }
    }
  }
  std::weak_ptr<Window> weakWindow = window;
  auto finish = [presenter, chain, keepPresenter, weakWindow, running, completion = std::move(completion)]() mutable {
    if (!keepPresenter) presenter->endAppearanceTransition();
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Ptr& c = *it;
      // The links are cleared after the closing event, so viewDidDisappear can still read
      // presentingViewController() and isBeingDismissed().
      if (c->isViewLoaded()) c->view()->removeFromSuperview();
      c->endAppearanceTransition();
      c->presented_.reset();
      c->presenting_.reset();
      c->windowHost_.reset();
      c->beingDismissed_ = false;
    }
    presenter->presented_.reset();
    Window::presentationEnds(running);
    if (completion) completion();
    if (auto w = weakWindow.lock()) w->runWaitingPresentations();
  };
  if (animated) {
    loop::after(kTransitionDuration, std::move(finish));
  } else {
    finish();
  }
}

void ViewController::addChildViewController(const Ptr& child) {
  if (!child || child.get() == this) return;
  if (child->parentViewController().get() == this) return;
  // Leaves the old parent first, so a child is in one list at a time. During
  // willMoveToParentViewController the child has no parent yet; as in UIKit,
  // didMoveToParentViewController is left to the caller.
  child->removeFromParentViewController();
  child->willMoveToParentViewController(self());
  children_.push_back(child);
  child->parent_ = self();
}

void ViewController::removeFromParentViewController() {
  auto parent = parent_.lock();
  if (!parent) return;
  // The parent's list may hold the last reference, and the erase below would then destroy this
  // object in the middle of the call.
  auto keep = self();
  auto& c = parent->children_;
  c.erase(std::remove(c.begin(), c.end(), keep), c.end());
  parent_.reset();
  didMoveToParentViewController(nullptr);
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // Starts at the parent, so a navigation controller asked for its own gets an enclosing one or
  // null, not itself.
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock()) {
    if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
  }
  return nullptr;
}

std::shared_ptr<Responder> ViewController::nextResponder() const {
  if (view_) {
    if (auto s = view_->superview()) return s;
  }
  if (auto p = presenting_.lock()) return p;
  return parent_.lock();
}

}  // namespace ui
