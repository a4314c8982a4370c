/*
 * Runs a window's life on screen and the one simulated touch that passes through it. Showing or
 * hiding wraps the root controller in begin and end appearance calls and reports the change to the
 * application. Presentations queue behind a turn object held by whoever runs one. A touch goes
 * down, moves, then ends or is cancelled; touch-down fixes the view and recognisers that the later
 * steps use, and those steps do nothing without it.
 */
#include "platform/uikit/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/Application.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/ViewController.h"

namespace ui {

Window::Window() : Window(Screen::mainScreen()->bounds()) {}

// Goes straight to View::setHidden, so no appearance calls run; starting hidden makes the first
// setHidden(false) a real change that registers the window.
Window::Window(cg::Rect frame) : View(frame) { View::setHidden(true); }

Window::~Window() {
  if (auto app = Application::sharedApplication()) app->unregisterWindow(this);
}

void Window::setWindowLevel(WindowLevel level) { level_ = level; }

// Does nothing when the view already sits in this window, so it can be called at each showing;
// index 0 keeps the root below other subviews.
void Window::installRootView() {
  if (!root_) return;
  auto view = root_->view();
  if (view->superview().get() == this) return;
  view->setFrame(bounds());
  view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  insertSubview(view, 0);
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
  if (controller == root_) return;
  // Appearance callbacks may release the window, so it is held until the end.
  auto keep = self();
  auto old = root_;
  // A hidden window swaps its roots without appearance calls; the new root gets them when the
  // window is shown.
  bool visible = !isHidden();
  if (old) {
    if (visible) old->beginAppearanceTransition(false, false);
    // Whatever the old root presented goes with it.
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (visible) old->endAppearanceTransition();
    old->setWindowHost(nullptr);
  }
  root_ = controller;
  if (!root_) return;
  // The controller knows its window before the appearance calls and any view loading that follow.
  root_->setWindowHost(std::static_pointer_cast<Window>(keep));
  if (visible) root_->beginAppearanceTransition(true, false);
  installRootView();
  if (visible) root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() {
  auto app = Application::sharedApplication();
  app->registerWindow(std::static_pointer_cast<Window>(self()));
  app->setKeyWindow(std::static_pointer_cast<Window>(self()));
}

bool Window::isKeyWindow() const { return Application::sharedApplication()->keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
  if (hidden == isHidden()) return;
  View::setHidden(hidden);
  if (weak_from_this().expired()) return;  // from a constructor
  if (hidden) {
    becameHidden();
  } else {
    becameVisible();
  }
}

void Window::becameVisible() {
  auto keep = std::static_pointer_cast<Window>(self());
  auto app = Application::sharedApplication();
  app->registerWindow(keep);
  order_ = app->nextWindowOrder();
  if (root_) {
    root_->beginAppearanceTransition(true, false);
    installRootView();
    root_->endAppearanceTransition();
  }
  loop::requestPasses();
}

void Window::becameHidden() {
  auto keep = self();
  if (root_) {
    root_->beginAppearanceTransition(false, false);
    root_->endAppearanceTransition();
  }
  Application::sharedApplication()->keyWindowHidden(this);
}

void Window::setFrame(cg::Rect frame) { View::setFrame(frame); }

// Lives as long as its presentation: the window sees it only weakly, so letting go of the last
// pointer is what makes presentationRunning() false.
struct Window::PresentationTurn {
  std::weak_ptr<Window> window;
  bool ended = false;
  loop::TransitionMark running = loop::transitionBegins();
  ~PresentationTurn() {
    if (ended) return;
    auto w = window.lock();
    if (!w) return;
    // Moved out first, so the requests die after the window's queue is empty; their captures may
    // run code as they go.
    auto dropped = std::move(w->waitingPresentations_);
    w->waitingPresentations_.clear();
  }
};

std::shared_ptr<Window::PresentationTurn> Window::presentationBegins() {
  auto turn = std::make_shared<PresentationTurn>();
  turn->window = std::static_pointer_cast<Window>(self());
  presenting_ = turn;
  return turn;
}

void Window::presentationEnds(std::shared_ptr<PresentationTurn>& turn) {
  if (!turn) return;
  // Marked before the pointer goes, or the destructor would drop the waiting requests. Starting
  // them is left to runWaitingPresentations().
  turn->ended = true;
  turn->running.reset();
  turn.reset();
}

void Window::afterPresentation(std::function<void()> request) {
  waitingPresentations_.push_back(std::move(request));
}

void Window::runWaitingPresentations() {
  auto keep = self();
  // Checked again after each request: with three waiting, a first one that begins a turn stops the
  // loop and leaves two, while one that begins nothing lets the second run at once.
  while (!presentationRunning() && !waitingPresentations_.empty()) {
    auto request = std::move(waitingPresentations_.front());
    waitingPresentations_.pop_front();
    request();
  }
}

std::shared_ptr<Responder> Window::nextResponder() const { return Application::sharedApplication(); }

namespace {
// While a navigation controller moves between screens its bar already shows the new top while
// the content follows: a touch on any of its views then is ignored, as on the platform, so a
// second tap on back pops nothing.
bool inNavigationTransition(const View::Ptr& hit) {
  for (auto v = hit; v; v = v->superview()) {
    auto nav = std::dynamic_pointer_cast<NavigationController>(v->viewController());
    if (nav && nav->isTransitioning()) return true;
  }
  return false;
}
}  // namespace

bool Window::touchDown(cg::Point p) {
  // One finger only: a touch still down is cancelled before the new one is hit-tested.
  if (touch_) touchCancel();
  auto keep = self();
  Event event;
  auto hit = hitTest(p, &event);
  if (!hit || inNavigationTransition(hit)) return false;
  touch_ = std::make_shared<Touch>();
  touch_->phase = TouchPhase::Began;
  touch_->timestamp = loop::now();
  touch_->windowLocation = touch_->previousWindowLocation = p;
  touch_->view = hit;
  touch_->window = std::static_pointer_cast<Window>(keep);
  touchView_ = hit;
  touchCancelled_ = false;
  touchRecognizers_.clear();
  // Recognisers of the hit view first, then of its ancestors.
  for (auto v = hit; v; v = v->superview()) {
    for (const auto& r : v->gestureRecognizers()) {
      if (!r->isEnabled()) continue;
      // The hit view is asked even about its ancestors' recognisers, so it can veto them.
      if (!hit->gestureRecognizerShouldBegin(*r)) continue;
      if (!r->shouldReceive(*touch_)) continue;
      r->reset();
      touchRecognizers_.push_back(r);
    }
  }
  for (const auto& r : touchRecognizers_) r->touchBegan(*touch_);
  event.allTouches = {touch_};
  hit->touchesBegan({touch_}, &event);
  return true;
}

namespace {
// Ended counts too, for a recogniser that finishes during a move.
bool active(GestureRecognizerState s) {
  return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed || s == GestureRecognizerState::Ended;
}
}  // namespace

// Within each move the first recogniser found active wins; those after it get the move only if the
// winner's delegate allows both. The list runs from the hit view outward, so the inner one wins a
// tie.
void Window::touchMove(cg::Point p) {
  if (!touch_) return;
  auto keep = self();
  touch_->previousWindowLocation = touch_->windowLocation;
  touch_->windowLocation = p;
  touch_->phase = TouchPhase::Moved;
  touch_->timestamp = loop::now();
  Event event;
  event.allTouches = {touch_};
  std::shared_ptr<GestureRecognizer> winner;
  for (const auto& r : touchRecognizers_) {
    if (winner) {
      auto d = winner->delegate();
      bool together = d && d->gestureRecognizerShouldRecognizeSimultaneously(*winner, *r).value_or(false);
      if (!together) continue;
    }
    r->touchMoved(*touch_);
    if (!winner && active(r->state())) winner = r;
  }
  // The view hears of the cancel once and gets no further moves or end from this touch.
  if (winner && winner->cancelsTouchesInView() && !touchCancelled_) {
    touchCancelled_ = true;
    touchView_->touchesCancelled({touch_}, &event);
  }
  if (!touchCancelled_) touchView_->touchesMoved({touch_}, &event);
}

void Window::touchUp(cg::Point p) {
  if (!touch_) return;
  auto keep = self();
  touch_->previousWindowLocation = touch_->windowLocation;
  touch_->windowLocation = p;
  touch_->phase = TouchPhase::Ended;
  touch_->timestamp = loop::now();
  Event event;
  event.allTouches = {touch_};
  // One already under way wins before any gets the end: if an ancestor's is Changed, an inner one
  // that would finish on touch-up is skipped unless the winner's delegate allows both.
  std::shared_ptr<GestureRecognizer> winner;
  for (const auto& r : touchRecognizers_) {
    if (active(r->state()) && r->state() != GestureRecognizerState::Ended) {
      winner = r;
      break;
    }
  }
  for (const auto& r : touchRecognizers_) {
    if (winner && r != winner) {
      auto d = winner->delegate();
      bool together = d && d->gestureRecognizerShouldRecognizeSimultaneously(*winner, *r).value_or(false);
      if (!together) continue;
    }
    r->touchEnded(*touch_);
    if (!winner && r->state() == GestureRecognizerState::Ended) winner = r;
  }
  // State is cleared before the view is told, so its handler finds no touch in progress and can
  // start another.
  auto view = touchView_;
  auto touch = touch_;
  bool cancel = !touchCancelled_ && winner && winner->cancelsTouchesInView();
  touch_.reset();
  touchView_.reset();
  touchRecognizers_.clear();
  if (cancel) {
    view->touchesCancelled({touch}, &event);
  } else if (!touchCancelled_) {
    view->touchesEnded({touch}, &event);
  }
}

void Window::touchCancel() {
  if (!touch_) return;
  auto keep = self();
  touch_->phase = TouchPhase::Cancelled;
  Event event;
  event.allTouches = {touch_};
  for (const auto& r : touchRecognizers_) r->touchCancelled(*touch_);
  auto view = touchView_;
  auto touch = touch_;
  bool wasCancelled = touchCancelled_;
  touch_.reset();
  touchView_.reset();
  touchRecognizers_.clear();
  if (!wasCancelled) view->touchesCancelled({touch}, &event);
}

bool Window::tap(cg::Point p) {
  if (!touchDown(p)) return false;
  touchUp(p);
  return true;
}

// With from.x 0, to.x 100 and 5 steps the moves land on 20, 40, 60, 80 and 100; zero or negative
// steps give one move. The touch lifts where the last move ended.
bool Window::drag(cg::Point from, cg::Point to, int steps) {
  if (!touchDown(from)) return false;
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    double t = double(i) / steps;
    touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  touchUp(to);
  return true;
}

}  // namespace ui
