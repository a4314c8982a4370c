/*
 * Keeps a list of actions with event masks and turns the touches a control receives into events
 * sent through that list. A touch runs from touchesBegan through any moves to touchesEnded or
 * touchesCancelled, and the tracking flag set at the start makes the later handlers ignore touches
 * that did not begin here. State setters report only real changes, so repeated highlighting during
 * a drag triggers no extra layout.
 */
#include "platform/uikit/Control.h"

#include <algorithm>

#include "platform/uikit/GestureRecognizer.h"

namespace ui {

void Control::addTarget(const std::shared_ptr<ns::Object>& target, Action action, unsigned events) {
  if (!action || events == 0) return;
  registrations_.push_back({target, target != nullptr, std::move(action), events});
}

void Control::removeTarget(const std::shared_ptr<ns::Object>& target, unsigned events) {
  for (auto& r : registrations_) {
    // Clearing bits keeps a registration alive for its other events: a mask of 0x41 stripped of
    // 0x40 still answers 0x01. It is erased once no bits remain.
    if (!target || (r.hasTarget && r.target.lock() == target)) r.events &= ~events;
  }
  registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                      [](const Registration& r) { return r.events == 0; }),
                       registrations_.end());
}

std::vector<std::shared_ptr<ns::Object>> Control::allTargets() const {
  std::vector<std::shared_ptr<ns::Object>> out;
  for (const auto& r : registrations_) {
    if (!r.hasTarget) continue;
    auto t = r.target.lock();
    if (t && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

unsigned Control::allControlEvents() const {
  unsigned e = 0;
  for (const auto& r : registrations_) e |= r.events;
  return e;
}

void Control::sendActionsForControlEvents(unsigned events) {
  auto keep = self();
  auto regs = registrations_;  // actions may add or remove registrations
  for (const auto& r : regs) {
    // Any shared bit is enough, and a registration runs once per call however many bits match.
    if (!(r.events & events)) continue;
    std::shared_ptr<ns::Object> target;
    if (r.hasTarget) {
      target = r.target.lock();
      if (!target) continue;
    }
    r.action(*this);
  }
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Set directly rather than through setHighlighted, so one stateDidChange covers both changes.
  if (!enabled) highlighted_ = false;
  stateDidChange();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateDidChange();
}

unsigned Control::state() const {
  unsigned s = ControlStateNormal;
  if (highlighted_) s |= ControlStateHighlighted;
  if (!enabled_) s |= ControlStateDisabled;
  if (selected_) s |= ControlStateSelected;
  return s;
}

View::Ptr Control::hitTest(cg::Point p, const Event* event) {
  // Returning here also keeps touches from the control's subviews.
  if (!enabled_) return nullptr;
  return View::hitTest(p, event);
}

void Control::touchesBegan(const Touches& touches, const Event*) {
  if (!enabled_ || touches.empty()) return;
  auto keep = self();
  tracking_ = true;
  touchInside_ = true;
  setHighlighted(true);
  sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesMoved(const Touches& touches, const Event* event) {
  if (!tracking_ || touches.empty()) return;
  auto keep = self();
  bool inside = pointInside(touches.front()->locationInView(keep), event);
  bool was = touchInside_;
  touchInside_ = inside;
  setHighlighted(inside);
  // Crossing the edge sends two events, the enter or exit first and then the ordinary drag event.
  if (inside != was) sendActionsForControlEvents(inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit);
  sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touches& touches, const Event* event) {
  if (!tracking_ || touches.empty()) return;
  auto keep = self();
  bool inside = pointInside(touches.front()->locationInView(keep), event);
  // Tracking and highlight are settled before any action runs, so actions see the control at rest.
  tracking_ = false;
  touchInside_ = inside;
  setHighlighted(false);
  if (inside) {
    // Sent as one mask, so an action registered for both events runs once.
    sendActionsForControlEvents(ControlEventTouchUpInside | ControlEventPrimaryActionTriggered);
  } else {
    sendActionsForControlEvents(ControlEventTouchUpOutside);
  }
}

void Control::touchesCancelled(const Touches&, const Event*) {
  if (!tracking_) return;
  auto keep = self();
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(ControlEventTouchCancel);
}

bool Control::gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const {
  auto v = recognizer.view();
  // Refuses only taps whose recogniser sits on another view; the control's own tap recognisers and
  // other gestures may begin.
  if (recognizer.isTap() && v && v.get() != this) return false;
  return true;
}

}  // namespace ui
