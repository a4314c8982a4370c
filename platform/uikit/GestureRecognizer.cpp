/*
 * Turns the touches of one gesture into state changes, and those into callbacks. touchBegan stores
 * the window and the starting point in window coordinates; later touches update the location, and
 * each recognizer decides when to call setState(), which tells observers first, then "state" key
 * observers, then the target actions. A pan or long press begins only from Possible, so reset()
 * has to come between two gestures.
 */
#include "platform/uikit/GestureRecognizer.h"

#include <cmath>

#include "platform/uikit/UiLoop.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

cg::Point GestureRecognizer::locationInView(const std::shared_ptr<View>& v) const {
  auto w = window_.lock();
  // Without a view, or once the window is gone, the answer stays in window coordinates.
  if (!v || !w) return location_;
  return v->convertPointFromView(location_, w);
}

bool GestureRecognizer::shouldReceive(const Touch& touch) {
  if (!enabled_) return false;
  if (auto d = delegate_.lock()) {
    // A delegate that answers nullopt leaves the decision to the default, which is to accept.
    if (auto answer = d->gestureRecognizerShouldReceiveTouch(*this, touch)) return *answer;
  }
  return true;
}

bool GestureRecognizer::shouldBegin() {
  if (auto v = view_.lock()) {
    (void)v;
  }
  if (auto d = delegate_.lock()) {
    if (auto answer = d->gestureRecognizerShouldBegin(*this)) return *answer;
  }
  return true;
}

void GestureRecognizer::setState(GestureRecognizerState s) {
  GestureRecognizerState old = state_;
  state_ = s;
  // A callback may drop the last outside reference to this recognizer, so it holds itself until
  // the end. This requires that a shared_ptr owns it.
  auto keep = shared_from_this();
  // Iterates over a copy, so a callback may add observers without invalidating the loop. These
  // observers also hear a state set again to the same value, unlike those of the "state" key.
  for (const auto& o : std::vector<StateObserver>(observers_)) o(old, s);
  if (old != s)
    announceChange("state", ns::Value(static_cast<long long>(old)),
                   ns::Value(static_cast<long long>(s)));
  // Tests the argument rather than state_, which an observer may have changed by now. Repeated
  // Changed states send the actions each time, which is how a pan reports every move.
  if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed ||
      s == GestureRecognizerState::Ended || s == GestureRecognizerState::Cancelled) {
    sendActions();
  }
}

ns::Value GestureRecognizer::valueForObservedKey(const std::string& key) const {
  return key == "state" ? ns::Value(static_cast<long long>(state_)) : ns::Value();
}

void GestureRecognizer::sendActions() {
  auto keep = shared_from_this();
  for (const auto& a : std::vector<Action>(actions_)) a(*this);
}

void TapGestureRecognizer::touchBegan(const Touch& t) {
  start_ = t.windowLocation;
  location_ = t.windowLocation;
  window_ = t.window;
  failed_ = false;
}

void TapGestureRecognizer::touchMoved(const Touch& t) {
  location_ = t.windowLocation;
  // Failure sticks until the next touchBegan: moving back does not revive the tap. An offset of
  // (6, 8) is exactly 10 and still passes.
  if (std::hypot(t.windowLocation.x - start_.x, t.windowLocation.y - start_.y) > kSlop) failed_ = true;
}

void TapGestureRecognizer::touchEnded(const Touch& t) {
  location_ = t.windowLocation;
  // The delegate is asked last, only for a tap that would otherwise succeed.
  if (failed_ || t.tapCount < numberOfTapsRequired || !shouldBegin()) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  setState(GestureRecognizerState::Ended);
}

cg::Point PanGestureRecognizer::translationInView(const std::shared_ptr<View>& v) const {
  cg::Point a = start_, b = location_;
  if (auto w = window_.lock(); w && v) {
    a = v->convertPointFromView(start_, w);
    b = v->convertPointFromView(location_, w);
  }
  return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(cg::Point t, const std::shared_ptr<View>& v) {
  cg::Point loc = location_;
  if (auto w = window_.lock(); w && v) {
    cg::Point lv = v->convertPointFromView(location_, w);
    // Moves the origin so that translationInView() now returns t. With the touch at x = 50 and t =
    // 0, the origin becomes 50, and a move to 58 then reads as 8.
    start_ = v->convertPointToView({lv.x - t.x, lv.y - t.y}, w);
    return;
  }
  start_ = {loc.x - t.x, loc.y - t.y};
}

cg::Point PanGestureRecognizer::velocityInView(const std::shared_ptr<View>&) const { return velocity_; }

void PanGestureRecognizer::touchBegan(const Touch& t) {
  start_ = last_ = location_ = t.windowLocation;
  window_ = t.window;
  velocity_ = {0, 0};
  lastTime_ = t.timestamp;
}

void PanGestureRecognizer::touchMoved(const Touch& t) {
  location_ = t.windowLocation;
  double dt = t.timestamp - lastTime_;
  // Taken from the last two samples only: 5 points in 0.02 s give 250 points per second. Equal
  // timestamps keep the earlier velocity and avoid a division by zero.
  if (dt > 0) velocity_ = {(location_.x - last_.x) / dt, (location_.y - last_.y) / dt};
  last_ = location_;
  lastTime_ = t.timestamp;
  if (state() == GestureRecognizerState::Possible) {
    // The origin stays put while waiting, so the translation at Began already includes the
    // distance covered so far.
    if (std::hypot(location_.x - start_.x, location_.y - start_.y) < kHysteresis) return;
    if (!shouldBegin()) {
      setState(GestureRecognizerState::Failed);
      return;
    }
    setState(GestureRecognizerState::Began);
  } else if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Changed);
  }
}

void PanGestureRecognizer::touchEnded(const Touch& t) {
  location_ = t.windowLocation;
  if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  } else {
    setState(GestureRecognizerState::Failed);
  }
}

void LongPressGestureRecognizer::touchBegan(const Touch& t) {
  location_ = t.windowLocation;
  window_ = t.window;
  failed_ = false;
  began_ = t.timestamp;
  // The pending timer holds only a weak reference, so it does not prolong the recognizer's life.
  std::weak_ptr<LongPressGestureRecognizer> weak =
      std::static_pointer_cast<LongPressGestureRecognizer>(shared_from_this());
  loop::after(minimumPressDuration, [weak] {
    auto self = weak.lock();
    if (!self || self->failed_ || self->state() != GestureRecognizerState::Possible) return;
    if (!self->shouldBegin()) {
      // The state stays Possible after a refusal; Failed is set when the touch ends.
      self->failed_ = true;
      return;
    }
    self->setState(GestureRecognizerState::Began);
  });
}

void LongPressGestureRecognizer::touchMoved(const Touch& t) {
  location_ = t.windowLocation;
  if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Changed);
  }
}

void LongPressGestureRecognizer::touchEnded(const Touch& t) {
  location_ = t.windowLocation;
  if (state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Changed) {
    setState(GestureRecognizerState::Ended);
  } else {
    failed_ = true;
    setState(GestureRecognizerState::Failed);
  }
}

}  // namespace ui
